#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One zone of the system's zone database, read from its own compiled file (TZif, RFC 8536) under
// /usr/share/zoneinfo. Finding a zone reads that one file: the double hours of a page need two or
// three zones, and scanning the whole database for them cost more than the rest of a terminal
// page's start.
class TimeZone {
public:
    static constexpr std::string_view systemFolder = "/usr/share/zoneinfo";

    // The zone with that name ("Asia/Shanghai", "UTC"), else nothing: a name that is not a plain
    // relative path of letters, digits, '_', '-' and '+' (nothing like "../x"), the leap-second
    // ("right/") and POSIX-rule ("posix/") copies of the database, and files that are no zone file.
    static std::optional<TimeZone> named(std::string_view name,
                                         const std::filesystem::path &folder = std::filesystem::path(systemFolder));
    // A zone from the bytes of a zone file; nothing when they are not one.
    static std::optional<TimeZone> fromBytes(std::string name, std::string_view bytes);

    const std::string &name() const { return name_; }
    // The offset from UTC at the instant, daylight saving included.
    std::chrono::seconds offset(std::chrono::sys_seconds instant) const;

    // The rule a zone file ends with ("CET-1CEST,M3.5.0,M10.5.0/3"): offsets after its last listed
    // change. Files written without the changes of the far future ("slim" files) rely on it for today.
    struct Rule {
        struct Change {
            enum class Kind { julianNoLeap, zeroBased, monthWeekDay } kind = Kind::monthWeekDay;
            int day = 0;     // Jn: 1-365; n: 0-365; Mm.w.d: the weekday, 0 Sunday
            int month = 0;   // 1-12 (Mm.w.d)
            int week = 0;    // 1-5, 5 the last (Mm.w.d)
            std::int32_t time = 7200; // local time of day of the change, in seconds (may be <0 or >24 h)
        };
        std::int32_t standardOffset = 0; // east of UTC, in seconds
        std::optional<std::int32_t> daylightOffset;
        Change start, end;

        static std::optional<Rule> parse(std::string_view text);
        std::int32_t offset(std::int64_t utcSeconds) const;
    };

private:
    std::string name_;
    std::vector<std::int64_t> changes_;  // UTC seconds, ascending
    std::vector<std::int32_t> offsets_;  // in force from the change of the same index on
    std::int32_t initialOffset_ = 0;     // before the first change
    std::optional<Rule> rule_;           // after the last change
};

} // namespace velmora
