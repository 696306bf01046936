#pragma once
#include "ReverseGeocoder.h"
#include "RunLoop.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// A reverse geocoder that needs no network: a position is named by the nearest city of the city
// table (cities.csv), and the placemark's locality is that city's prefecture, so a fix in Nantong's
// 通州 gives 南通市 and one in Beijing gives 北京市. When codes_in_hw_v1.2_2017.txt lies beside the
// table, only its codes are used: their points are the old city seats, not the new urban districts
// that would otherwise sit between a fix and its seat. A position farther than `maxDistanceKm` from
// every city has no placemark.
//
// The table is read on the first request, once; a table that cannot be read fails every request
// with `tableUnavailable`. Answers arrive through the run loop, like a real geocoder's.
class NearestCityGeocoder final : public ReverseGeocoder {
public:
    static constexpr double maxDistanceKm = 300.0;
    static constexpr int tableUnavailable = 2;

    NearestCityGeocoder(RunLoop &runLoop, std::filesystem::path dataDirectory);
    ~NearestCityGeocoder() override;

    Token reverseGeocode(const Coordinate &coordinate, Completion completion) override;

    // The answer at once (loads the table when needed): none when no city is near enough; an error
    // when the table cannot be read.
    struct Answer {
        std::optional<Placemark> placemark;
        std::optional<int> error;
    };
    Answer lookUp(const Coordinate &coordinate) const;

    // The folder holding cities.csv: the source tree, then share/velmora/data next to the program,
    // then the installed data folder.
    static std::optional<std::filesystem::path> findDataDirectory(const std::filesystem::path &programPath);

private:
    struct Index;
    const Index *index() const;

    RunLoop &runLoop_;
    std::filesystem::path dataDirectory_;
    mutable std::unique_ptr<Index> index_;
    mutable bool loaded_ = false;
};

} // namespace velmora
