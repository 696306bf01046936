#include "PoemPictures.h"

namespace velmora::PoemPictures {

namespace {

const CoupletTable &tableOf(const Family &family)
{
    return family.kind < 0 ? PoemManager::fogCouplets() : PoemManager::coupletsForKind(family.kind);
}

// "1" … "13" exactly: no sign, no leading zero, nothing after the digits.
std::optional<int> pictureNumber(std::string_view digits)
{
    if (digits.empty() || digits.size() > 2 || digits.front() == '0')
        return std::nullopt;
    int number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (number > picturesPerFamily)
        return std::nullopt;
    return number;
}

} // namespace

const std::vector<Family> &families()
{
    // The picture families of the widget and the catalogue's tables they draw from.
    static const std::vector<Family> table{
        {"SunnySpringPoem", 0},  // 春・朝暉
        {"RainySpringPoem", 1},  // 春・烟雨
        {"SunnySummerPoem", 3},  // 夏・艷阳
        {"RainySummerPoem", 4},  // 夏・驟雨
        {"SunnyAutumnPoem", 5},  // 秋・晴照
        {"RainyAutumnPoem", 6},  // 秋・夜雨
        {"SunnyWinterPoem", 7},  // 冬・暄霽
        {"SnowWinterPoem", 8},   // 冬・飞雪
        {"FoggyPoem", -1},       // the fog table
    };
    return table;
}

std::optional<Couplet> coupletForPicture(std::string_view pictureName)
{
    if (pictureName == sandPicture)
        return PoemManager::sandDustCouplets().front();
    for (const auto &family : families()) {
        if (!pictureName.starts_with(family.name))
            continue;
        const auto number = pictureNumber(pictureName.substr(family.name.size()));
        if (!number)
            return std::nullopt;
        const auto &table = tableOf(family);
        return table[static_cast<std::size_t>(*number - 1) % table.size()];
    }
    return std::nullopt;
}

std::vector<std::string> allPictureNames()
{
    std::vector<std::string> names;
    for (const auto &family : families())
        for (int n = 1; n <= picturesPerFamily; ++n)
            names.push_back(std::string(family.name) + std::to_string(n));
    names.emplace_back(sandPicture);
    return names;
}

} // namespace velmora::PoemPictures
