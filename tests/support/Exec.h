#pragma once
#include <string>
#include <vector>

namespace velmora::test {

// In a forked child, after its descriptors and environment are set: becomes `program` with
// `arguments` (argv[0] is the program's path); exits 127 when it cannot.
[[noreturn]] void execProgram(const std::string &program, const std::vector<std::string> &arguments);

} // namespace velmora::test
