#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Walking UTF-8 text one character at a time, with one strictness everywhere: a valid sequence is one
// character; every byte that does not start one (a bad lead or continuation byte, a cut character, an
// overlong form, a surrogate, a value past U+10FFFF) is a character of its own, one byte long. So a
// walk never stalls, never splits a valid character, and never swallows the bytes after a broken one.
namespace velmora::utf8 {

// The code point at `pos`, advancing `pos` past it; nothing, advancing one byte, where no valid
// sequence starts.
std::optional<char32_t> decode(std::string_view text, std::size_t &pos);

// Bytes of the character at `pos` (pos < text.size()): the whole valid sequence, or 1.
std::size_t characterLength(std::string_view text, std::size_t pos);

// Characters in the text.
std::size_t characterCount(std::string_view text);

// Whether the text has at most `limit` characters. No character is longer than its bytes, so a text
// of at most `limit` bytes is not walked, and a walk stops at the first character past the limit.
bool characterCountAtMost(std::string_view text, std::size_t limit);

// The text cut into its characters.
std::vector<std::string_view> characters(std::string_view text);

// `cp` (at most U+10FFFF) appended as UTF-8.
void append(std::string &out, char32_t cp);

} // namespace velmora::utf8
