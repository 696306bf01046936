#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers of the terminal host: column widths of Chinese text, JSON strings, instants.
namespace velmora::cli {

// Columns a terminal gives the UTF-8 text: East Asian wide and full-width characters take two,
// combining marks none, everything else one. Bytes that are not UTF-8 count one column each.
int displayWidth(std::string_view text);

// The text cut to at most `columns` columns, never inside a character.
std::string fitWidth(std::string_view text, int columns);

// The text followed by spaces up to `columns` columns (nothing added when it is already wider).
std::string padRight(std::string_view text, int columns);

// Splits at '\n' (a trailing newline gives no empty last line; empty text gives no lines).
std::vector<std::string> splitLines(std::string_view text);

// A JSON string literal, quotes included: ", \ and control characters (isControlCharacter: C0, DEL,
// C1, separators, bidirectional overrides and isolates) escaped, other UTF-8 kept as is (invalid
// bytes become U+FFFD so the output always parses).
std::string jsonString(std::string_view text);

// A JSON number for a double: shortest form that reads back the same; non-finite values as null.
std::string jsonNumber(double value);

// An ISO 8601 instant with its offset: "2016-09-15T20:00:00+08:00", "…Z", "…+0800", seconds and a
// fraction optional. Nothing for anything else, a local time without offset included: the moment
// must not depend on the machine's zone.
std::optional<std::chrono::sys_time<std::chrono::microseconds>> parseInstant(std::string_view text);

} // namespace velmora::cli
