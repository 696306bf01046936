#include "PagePrinter.h"

#include "Text.h"

#include "platform/PrintableText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace velmora::cli {

namespace {

int component(double value)
{
    return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

bool shows(const View &view)
{
    return !view.hidden() && view.alpha() > 0.0;
}

// The label's text when it can be seen, as one safe line (names and weather texts come from the
// service, and a terminal obeys what it is sent); empty otherwise.
std::string seen(const Label &label)
{
    return shows(label) ? printableText(label.text()) : std::string();
}

// A couplet label in its stored form, one character a line: each line made safe, the breaks kept.
std::string seenLines(const Label &label)
{
    if (!shows(label))
        return {};
    std::string_view text = label.text();
    std::string out;
    for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
        out += printableText(text.substr(0, end)) + "\n";
        text.remove_prefix(end + 1);
    }
    return out + printableText(text);
}

// Joins the non-empty parts with `separator`.
std::string join(std::initializer_list<std::string> parts, std::string_view separator)
{
    std::string out;
    for (const auto &part : parts) {
        if (part.empty())
            continue;
        if (!out.empty())
            out += separator;
        out += part;
    }
    return out;
}

class Styler {
public:
    explicit Styler(bool on) : on_(on) {}
    std::string bold(const std::string &text) const { return wrap("1", text); }
    std::string dim(const std::string &text) const { return wrap("2", text); }
    // Text in `fg` on `bg`, 24-bit.
    std::string painted(const std::string &text, const Color &fg, const Color &bg) const
    {
        if (!on_ || text.empty())
            return text;
        char codes[64];
        std::snprintf(codes, sizeof codes, "38;2;%d;%d;%d;48;2;%d;%d;%d", component(fg.red), component(fg.green),
                      component(fg.blue), component(bg.red), component(bg.green), component(bg.blue));
        return wrap(codes, text);
    }

private:
    std::string wrap(std::string_view codes, const std::string &text) const
    {
        if (!on_ || text.empty())
            return text;
        return "\x1b[" + std::string(codes) + "m" + text + "\x1b[0m";
    }
    bool on_;
};

// One line of the page: its plain text (for widths) and how it is printed.
struct Line {
    std::string plain;
    std::string styled;
};

Line line(const std::string &plain)
{
    return {plain, plain};
}

Line line(const std::string &plain, std::string styled)
{
    return {plain, std::move(styled)};
}

// The couplet as columns read right to left: the first line rightmost, one character a row.
std::vector<std::string> coupletColumns(const std::string &first, const std::string &second, int &width)
{
    const std::vector<std::vector<std::string>> columns = {splitLines(second), splitLines(first)};
    std::size_t rows = 0;
    int cell = 0;
    for (const auto &column : columns) {
        rows = std::max(rows, column.size());
        for (const auto &character : column)
            cell = std::max(cell, displayWidth(character));
    }
    std::vector<std::string> out(rows);
    for (std::size_t row = 0; row < rows; ++row)
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string &character = row < columns[c].size() ? columns[c][row] : std::string();
            out[row] += (c == 0 ? "" : "  ") + padRight(character, cell);
        }
    width = rows == 0 ? 0 : cell * static_cast<int>(columns.size()) + 2;
    return out;
}

std::string centred(const std::string &text, int width)
{
    const int free = width - displayWidth(text);
    return free > 1 ? std::string(static_cast<std::size_t>(free / 2), ' ') + text : text;
}

std::string particleSymbol(const std::optional<ParticleLayer> &particles)
{
    if (!particles)
        return {};
    const std::string kind = particleKind(*particles);
    return kind == "rain" ? "雨丝" : kind == "snow" ? "雪花" : kind == "star" ? "星光" : std::string();
}

} // namespace

std::string hexColor(const Color &color)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", component(color.red), component(color.green),
                  component(color.blue));
    return text;
}

std::string particleKind(const ParticleLayer &layer)
{
    if (layer.emitterCells.empty())
        return {};
    const std::string &picture = layer.emitterCells.front().contents;
    if (picture == EmitterManager::rainPicture)
        return "rain";
    if (picture == EmitterManager::snowPicture)
        return "snow";
    if (picture == EmitterManager::starPicture)
        return "star";
    return picture;
}

std::string pageJson(DataViewController &page, const std::optional<ParticleLayer> &particles)
{
    std::string out = "{";
    bool first = true;
    const auto member = [&](const std::string &name, const std::string &value) {
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += jsonString(name) + ": " + value;
    };
    for (const auto &[name, view] : page.elements()) {
        const bool inCell = name.starts_with("weatherCell.") || name.starts_with("detailCell.");
        const std::string key = inCell ? name : "page." + name;
        const std::string common = "\"hidden\": " + std::string(view->hidden() ? "true" : "false")
            + ", \"alpha\": " + jsonNumber(view->alpha());
        if (const auto *label = dynamic_cast<const Label *>(view)) {
            member(key, "{\"text\": " + jsonString(label->text()) + ", " + common + ", \"color\": "
                            + jsonString(hexColor(label->textColor())) + "}");
        } else if (const auto *image = dynamic_cast<const ImageView *>(view)) {
            member(key, "{\"image\": " + (image->imageName().empty() ? std::string("null") : jsonString(image->imageName()))
                            + ", " + common + "}");
        }
    }
    const std::string &background = page.bgImageView.imageName();
    member("background", background.empty() ? "null" : jsonString(background));
    member("textColor", jsonString(hexColor(page.placeLabel.textColor())));
    if (particles && !particles->emitterCells.empty())
        member("particles", "{\"kind\": " + jsonString(particleKind(*particles))
                                + ", \"birthRate\": " + jsonNumber(particles->emitterCells.front().birthRate) + "}");
    else
        member("particles", "null");
    out += "\n}\n";
    return out;
}

