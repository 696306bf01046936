#pragma once
#include "Weather.h"

#include <memory>
#include <string>
#include <vector>

namespace velmora {

// One entry of the user's city list, shared by reference between every screen that shows it; two
// cities are the same only when they are the same object (compare the pointers).
class City final : public KeyedCodable {
public:
    // firstTime starts true, isLocation false. The weather must not be null.
    City(std::string cityName, std::string cityID, std::shared_ptr<Weather> cityWeather);
    // Reads an archived City; throws ArchiveError when a required key is missing or of another type.
    explicit City(const KeyedDecoder &coder);

    std::string cityName;             // as the service spells it, e.g. 北京
    std::string cityID;               // the service's identifier, e.g. "CN101010100"
    std::shared_ptr<Weather> cityWeather; // never null
    bool firstTime = true;            // no automatic refresh of its page yet in this run
    bool isLocation = false;          // follows the device's position (at most one, at index 0)

    static constexpr std::string_view className = "Velmora.City";
    std::string_view archiveClassName() const override { return className; }
    void encodeWithCoder(KeyedEncoder &coder) const override;
};

using CityRef = std::shared_ptr<City>;
using CityList = std::vector<CityRef>;

// The binary keyed archive of a city list under the top-level key "Citys".
std::string archiveCitys(const CityList &citys);
// Throws ArchiveError when the bytes are not such an archive or a record is refused.
CityList unarchiveCitys(std::string_view bytes);

} // namespace velmora
