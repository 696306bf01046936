#include "TimeZone.h"

#include <date/date.h>

#include <algorithm>
#include <fstream>
#include <limits>

namespace velmora {

namespace {

// Zone files are a few kilobytes; anything much larger is not one.
constexpr std::size_t maximumFileSize = 256 * 1024;

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::int64_t bigEndian64(std::string_view bytes, std::size_t at)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<std::int64_t>(value);
}

struct Counts {
    std::size_t isUt, isStd, leaps, times, types, chars;

    std::size_t dataSize(std::size_t timeSize) const
    {
        return times * timeSize + times + types * 6 + chars + leaps * (timeSize + 4) + isStd + isUt;
    }
};

constexpr std::size_t headerSize = 44;

std::optional<Counts> readHeader(std::string_view bytes, std::size_t at)
{
    if (bytes.size() < at + headerSize || bytes.substr(at, 4) != "TZif")
        return std::nullopt;
    const auto count = [&](int index) { return static_cast<std::size_t>(bigEndian32(bytes, at + 20 + 4 * index)); };
    Counts counts{count(0), count(1), count(2), count(3), count(4), count(5)};
    // Bounds that keep every size below well inside std::size_t.
    if (counts.times > maximumFileSize || counts.types == 0 || counts.types > 256 || counts.chars > maximumFileSize
        || counts.leaps > maximumFileSize || counts.isStd > 256 || counts.isUt > 256)
        return std::nullopt;
    return counts;
}

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+';
}

// A zone name is a relative path inside the database: no "..", no hidden files, no absolute paths,
// and none of the database's copies that are not plain zones.
bool isZoneName(std::string_view name)
{
    if (name.empty() || name.size() > 255)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || !std::ranges::all_of(part, isNameCharacter))
            return false;
        if (start == 0 && (part == "right" || part.starts_with("posix") || part == "Factory"))
            return false;
        if (end == name.size())
            return true;
        start = end + 1;
    }
}

// --- the rule at the end of a zone file -------------------------------------------------------

class RuleReader {
public:
    explicit RuleReader(std::string_view text) : text_(text) {}

    bool atEnd() const { return at_ == text_.size(); }
    bool take(char c)
    {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    // "<+08>" or three or more letters.
    bool zoneAbbreviation()
    {
        if (take('<')) {
            const auto close = text_.find('>', at_);
            if (close == std::string_view::npos || close - at_ < 3)
                return false;
            at_ = close + 1;
            return true;
        }
        const std::size_t begin = at_;
        while (at_ < text_.size() && ((text_[at_] >= 'a' && text_[at_] <= 'z') || (text_[at_] >= 'A' && text_[at_] <= 'Z')))
            ++at_;
        return at_ - begin >= 3;
    }

    std::optional<int> number(int maximum)
    {
        const std::size_t begin = at_;
        int value = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            value = value * 10 + (text_[at_] - '0');
            if (value > maximum)
                return std::nullopt;
            ++at_;
        }
        if (at_ == begin)
            return std::nullopt;
        return value;
    }

    // [+-]hh[:mm[:ss]], in seconds; hours up to 167, as in the rules' change times.
    std::optional<std::int32_t> duration()
    {
        const bool negative = take('-');
        if (!negative)
            take('+');
        const auto hours = number(167);
        if (!hours)
            return std::nullopt;
        std::int32_t seconds = *hours * 3600;
        if (take(':')) {
            const auto minutes = number(59);
            if (!minutes)
                return std::nullopt;
            seconds += *minutes * 60;
            if (take(':')) {
                const auto rest = number(59);
                if (!rest)
                    return std::nullopt;
                seconds += *rest;
            }
        }
        return negative ? -seconds : seconds;
    }

