#pragma once
#include <optional>
#include <string>
#include <string_view>

// Text from outside (a city name, a weather text from the service, a name stored by an earlier run)
// printed for a person on a terminal or a status bar. A terminal obeys what it is sent: ESC and the
// C1 controls start sequences that write the clipboard (OSC 52), clear the screen or plant links,
// BEL rings, a line feed fakes another line, and the bidirectional overrides and isolates make a
// text read differently from what it holds. None of them may pass through.
namespace velmora {

// A code point that drives a terminal or reorders text rather than showing itself: C0 controls, DEL,
// C1 controls, the line and paragraph separators (U+2028, U+2029), and the bidirectional embeddings,
// overrides (U+202A–U+202E) and isolates (U+2066–U+2069).
bool isControlCharacter(char32_t cp);

// The text as one safe line: every control character (line feeds and tabs included) and line or
// paragraph separator becomes a space, the bidirectional embeddings, overrides and isolates are
// removed, and bytes that are not UTF-8 become U+FFFD. Everything else stays as it is.
std::string printableText(std::string_view text);

} // namespace velmora
