#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// The two lines of a classical couplet in vertical form: one character per row, exactly one "\n"
// between rows and none after the last. A pause is an empty row ("算\n前\n言\n\n总\n輕\n負"); one
// fog couplet also has rows holding a single space. Texts are UTF-8.
struct Couplet {
    std::string first;
    std::string second;

    bool operator==(const Couplet &) const = default;
};

using CoupletTable = std::vector<Couplet>;

// The fixed catalogue of couplets, read from the texts compiled into the library. Every table is
// built once, on first use from any thread, and then shared read-only for the life of the process.
namespace PoemManager {

inline constexpr int kindCount = 17;

// The display names of the poem kinds 0 … 16 ("春・朝暉" … "佳節・中秋"; "・" is U+30FB).
const std::vector<std::string> &kindNames();

// The table of a poem kind. Any index outside 0 … 16 gives the ten couplets that close kind 0's table,
// so a stale or damaged stored kind still yields a spring poem rather than nothing.
const CoupletTable &coupletsForKind(std::int64_t kind);

// Weather-only tables: not kinds, no name, never offered in the picker.
const CoupletTable &fogCouplets();
const CoupletTable &sandDustCouplets();

} // namespace PoemManager
} // namespace velmora
