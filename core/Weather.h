#pragma once
#include "platform/Date.h"
#include "platform/KeyedArchive.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

// How many days after today a city's forecast holds: the reader keeps that many of the service's
// days, the page shows that many columns, the terminal that many rows. The service sends today and
// at least this many days after it.
inline constexpr std::size_t forecastLength = 6;

// One city's cached weather, kept as the service's own texts. A refresh writes into the existing
// object, so every screen that holds the city sees the new values at once.
class Weather final : public KeyedCodable {
public:
    // The eight single texts in field order, the time stamp; the arrays start empty.
    Weather(std::string tempNow, std::string weatherNow, std::string weatherToday, std::string weatherTonight,
            std::string minTempToday, std::string maxTempToday, std::string windSCToday,
            std::string windDirectionToday, Date timeStamp);
    // Reads an archived Weather; throws ArchiveError when a key is missing or of another type.
    explicit Weather(const KeyedDecoder &coder);

    // Eight empty texts and `now`.
    static std::shared_ptr<Weather> blank(Date now);

    std::string tempNow;            // °C, as the service's text
    std::string weatherNow;
    std::string weatherToday;       // today's daytime condition
    std::string weatherTonight;     // today's night-time condition
    std::string minTempToday;
    std::string maxTempToday;
    std::string windSCToday;        // wind force of the current observation, despite the name
    std::string windDirectionToday; // wind direction of the current observation
    std::vector<std::string> dateArray;    // per forecast day: "yyyy-MM-dd", then its weekday name
    std::vector<std::string> weatherArray; // entry k belongs to dateArray[2k], dateArray[2k+1]
    std::vector<std::string> minTempArray;
    std::vector<std::string> maxTempArray;
    Date timeStamp; // start of the last automatic refresh

    // Every field equal (two objects are otherwise told apart by identity, as screens share them).
    bool sameValues(const Weather &other) const;

    static constexpr std::string_view className = "Velmora.Weather";
    std::string_view archiveClassName() const override { return className; }
    void encodeWithCoder(KeyedEncoder &coder) const override;
};

} // namespace velmora