std::string pageText(DataViewController &page, const std::optional<ParticleLayer> &particles, const TextStyle &style)
{
    const Styler s(style.color);
    const int width = std::max(style.width, 24);
    const WeatherCell &now = page.weatherCell;
    const DetailCell &days = page.detailCell;
    std::string out;

    // Title bar, in the page's own colours on a terminal.
    {
        std::string left = " " + seen(page.placeLabel);
        if (shows(page.locationImageView))
            left += " ⊙";
        const std::string right = join({particleSymbol(particles), seen(page.timeLabel)}, "  ") + " ";
        const int gap = std::max(1, width - displayWidth(left) - displayWidth(right));
        const std::string bar = left + std::string(static_cast<std::size_t>(gap), ' ') + right;
        out += page.backgroundColor ? s.painted(bar, page.placeLabel.textColor(), *page.backgroundColor) : bar;
        out += "\n\n";
    }

    // Left: the double hour, now, today, wind and air. Right: the upper couplet, standing.
    std::vector<Line> left;
    left.push_back(line(seen(now.chineseTimeLabel), s.bold(seen(now.chineseTimeLabel))));
    left.push_back(line(seen(now.chineseTimeDescription)));
    left.push_back(line(""));
    const std::string temperature = seen(now.tempNowLabel).empty() ? "" : seen(now.tempNowLabel) + seen(now.degreeLabel);
    const std::string nowLine = join({temperature, seen(now.weatherNowLabel)}, "  ");
    left.push_back(line(nowLine, temperature.empty() ? nowLine : join({s.bold(temperature), seen(now.weatherNowLabel)}, "  ")));
    left.push_back(line(""));
    const std::string today = seen(now.jinLabel) + seen(now.riyeLabel);
    left.push_back(line(join({today, seen(now.weatherTodayLabel), seen(now.tempTodayLabel)}, "  ")));
    left.push_back(line(join({seen(now.windDirectionLabel), seen(now.windSCLabel)}, " ")));
    if (const std::string aqi = seen(now.aqiLabel); !aqi.empty())
        left.push_back(line(aqi));

    int coupletWidth = 0;
    const auto couplet = coupletColumns(seenLines(now.poemFirstLabel), seenLines(now.poemSecondLabel), coupletWidth);
    const int leftWidth = std::max(0, width - coupletWidth - 3);
    const std::size_t rows = std::max(left.size(), couplet.size());
    for (std::size_t row = 0; row < rows; ++row) {
        const Line l = row < left.size() ? left[row] : Line{};
        std::string text = " " + l.styled;
        if (row < couplet.size()) {
            const int pad = std::max(1, leftWidth - displayWidth(l.plain));
            text += std::string(static_cast<std::size_t>(pad), ' ') + s.bold(couplet[row]);
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out += text + "\n";
    }

    // The forecast, one day a row.
    out += "\n " + s.dim(seen(days.title1stLabel)) + "\n";
    int dateWidth = 0, conditionWidth = 0;
    for (std::size_t i = 0; i < days.dates.size(); ++i) {
        dateWidth = std::max(dateWidth, displayWidth(seen(days.dates[i])));
        conditionWidth = std::max(conditionWidth, displayWidth(seen(days.weathers[i])));
    }
    for (std::size_t i = 0; i < days.dates.size(); ++i) {
        std::string row = " " + padRight(seen(days.dates[i]), dateWidth + 2) + padRight(seen(days.weathers[i]), conditionWidth + 2)
            + seen(days.temps[i]);
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        out += row + "\n";
    }

    // The lower couplet, across.
    const std::string lowerFirst = seenLines(days.poemFirstLabel);
    const std::string lowerSecond = seenLines(days.poemSecondLabel);
    if (!lowerFirst.empty() || !lowerSecond.empty()) {
        out += "\n";
        for (const auto &text : {lowerFirst, lowerSecond})
            if (!text.empty())
                out += s.bold(centred(text, width)) + "\n";
    }
    return out;
}

std::string widgetJson(const TodayViewController &widget)
{
    const auto image = [](const ImageView &view) {
        return view.imageName().empty() ? std::string("null") : jsonString(view.imageName());
    };
    return "{\"nameLabel\": " + jsonString(widget.nameLabel.text()) + ", \"tempNowLabel\": "
        + jsonString(widget.tempNowLabel.text()) + ", \"tempTodayLabel\": " + jsonString(widget.tempTodayLabel.text())
        + ", \"weatherImageView\": " + image(widget.weatherImageView) + ", \"poemImageView\": "
        + image(widget.poemImageView) + "}\n";
}

std::string widgetText(const TodayViewController &widget, const TextStyle &style)
{
    const Styler s(style.color);
    const std::string temperature = printableText(widget.tempNowLabel.text());
    // The card's caption after a temperature; "--" stands for none.
    const std::string shown = temperature.empty() || temperature == "--" ? temperature : temperature + "°";
    return join({s.bold(printableText(widget.nameLabel.text())), shown, printableText(widget.tempTodayLabel.text()),
                 widget.weatherImageView.imageName(), widget.poemImageView.imageName()},
                "  ")
        + "\n";
}

} // namespace velmora::cli
