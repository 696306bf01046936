#include "NearestCityGeocoder.h"

#include "Log.h"
#include "PlaceNames.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string_view>
#include <unordered_set>

namespace velmora {

namespace {

constexpr double kmPerDegreeOfLatitude = 6371.0088 * std::numbers::pi / 180.0;

// The special administrative regions are their own cities: 香港特别行政区 is 香港.
std::string localityOf(std::string_view prefecture)
{
    constexpr std::string_view sar = "特别行政区";
    if (prefecture.size() > sar.size() && prefecture.ends_with(sar))
        prefecture.remove_suffix(sar.size());
    return std::string(prefecture);
}

} // namespace

struct NearestCityGeocoder::Index {
    struct Place {
        double latitude;
        double longitude;
        std::string name;
        std::string province;
        std::string locality;
    };
    std::vector<Place> places; // sorted by latitude, so a search can stop a band of latitude away

    const Place *nearest(const Coordinate &at) const
    {
        const Place *best = nullptr;
        double bestKm = maxDistanceKm;
        const auto start = std::ranges::lower_bound(places, at.latitude, {}, &Place::latitude);
        const auto consider = [&](const Place &place) {
            // No place further away in latitude alone than the best so far can be nearer.
            if (std::abs(place.latitude - at.latitude) * kmPerDegreeOfLatitude > bestKm)
                return false;
            const double km = greatCircleKm(at, {place.latitude, place.longitude});
            if (km <= bestKm) {
                bestKm = km;
                best = &place;
            }
            return true;
        };
        for (auto it = start; it != places.end(); ++it)
            if (!consider(*it))
                break;
        for (auto it = start; it != places.begin();)
            if (!consider(*--it))
                break;
        return best;
    }
};

NearestCityGeocoder::NearestCityGeocoder(RunLoop &runLoop, std::filesystem::path dataDirectory)
    : runLoop_(runLoop), dataDirectory_(std::move(dataDirectory))
{
}

NearestCityGeocoder::~NearestCityGeocoder() = default;

const NearestCityGeocoder::Index *NearestCityGeocoder::index() const
{
    if (loaded_)
        return index_.get();
    loaded_ = true;

    std::unordered_set<std::string> seats;
    {
        std::ifstream codes(dataDirectory_ / "codes_in_hw_v1.2_2017.txt");
        for (std::string line; std::getline(codes, line);)
            if (!line.empty())
                seats.insert(line);
    }

    const auto rows = PlaceNames::readTable(dataDirectory_ / "cities.csv");
    if (!rows) {
        logLine("geocoder: no city table in " + dataDirectory_.string());
        return nullptr;
    }
    auto all = std::make_unique<Index>();
    auto chosen = std::make_unique<Index>();
    for (const CityRow &row : *rows) {
        if (!row.position || row.prefecture.empty())
            continue; // rows without coordinates cannot be near anything
        Index::Place place{row.position->latitude, row.position->longitude, row.name, row.province, localityOf(row.prefecture)};
        if (seats.contains(row.code))
            chosen->places.push_back(place);
        all->places.push_back(std::move(place));
    }
    // Without the list of seats (or with one that matches nothing), every city of the table counts.
    index_ = chosen->places.empty() ? std::move(all) : std::move(chosen);
    if (index_->places.empty()) {
        logLine("geocoder: the city table holds no positions");
        index_.reset();
        return nullptr;
    }
    std::ranges::sort(index_->places, {}, &Index::Place::latitude);
    return index_.get();
}

NearestCityGeocoder::Answer NearestCityGeocoder::lookUp(const Coordinate &coordinate) const
{
    const Index *places = index();
    if (!places)
        return {std::nullopt, tableUnavailable};
    if (!std::isfinite(coordinate.latitude) || !std::isfinite(coordinate.longitude))
        return {};
    const Index::Place *place = places->nearest(coordinate);
    if (!place)
        return {};
    return {Placemark{place->locality, place->province, place->name}, std::nullopt};
}

Token NearestCityGeocoder::reverseGeocode(const Coordinate &coordinate, Completion completion)
{
    auto live = std::make_shared<bool>(true);
    runLoop_.post([this, coordinate, completion = std::move(completion), weak = std::weak_ptr<bool>(live)] {
        if (weak.expired())
            return;
        const Answer answer = lookUp(coordinate);
        std::vector<Placemark> placemarks;
        if (answer.placemark)
            placemarks.push_back(*answer.placemark);
        completion(std::move(placemarks), answer.error);
    });
    return Token([live = std::move(live)]() mutable { live.reset(); });
}

std::optional<std::filesystem::path> NearestCityGeocoder::findDataDirectory(const std::filesystem::path &programPath)
{
    std::error_code error;
    std::vector<std::filesystem::path> candidates{VELMORA_SOURCE_DATA_DIR};
    if (!programPath.empty())
        candidates.push_back(programPath.parent_path().parent_path() / "share" / "velmora" / "data");
    candidates.emplace_back(VELMORA_INSTALLED_DATA_DIR);
    for (const auto &candidate : candidates)
        if (std::filesystem::is_regular_file(candidate / "cities.csv", error))
            return candidate;
    return std::nullopt;
}

} // namespace velmora
