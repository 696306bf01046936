# Turns a text file into a C++ source that holds it as one string, so the programs carry their data
# and never look for it at run time.
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P EmbedText.cmake
# The source defines, in namespace velmora::embedded, `const char SYMBOL[]` (NUL-terminated) and
# `const std::size_t SYMBOLSize` (the byte count without the NUL).
foreach(required INPUT OUTPUT SYMBOL)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "EmbedText.cmake needs -D${required}=...")
    endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
# Every byte as \xNN, so no byte of the text can end the literal; 32 bytes a source line.
set(escaped "")
set(offset 0)
while(offset LESS hexLength)
    string(SUBSTRING "${hex}" ${offset} 64 chunk)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" chunk "${chunk}")
    if(offset GREATER 0)
        string(APPEND escaped "\"\n    \"")
    endif()
    string(APPEND escaped "${chunk}")
    math(EXPR offset "${offset} + 64")
endwhile()
get_filename_component(inputName "${INPUT}" NAME)

set(content "// Generated from ${inputName} by EmbedText.cmake; edit the data file, not this one.
#include <cstddef>

namespace velmora::embedded {

extern const char ${SYMBOL}[];
extern const std::size_t ${SYMBOL}Size;

const char ${SYMBOL}[] =
    \"${escaped}\";
const std::size_t ${SYMBOL}Size = ${size};

} // namespace velmora::embedded
")

# Rewrite only on change, so an untouched data file never triggers a rebuild.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" previous)
    if(previous STREQUAL content)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
