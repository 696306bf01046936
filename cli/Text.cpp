#include "Text.h"

#include "platform/PrintableText.h"
#include "platform/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace velmora::cli {

namespace {

int columnsOf(char32_t cp)
{
    if (cp == 0 || (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0xFE00 && cp <= 0xFE0F))
        return 0;
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF)
        || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF)
        || (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F)
        || (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F)
        || (cp >= 0x20000 && cp <= 0x3FFFD);
    return wide ? 2 : 1;
}

bool digits(std::string_view text, std::size_t pos, std::size_t count, int &value)
{
    if (pos + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

int displayWidth(std::string_view text)
{
    int width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto cp = utf8::decode(text, pos);
        width += cp ? columnsOf(*cp) : 1;
    }
    return width;
}

std::string fitWidth(std::string_view text, int columns)
{
    int width = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        const auto cp = utf8::decode(text, next);
        const int w = cp ? columnsOf(*cp) : 1;
        if (width + w > columns)
            break;
        width += w;
        pos = next;
    }
    return std::string(text.substr(0, pos));
}

std::string padRight(std::string_view text, int columns)
{
    std::string out(text);
    const int width = displayWidth(text);
    if (width < columns)
        out.append(static_cast<std::size_t>(columns - width), ' ');
    return out;
}

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const auto cp = utf8::decode(text, pos);
        if (!cp) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            continue;
        }
        switch (*cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            // JSON needs only C0 escaped; the other controls are escaped too, so that JSON read on a
            // terminal cannot drive it either. The string still decodes to exactly the text.
            if (isControlCharacter(*cp)) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out.push_back(hex[(*cp >> shift) & 0xF]);
            } else {
                out.append(text.substr(start, pos - start));
            }
        }
    }
    out += '"';
    return out;
}

std::string jsonNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<std::chrono::sys_time<std::chrono::microseconds>> parseInstant(std::string_view text)
{
    using namespace std::chrono;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!digits(text, 0, 4, y) || text.size() < 16 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-'
        || !digits(text, 8, 2, d) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ')
        || !digits(text, 11, 2, h) || text[13] != ':' || !digits(text, 14, 2, mi))
        return std::nullopt;
    std::size_t pos = 16;
    microseconds fraction{0};
    if (pos < text.size() && text[pos] == ':') {
        if (!digits(text, pos + 1, 2, s))
            return std::nullopt;
        pos += 3;
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
            ++pos;
            long long micros = 0;
            int count = 0;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                if (count < 6) {
                    micros = micros * 10 + (text[pos] - '0');
                    ++count;
                }
                ++pos;
            }
            if (count == 0)
                return std::nullopt;
            for (; count < 6; ++count)
                micros *= 10;
            fraction = microseconds(micros);
        }
    }
    if (pos >= text.size())
        return std::nullopt; // no offset: a local time, which this program does not guess
    minutes offset{0};
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        const int sign = text[pos] == '-' ? -1 : 1;
        int oh = 0, om = 0;
        if (!digits(text, pos + 1, 2, oh))
            return std::nullopt;
        pos += 3;
        if (pos < text.size() && text[pos] == ':')
            ++pos;
        if (!digits(text, pos, 2, om))
            return std::nullopt;
        pos += 2;
        if (oh > 23 || om > 59)
            return std::nullopt;
        offset = sign * (hours(oh) + minutes(om));
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    const year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    if (!date.ok() || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    // A leap second reads as the second after it.
    return sys_days(date) + hours(h) + minutes(mi) + seconds(s) + fraction - offset;
}

} // namespace velmora::cli