    std::optional<TimeZone::Rule::Change> change()
    {
        using Kind = TimeZone::Rule::Change::Kind;
        TimeZone::Rule::Change result;
        if (take('J')) {
            const auto day = number(365);
            if (!day || *day < 1)
                return std::nullopt;
            result.kind = Kind::julianNoLeap;
            result.day = *day;
        } else if (take('M')) {
            const auto month = number(12);
            if (!month || *month < 1 || !take('.'))
                return std::nullopt;
            const auto week = number(5);
            if (!week || *week < 1 || !take('.'))
                return std::nullopt;
            const auto weekday = number(6);
            if (!weekday)
                return std::nullopt;
            result.kind = Kind::monthWeekDay;
            result.month = *month;
            result.week = *week;
            result.day = *weekday;
        } else {
            const auto day = number(365);
            if (!day)
                return std::nullopt;
            result.kind = Kind::zeroBased;
            result.day = *day;
        }
        if (take('/')) {
            const auto time = duration();
            if (!time)
                return std::nullopt;
            result.time = *time;
        }
        return result;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Days from 1970-01-01 to the change's day in `year`.
std::int64_t changeDay(const TimeZone::Rule::Change &change, int year)
{
    using namespace date;
    using Kind = TimeZone::Rule::Change::Kind;
    const auto yearStart = sys_days(date::year(year) / January / 1);
    switch (change.kind) {
    case Kind::julianNoLeap: {
        // Jn counts 1-365 and never counts 29 February.
        int index = change.day - 1;
        if (date::year(year).is_leap() && change.day >= 60)
            ++index;
        return (yearStart + days(index)).time_since_epoch().count();
    }
    case Kind::zeroBased:
        return (yearStart + days(change.day)).time_since_epoch().count();
    case Kind::monthWeekDay:
        break;
    }
    const auto month = date::month(static_cast<unsigned>(change.month));
    const auto first = sys_days(date::year(year) / month / 1);
    const unsigned firstWeekday = weekday(first).c_encoding();
    int dayOfMonth = 1 + static_cast<int>((static_cast<unsigned>(change.day) + 7 - firstWeekday) % 7) + (change.week - 1) * 7;
    const int length = static_cast<int>(static_cast<unsigned>((date::year(year) / month / last).day()));
    while (dayOfMonth > length)
        dayOfMonth -= 7; // week 5: the last such weekday of the month
    return (first + days(dayOfMonth - 1)).time_since_epoch().count();
}

} // namespace

std::optional<TimeZone::Rule> TimeZone::Rule::parse(std::string_view text)
{
    RuleReader reader(text);
    Rule rule;
    if (!reader.zoneAbbreviation())
        return std::nullopt;
    const auto standard = reader.duration();
    if (!standard || *standard > 24 * 3600 || *standard < -24 * 3600)
        return std::nullopt;
    rule.standardOffset = -*standard; // the rule counts hours west of Greenwich
    if (reader.atEnd())
        return rule;
    if (!reader.zoneAbbreviation())
        return std::nullopt;
    rule.daylightOffset = rule.standardOffset + 3600;
    if (reader.peek() != ',') {
        const auto daylight = reader.duration();
        if (!daylight || *daylight > 24 * 3600 || *daylight < -24 * 3600)
            return std::nullopt;
        rule.daylightOffset = -*daylight;
    }
    // Zone files always say when daylight saving starts and ends.
    if (!reader.take(','))
        return std::nullopt;
    const auto start = reader.change();
    if (!start || !reader.take(','))
        return std::nullopt;
    const auto end = reader.change();
    if (!end || !reader.atEnd())
        return std::nullopt;
    rule.start = *start;
    rule.end = *end;
    return rule;
}

std::int32_t TimeZone::Rule::offset(std::int64_t utcSeconds) const
{
    if (!daylightOffset)
        return standardOffset;
    constexpr std::int64_t day = 86400;
    // The year as standard time reckons it; the changes are never near new year by more than a day.
    const std::int64_t localDays = (utcSeconds + standardOffset) / day - ((utcSeconds + standardOffset) % day < 0 ? 1 : 0);
    const int year = static_cast<int>(date::year_month_day(date::sys_days(date::days(localDays))).year());
    if (year < 1 || year > 9999)
        return standardOffset; // beyond any calendar the rule was written for
    // The start is written in standard time, the end in daylight time.
    const std::int64_t begins = changeDay(start, year) * day + start.time - standardOffset;
    const std::int64_t ends = changeDay(end, year) * day + end.time - *daylightOffset;
    const bool daylight = begins < ends ? utcSeconds >= begins && utcSeconds < ends  // northern summer
                                        : utcSeconds >= begins || utcSeconds < ends; // southern summer
    return daylight ? *daylightOffset : standardOffset;
}

std::optional<TimeZone> TimeZone::fromBytes(std::string name, std::string_view bytes)
{
    auto counts = readHeader(bytes, 0);
    if (!counts)
        return std::nullopt;
    std::size_t at = headerSize;
    std::size_t timeSize = 4;
    const char version = bytes[4];
    if (version != '\0') {
        // Version 2 and later repeat the data with 64-bit times, then end with the rule.
        at += counts->dataSize(4);
        counts = readHeader(bytes, at);
        if (!counts)
            return std::nullopt;
        at += headerSize;
        timeSize = 8;
    }
    // Leap-second zones count time differently from every other clock of the program.
    if (counts->leaps > 0 || bytes.size() - at < counts->dataSize(timeSize))
        return std::nullopt;

    TimeZone zone;
    zone.name_ = std::move(name);
    std::vector<std::int64_t> times(counts->times);
    for (std::size_t i = 0; i < counts->times; ++i)
        times[i] = timeSize == 8 ? bigEndian64(bytes, at + i * 8) : static_cast<std::int32_t>(bigEndian32(bytes, at + i * 4));
    at += counts->times * timeSize;
    const std::size_t indexes = at;
    at += counts->times;
    std::vector<std::int32_t> typeOffsets(counts->types);
    std::vector<bool> typeDaylight(counts->types);
    for (std::size_t i = 0; i < counts->types; ++i) {
        typeOffsets[i] = static_cast<std::int32_t>(bigEndian32(bytes, at + i * 6));
        typeDaylight[i] = bytes[at + i * 6 + 4] != 0;
        if (typeOffsets[i] == std::numeric_limits<std::int32_t>::min() || typeOffsets[i] > 26 * 3600
            || typeOffsets[i] < -26 * 3600)
            return std::nullopt;
    }
    at += counts->types * 6 + counts->chars + counts->isStd + counts->isUt;

    zone.changes_.reserve(times.size());
    zone.offsets_.reserve(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        const auto type = static_cast<unsigned char>(bytes[indexes + i]);
        if (type >= counts->types || (i > 0 && times[i] <= times[i - 1]))
            return std::nullopt;
        zone.changes_.push_back(times[i]);
        zone.offsets_.push_back(typeOffsets[type]);
    }
    // Before the first change: the first standard-time type (the local mean time of old), as the
    // zone database's own readers take it.
    const auto firstStandard = std::find(typeDaylight.begin(), typeDaylight.end(), false);
    zone.initialOffset_ = typeOffsets[firstStandard == typeDaylight.end() ? 0 : firstStandard - typeDaylight.begin()];

    if (timeSize == 8 && at < bytes.size() && bytes[at] == '\n') {
        const auto close = bytes.find('\n', at + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        // An empty or unreadable rule leaves the last change in force, as before.
        zone.rule_ = Rule::parse(bytes.substr(at + 1, close - at - 1));
    }
    return zone;
}

std::optional<TimeZone> TimeZone::named(std::string_view name, const std::filesystem::path &folder)
{
    if (!isZoneName(name))
        return std::nullopt;
    // Opened at its end to learn its size: a buffer of the largest size allowed would cost more than
    // reading the file.
    std::ifstream file(folder / std::filesystem::path(name), std::ios::binary | std::ios::ate);
    if (!file)
        return std::nullopt;
    const std::streamoff size = file.tellg();
    if (size <= 0 || static_cast<std::uint64_t>(size) > maximumFileSize)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!file.seekg(0) || !file.read(bytes.data(), size))
        return std::nullopt;
    return fromBytes(std::string(name), bytes);
}

std::chrono::seconds TimeZone::offset(std::chrono::sys_seconds instant) const
{
    const std::int64_t seconds = instant.time_since_epoch().count();
    if (changes_.empty() || seconds >= changes_.back()) {
        if (rule_)
            return std::chrono::seconds(rule_->offset(seconds));
        if (changes_.empty())
            return std::chrono::seconds(initialOffset_);
        return std::chrono::seconds(offsets_.back());
    }
    const auto next = std::upper_bound(changes_.begin(), changes_.end(), seconds);
    return std::chrono::seconds(next == changes_.begin() ? initialOffset_ : offsets_[next - changes_.begin() - 1]);
}

} // namespace velmora
