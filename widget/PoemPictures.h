#pragma once
#include "poetry/PoemCatalogue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The widget's poem pictures are not files: each name stands for one couplet of the catalogue, which
// the window draws. A family name plus a number 1 … 13 ("SunnySummerPoem7") is the couplet at that
// position of the family's table (the 7th couplet of 夏・艷阳); the fog table has only five couplets, so
// its numbers wrap round (FoggyPoem6 is the first fog couplet again). "SandPoem1" is the one
// sand-and-dust couplet.
namespace velmora::PoemPictures {

inline constexpr int picturesPerFamily = 13;

// The numbered families and their tables.
struct Family {
    std::string_view name;  // "SunnySpringPoem", … "FoggyPoem"
    int kind;               // the poem kind 0 … 16, or -1 for the fog table
};
const std::vector<Family> &families();

inline constexpr std::string_view sandPicture = "SandPoem1";

// The couplet a picture shows, or nothing for a name that is not a poem picture ("SandPoem2",
// "SunnySummerPoem0", "SunnySummerPoem14", "SunnySummerPoem07", an icon name).
std::optional<Couplet> coupletForPicture(std::string_view pictureName);

// Every poem picture name, family by family, then "SandPoem1".
std::vector<std::string> allPictureNames();

} // namespace velmora::PoemPictures
