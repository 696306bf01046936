#include "StatusLine.h"

#include "PoemPictures.h"

#include "platform/PrintableText.h"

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

// One line of well-formed text with nothing that drives a terminal or reorders the text (see
// printableText), and "%" as the full-width "％", since polybar reads "%{…}" in a script's output as
// tags (click actions among them) and a city name is outside data.
std::string safeLine(std::string_view text)
{
    std::string line;
    for (const char c : printableText(text)) {
        if (c == '%')
            line += "\xEF\xBC\x85";
        else
            line += c;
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

std::string degreeRange(std::string_view range)
{
    const auto slash = range.find('/');
    if (slash == std::string_view::npos)
        return degrees(range);
    return degrees(range.substr(0, slash)) + "/" + degrees(range.substr(slash + 1));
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
    status.text = name + " " + degrees(card.tempNowLabel.text()) + " " + degreeRange(card.tempTodayLabel.text());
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
