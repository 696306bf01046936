#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

namespace velmora {

// One line of a "NAME=value" configuration text, spaces around name and value trimmed. A line with
// no "=" has an empty name. Callers name a bad line by its number only: it may hold a key.
struct ConfigLine {
    std::size_t number; // from 1
    std::string_view name;
    std::string_view value;
};

// `text` without spaces, tabs and carriage returns at either end.
std::string_view trimmed(std::string_view text);

// The lines of `text` that say something: blank lines and lines starting with '#' are skipped. The
// views point into `text`.
std::vector<ConfigLine> configLines(std::string_view text);

} // namespace velmora
