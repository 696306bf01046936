#pragma once
#include "LocationService.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

// Great-circle distance in kilometres (haversine), exact enough for a few hundred kilometres and
// for the poles.
double greatCircleKm(const Coordinate &from, const Coordinate &to);

// One row of the bundled city table, cities.csv: code,name,province,prefecture,lat,lon.
struct CityRow {
    std::string code; // nine digits, without "CN"
    std::string name;
    std::string province;
    std::string prefecture;
    std::optional<Coordinate> position; // none for the few rows the sources gave no point
};

// The reader of the bundled city table, and the labels that tell places of one name apart.
//
// A place whose name other places of the table share is labelled "name・province" (通州・江苏), or
// "name・prefecture" when those places lie in the same province too (铁西・沈阳, 铁西・鞍山,
// 铁西・吉林). Provinces and prefectures go by their short names: 江苏省 is 江苏, 沈阳市 沈阳. Rows of
// one name in the same prefecture are one county under two codes (容城): one place, no label.
class PlaceNames {
public:
    // The rows of a cities.csv, in table order; none when the file cannot be read. Rows of the wrong
    // shape are skipped.
    static std::optional<std::vector<CityRow>> readTable(const std::filesystem::path &file);

    PlaceNames() = default;
    explicit PlaceNames(const std::vector<CityRow> &rows);

    // The label of the city `cityID` ("CN101190509" or "101190509") named `name`: the name alone
    // unless the table shares it. The name stays the one given (the service's); only the part after
    // "・" comes from the table.
    std::string label(std::string_view cityID, std::string_view name) const;
    // The part after "・", when the city has one.
    std::optional<std::string> qualifier(std::string_view cityID) const;

    // The table this program ships with (beside the program, installed, or the source tree's), read
    // once; without a table nothing is labelled.
    static const PlaceNames &bundled();

    static std::string shortProvince(std::string_view province);
    static std::string shortPrefecture(std::string_view prefecture);

private:
    std::unordered_map<std::string, std::string> qualifiers_; // nine-digit code → "江苏"
};

} // namespace velmora
