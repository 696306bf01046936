#include "PrintableText.h"

#include "Utf8.h"

namespace velmora {

namespace {

bool isBidiFormatting(char32_t cp)
{
    return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

} // namespace

bool isControlCharacter(char32_t cp)
{
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || isBidiFormatting(cp);
}

std::string printableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const auto cp = utf8::decode(text, pos);
        if (!cp)
            out += "\xEF\xBF\xBD"; // U+FFFD
        else if (isBidiFormatting(*cp))
            continue;
        else if (isControlCharacter(*cp))
            out += ' ';
        else
            out.append(text.substr(start, pos - start));
    }
    return out;
}

} // namespace velmora
