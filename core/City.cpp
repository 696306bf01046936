#include "City.h"

#include <stdexcept>

namespace velmora {

City::City(std::string cityName_, std::string cityID_, std::shared_ptr<Weather> cityWeather_)
    : cityName(std::move(cityName_))
    , cityID(std::move(cityID_))
    , cityWeather(std::move(cityWeather_))
{
    if (!cityWeather)
        throw std::invalid_argument("a City needs a Weather");
}

City::City(const KeyedDecoder &coder)
    : cityName(coder.decodeString("CityName"))
    , cityID(coder.decodeString("CityID"))
    , cityWeather(std::make_shared<Weather>(coder.decodeObject("CityWeather", Weather::className)))
    , firstTime(coder.decodeBool("FirstTime", false))
    , isLocation(coder.decodeBool("IsLocation", false))
{
}

void City::encodeWithCoder(KeyedEncoder &coder) const
{
    coder.encodeString("CityName", cityName);
    coder.encodeString("CityID", cityID);
    coder.encodeObject("CityWeather", *cityWeather);
    coder.encodeBool("FirstTime", firstTime);
    coder.encodeBool("IsLocation", isLocation);
}

std::string archiveCitys(const CityList &citys)
{
    KeyedArchiver archiver;
    std::vector<const KeyedCodable *> objects;
    objects.reserve(citys.size());
    for (const auto &city : citys)
        objects.push_back(city.get());
    archiver.top().encodeObjectArray("Citys", objects);
    return archiver.finishBinary();
}

CityList unarchiveCitys(std::string_view bytes)
{
    const KeyedDecoder top = KeyedUnarchiver::open(bytes);
    CityList citys;
    for (const auto &coder : top.decodeObjectArray("Citys", City::className))
        citys.push_back(std::make_shared<City>(coder));
    return citys;
}

} // namespace velmora
