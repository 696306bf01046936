#include "PlaceNames.h"

#include "NearestCityGeocoder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>

namespace velmora {

namespace {

constexpr double earthRadiusKm = 6371.0088;
constexpr std::string_view separator = "・";

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return fields;
        start = comma + 1;
    }
}

std::optional<double> parseDegrees(std::string_view text, double limit)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || std::abs(value) > limit)
        return std::nullopt;
    return value;
}

std::string withoutSuffix(std::string_view text, std::initializer_list<std::string_view> suffixes)
{
    for (const std::string_view suffix : suffixes)
        if (text.size() > suffix.size() && text.ends_with(suffix))
            return std::string(text.substr(0, text.size() - suffix.size()));
    return std::string(text);
}

std::string_view codeOf(std::string_view cityID)
{
    if (cityID.starts_with("CN"))
        cityID.remove_prefix(2);
    return cityID;
}

} // namespace

double greatCircleKm(const Coordinate &from, const Coordinate &to)
{
    const double dLat = radians(to.latitude - from.latitude);
    const double dLon = radians(to.longitude - from.longitude);
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(radians(from.latitude)) * std::cos(radians(to.latitude)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * earthRadiusKm * std::asin(std::sqrt(std::min(1.0, h)));
}

std::optional<std::vector<CityRow>> PlaceNames::readTable(const std::filesystem::path &file)
{
    std::ifstream table(file);
    if (!table)
        return std::nullopt;
    std::vector<CityRow> rows;
    std::string line;
    std::getline(table, line); // code,name,province,prefecture,lat,lon
    while (std::getline(table, line)) {
        if (line.ends_with('\r'))
            line.pop_back();
        const auto fields = splitFields(line);
        if (fields.size() != 6 || fields[0].empty() || fields[1].empty())
            continue;
        CityRow row{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), std::string(fields[3]), {}};
        const auto latitude = parseDegrees(fields[4], 90);
        const auto longitude = parseDegrees(fields[5], 180);
        if (latitude && longitude)
            row.position = Coordinate{*latitude, *longitude};
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string PlaceNames::shortProvince(std::string_view province)
{
    return withoutSuffix(province, {"壮族自治区", "回族自治区", "维吾尔自治区", "特别行政区", "自治区", "省", "市"});
}

std::string PlaceNames::shortPrefecture(std::string_view prefecture)
{
    return withoutSuffix(prefecture, {"特别行政区", "地区", "市"});
}

PlaceNames::PlaceNames(const std::vector<CityRow> &rows)
{
    // name → its places (province, prefecture) → the codes of each place
    std::map<std::string_view, std::map<std::pair<std::string_view, std::string_view>, std::vector<std::string_view>>> byName;
    for (const CityRow &row : rows)
        byName[row.name][{row.province, row.prefecture}].push_back(row.code);
    for (const auto &[name, places] : byName) {
        if (places.size() < 2)
            continue;
        for (const auto &[place, codes] : places) {
            // Not a structured binding: a lambda may not capture one (C++20 as clang 14 reads it).
            const std::string_view province = place.first;
            const std::string_view prefecture = place.second;
            const bool provinceShared = std::ranges::count_if(places, [&](const auto &other) {
                return other.first.first == province;
            }) > 1;
            const std::string qualifier = provinceShared ? shortPrefecture(prefecture) : shortProvince(province);
            for (const std::string_view code : codes)
                qualifiers_.emplace(std::string(code), qualifier);
        }
    }
}

std::optional<std::string> PlaceNames::qualifier(std::string_view cityID) const
{
    const auto found = qualifiers_.find(std::string(codeOf(cityID)));
    if (found == qualifiers_.end())
        return std::nullopt;
    return found->second;
}

std::string PlaceNames::label(std::string_view cityID, std::string_view name) const
{
    const auto part = qualifier(cityID);
    if (!part)
        return std::string(name);
    return std::string(name).append(separator).append(*part);
}

const PlaceNames &PlaceNames::bundled()
{
    static const PlaceNames names = [] {
        std::error_code error;
        const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
        const auto directory = NearestCityGeocoder::findDataDirectory(error ? std::filesystem::path() : program);
        if (!directory)
            return PlaceNames();
        const auto rows = readTable(*directory / "cities.csv");
        return rows ? PlaceNames(*rows) : PlaceNames();
    }();
    return names;
}

} // namespace velmora
