// Writes the table of festival days the window, the card and the terminal read instead of opening
// ICU's Chinese calendar: one row per Gregorian year 1901-2099, each festival after 元旦 as
// month * 100 + day, 0 where the year has none.
// usage: velmora-festival-table OUTPUT
#include "poetry/icu/ChineseCalendarIcu.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace velmora::ChineseCalendar;

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-festival-table OUTPUT\n");
        return 2;
    }
    std::ostringstream rows;
    for (int y = 1901; y <= 2099; ++y) {
        const FestivalDays days = computedFestivalDays(std::chrono::year{y});
        // A build whose ICU cannot place the new year has no Chinese calendar: no table from it.
        if (!days[chuxi]) {
            std::fprintf(stderr, "velmora-festival-table: ICU places no Chinese new year in %d\n", y);
            return 1;
        }
        rows << "{{";
        for (int f = 1; f < festivalCount; ++f) {
            const auto &day = days[f];
            rows << (f > 1 ? ", " : "")
                 << (day ? static_cast<unsigned>(day->month()) * 100 + static_cast<unsigned>(day->day()) : 0u);
        }
        rows << "}}, // " << y << "\n";
    }
    // Written beside and renamed into place: a half-written table never looks up to date to the build.
    const std::string temporary = std::string(argv[1]) + ".part";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << rows.str();
    std::error_code renamed;
    if (!out.flush() || (out.close(), false) || (std::filesystem::rename(temporary, argv[1], renamed), renamed)) {
        std::fprintf(stderr, "velmora-festival-table: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
