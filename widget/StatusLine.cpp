#include "StatusLine.h"

#include "PoemPictures.h"

#include <array>
#include <utility>

namespace velmora::StatusLine {

namespace {

// Icon → class, in the order of the icon table.
constexpr std::array<std::pair<std::string_view, std::string_view>, 35> classes{{
    {"QingLabel", "sunny"},           {"DuoYunLabel", "cloudy"},         {"ShaoYunLabel", "cloudy"},
    {"QingJianDuoYunLabel", "cloudy"}, {"YinLabel", "overcast"},          {"ZhenYuLabel", "rain"},
    {"QiangZhenYuLabel", "rain"},      {"LeiZhenYuLabel", "storm"},       {"QiangLeiZhenYuLabel", "storm"},
    {"BingBaoLabel", "storm"},         {"XiaoYuLabel", "rain"},           {"ZhongYuLabel", "rain"},
    {"DaYuLabel", "rain"},             {"JiDuanJiangYuLabel", "rain"},    {"XiYuLabel", "rain"},
    {"BaoYuLabel", "rain"},            {"DaBaoYuLabel", "rain"},          {"TeDaBaoYuLabel", "rain"},
    {"DongYuLabel", "sleet"},          {"XiaoXueLabel", "snow"},          {"ZhongXueLabel", "snow"},
    {"DaXueLabel", "snow"},            {"BaoXueLabel", "snow"},           {"YuJiaXueLabel", "sleet"},
    {"YuXueTianQiLabel", "sleet"},     {"ZhenYuJiaXueLabel", "sleet"},    {"ZhenXueLabel", "snow"},
    {"BoWuLabel", "fog"},              {"WuLabel", "fog"},                {"MaiLabel", "haze"},
    {"YangShaLabel", "dust"},          {"FuChenLabel", "dust"},           {"HuoShanHuiLabel", "dust"},
    {"ShaChenBaoLabel", "dust"},       {"QiangShaChenBaoLabel", "dust"},
}};

// Length of the well-formed UTF-8 sequence at `i`, or 0 when the bytes there are not one.
std::size_t sequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned long minimum = 0;
    unsigned long code = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// One line of well-formed text: broken UTF-8 becomes U+FFFD, control characters a space, and "%"
// the full-width "％", since polybar reads "%{…}" in a script's output as tags (click actions among
// them) and a city name is outside data.
std::string safeLine(std::string_view text)
{
    std::string line;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) {
            line += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (length == 1 && (c < 0x20 || c == 0x7F))
            line += ' ';
        else if (length == 1 && c == '%')
            line += "\xEF\xBC\x85";
        else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            line += ' '; // C1 controls
        else if (length == 3 && text.substr(i, 3) == "\xE2\x80\xA8")
            line += ' '; // line separator
        else if (length == 3 && text.substr(i, 3) == "\xE2\x80\xA9")
            line += ' '; // paragraph separator
        else
            line.append(text.substr(i, length));
        i += length;
    }
    return line;
}

std::string markupEscaped(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '\'': escaped += "&#39;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// A JSON string of text that is already well-formed UTF-8.
std::string jsonString(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (c == '\n') {
            json += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            json += "\\u00";
            json += hex[byte >> 4];
            json += hex[byte & 0xF];
        } else {
            json += c;
        }
    }
    return json + "\"";
}

// A couplet line in its stored vertical form ("春\n风") read across ("春风").
std::string across(std::string_view vertical)
{
    std::string line;
    for (const char c : vertical)
        if (c != '\n' && c != '\r')
            line += c;
    return safeLine(line);
}

bool isWholeNumber(std::string_view text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

std::string conditionClass(std::string_view iconName)
{
    for (const auto &[icon, cssClass] : classes)
        if (icon == iconName)
            return std::string(cssClass);
    return "sunny"; // every unlisted code shows the sun icon
}

std::string degrees(std::string_view temperature)
{
    std::string text = safeLine(temperature);
    return isWholeNumber(temperature) ? text + "°" : text;
}

Status of(const TodayViewController &card)
{
    Status status;
    const std::string name = safeLine(card.nameLabel.text());
    if (card.nameLabel.text() == TodayViewController::noCityText) {
        status.text = name;
        status.tooltip = name;
        status.cssClass = "nocity";
        return status;
    }
    // The card shows pictures only for a temperature and a condition it has read.
    const std::string &icon = card.weatherImageView.imageName();
    status.hasWeather = !icon.empty();
    status.text = name + " " + degrees(card.tempNowLabel.text()) + " " + safeLine(card.tempTodayLabel.text());
    status.tooltip = status.text;
    if (!status.hasWeather) {
        status.cssClass = "unavailable";
        return status;
    }
    status.alt = icon;
    status.cssClass = conditionClass(icon);
    if (const auto couplet = PoemPictures::coupletForPicture(card.poemImageView.imageName()))
        status.tooltip += "\n" + across(couplet->first) + "\n" + across(couplet->second);
    return status;
}

std::string printLine(const Status &status)
{
    return status.text + "\n";
}

std::string jsonLine(const Status &status)
{
    return "{\"text\":" + jsonString(markupEscaped(status.text)) + ",\"alt\":" + jsonString(status.alt)
        + ",\"tooltip\":" + jsonString(markupEscaped(status.tooltip)) + ",\"class\":" + jsonString(status.cssClass)
        + "}\n";
}

} // namespace velmora::StatusLine
