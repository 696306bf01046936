#include "PoemCatalogue.h"

#include "platform/ConfigLines.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <string_view>

namespace velmora::embedded {
// data/couplets.txt, compiled in by data/EmbedText.cmake.
extern const char couplets[];
extern const std::size_t coupletsSize;
} // namespace velmora::embedded

namespace velmora::PoemManager {

namespace {

// Marks of the data file (UTF-8): the separator of the two lines, a pause row, a row of one space.
constexpr std::string_view lineSeparator = "／";
constexpr std::string_view pauseMark = "＿";
constexpr std::string_view spaceMark = "␠";

// Rows of kind 0 that also stand in for any kind index we do not know.
constexpr std::size_t outOfRangeCount = 10;

struct Catalogue {
    std::vector<std::string> names = std::vector<std::string>(kindCount);
    std::array<CoupletTable, kindCount> kinds;
    CoupletTable fog;
    CoupletTable sandDust;
    CoupletTable outOfRange;
};

// "青箬笠＿綠蓑衣" → "青\n箬\n笠\n\n綠\n蓑\n衣".
std::string verticalLine(std::string_view horizontal)
{
    std::string rows;
    rows.reserve(horizontal.size() * 2);
    bool firstRow = true;
    while (!horizontal.empty()) {
        const std::size_t length = utf8::characterLength(horizontal, 0);
        const std::string_view character = horizontal.substr(0, length);
        horizontal.remove_prefix(length);
        if (!firstRow)
            rows += '\n';
        firstRow = false;
        if (character == spaceMark)
            rows += ' ';
        else if (character != pauseMark)
            rows += character;
    }
    return rows;
}

Catalogue parse(std::string_view text)
{
    Catalogue catalogue;
    CoupletTable *table = nullptr; // lines before the first heading, or under an unknown one, are dropped
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;

        if (line.starts_with("==")) {
            const std::string_view heading = trimmed(line.substr(2));
            table = nullptr;
            if (heading == "fog") {
                table = &catalogue.fog;
            } else if (heading == "sandDust") {
                table = &catalogue.sandDust;
            } else if (heading.starts_with("kind ")) {
                const std::string_view rest = heading.substr(5);
                int kind = -1;
                const auto [next, error] = std::from_chars(rest.data(), rest.data() + rest.size(), kind);
                if (error == std::errc() && kind >= 0 && kind < kindCount) {
                    table = &catalogue.kinds[static_cast<std::size_t>(kind)];
                    catalogue.names[static_cast<std::size_t>(kind)] =
                        std::string(trimmed(rest.substr(static_cast<std::size_t>(next - rest.data()))));
                }
            }
            continue;
        }

        const auto separator = line.find(lineSeparator);
        if (table == nullptr || separator == std::string_view::npos)
            continue;
        table->push_back({verticalLine(line.substr(0, separator)),
                          verticalLine(line.substr(separator + lineSeparator.size()))});
    }

    const CoupletTable &spring = catalogue.kinds[0];
    const auto kept = std::min(outOfRangeCount, spring.size());
    catalogue.outOfRange.assign(spring.end() - static_cast<std::ptrdiff_t>(kept), spring.end());
    return catalogue;
}

const Catalogue &catalogue()
{
    // A function-local static: the first caller builds it, concurrent first callers wait for it.
    static const Catalogue built = parse(std::string_view(embedded::couplets, embedded::coupletsSize));
    return built;
}

} // namespace

const std::vector<std::string> &kindNames()
{
    return catalogue().names;
}

const CoupletTable &coupletsForKind(std::int64_t kind)
{
    const Catalogue &all = catalogue();
    if (kind < 0 || kind >= kindCount)
        return all.outOfRange;
    return all.kinds[static_cast<std::size_t>(kind)];
}

const CoupletTable &fogCouplets()
{
    return catalogue().fog;
}

const CoupletTable &sandDustCouplets()
{
    return catalogue().sandDust;
}

} // namespace velmora::PoemManager
