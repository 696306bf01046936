#include "service/CityTable.h"

#include "service/Csv.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

namespace velmora::service {

namespace {

std::optional<double> parseDegrees(const std::string &text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool isCode(std::string_view code)
{
    return code.size() == 9 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Middle of the country, for a row whose whole province lacks coordinates.
constexpr double fallbackLatitude = 35.0;
constexpr double fallbackLongitude = 105.0;

} // namespace

CityTable CityTable::load(const std::filesystem::path &file)
{
    const CsvTable csv = CsvTable::read(file);
    std::vector<CityRecord> records;
    records.reserve(csv.rowCount());
    for (std::size_t row = 0; row < csv.rowCount(); ++row) {
        const auto where = [&] { return csv.sourceName() + ":" + std::to_string(csv.lineOf(row)) + ": "; };
        CityRecord city;
        city.code = csv.field(row, "code");
        city.name = csv.field(row, "name");
        city.province = csv.field(row, "province");
        city.prefecture = csv.field(row, "prefecture");
        if (!isCode(city.code))
            throw std::runtime_error(where() + "the code \"" + city.code + "\" is not nine digits");
        if (city.name.empty())
            throw std::runtime_error(where() + "the city has no name");
        const std::string &latText = csv.field(row, "lat");
        const std::string &lonText = csv.field(row, "lon");
        if (!latText.empty() || !lonText.empty()) {
            const auto lat = parseDegrees(latText);
            const auto lon = parseDegrees(lonText);
            if (!lat || !lon || *lat < -90 || *lat > 90 || *lon < -180 || *lon > 180)
                throw std::runtime_error(where() + "unreadable coordinates \"" + latText + "," + lonText + "\"");
            city.latitude = *lat;
            city.longitude = *lon;
            city.ownCoordinates = true;
        }
        records.push_back(std::move(city));
    }
    return fromRecords(std::move(records));
}

CityTable CityTable::fromRecords(std::vector<CityRecord> records)
{
    CityTable table;
    table.records_ = std::move(records);
    for (CityRecord &city : table.records_) {
        if (city.ownCoordinates)
            continue;
        const auto &all = table.records_;
        auto donor = std::find_if(all.begin(), all.end(), [&](const CityRecord &other) {
            return other.ownCoordinates && other.prefecture == city.prefecture && other.province == city.province;
        });
        if (donor == all.end())
            donor = std::find_if(all.begin(), all.end(), [&](const CityRecord &other) {
                return other.ownCoordinates && other.province == city.province;
            });
        city.latitude = donor != all.end() ? donor->latitude : fallbackLatitude;
        city.longitude = donor != all.end() ? donor->longitude : fallbackLongitude;
    }
    table.index();
    return table;
}

void CityTable::index()
{
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (!byCode_.emplace(records_[i].code, i).second)
            throw std::runtime_error("the city code " + records_[i].code + " appears twice");
        byName_.emplace(records_[i].name, i);
    }
}

const CityRecord *CityTable::byId(std::string_view id) const
{
    if (id.starts_with("CN"))
        id.remove_prefix(2);
    const auto found = byCode_.find(std::string(id));
    return found == byCode_.end() ? nullptr : &records_[found->second];
}

std::vector<const CityRecord *> CityTable::byName(std::string_view name) const
{
    std::vector<std::size_t> rows;
    const auto [first, last] = byName_.equal_range(std::string(name));
    for (auto it = first; it != last; ++it)
        rows.push_back(it->second);
    std::sort(rows.begin(), rows.end());
    std::vector<const CityRecord *> cities;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CityRecord &city = records_[rows[i]];
        // A county listed twice (容城 under an old and a new code) is answered once, by the later row.
        const bool listedAgain = std::any_of(rows.begin() + static_cast<std::ptrdiff_t>(i) + 1, rows.end(), [&](std::size_t later) {
            return records_[later].province == city.province && records_[later].prefecture == city.prefecture;
        });
        if (!listedAgain)
            cities.push_back(&city);
    }
    return cities;
}

} // namespace velmora::service
