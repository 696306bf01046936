// The current-location city of the page container: locating the device, naming the fix, asking the
// service which city that name is, and keeping that city at the head of the list.
#include "RootViewController.h"

#include "LocationAlerts.h"
#include "Notifications.h"

#include "core/NetworkManager.h"
#include "core/SettingsKeys.h"
#include "core/SearchReader.h"
#include "platform/Log.h"

#include "platform/PlaceNames.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace velmora {

void RootViewController::becomeLocationDelegate()
{
    LocationService &service = platform_.location;
    authorizationChanges_ = service.authorizationChanged.connect(
        [this](AuthorizationStatus status) { locationManagerDidChangeAuthorizationStatus(status); });
    locationUpdates_ = service.locationsUpdated.connect(
        [this](const std::vector<Position> &locations) { locationManagerDidUpdateLocations(locations); });
    locationFailures_ = service.failed.connect([this](int code) { locationManagerDidFailWithError(code); });
}

void RootViewController::resignLocationDelegate()
{
    authorizationChanges_.cancel();
    locationUpdates_.cancel();
    locationFailures_.cancel();
}

void RootViewController::writeEnableLocation(bool enabled, bool synchronize)
{
    SettingsStore &standard = platform_.settings.standard();
    standard.setBool(keys::enableLocation, enabled);
    if (synchronize)
        standard.synchronize();
}

void RootViewController::getLocation()
{
    if (platform_.location.authorizationStatus() == AuthorizationStatus::notDetermined) {
        // Without a positioning source "允许" could lead nowhere: the question waits for one, and
        // the city list's switch says what is missing.
        if (!platform_.location.locationServicesEnabled())
            return;
        platform_.location.requestWhenInUseAuthorization();
        didAsk = true;
        return;
    }
    const bool enableLocation = platform_.settings.standard().boolForKey(keys::enableLocation);
    logLine(std::string("startLocate enableLocation: ") + (enableLocation ? "true" : "false"));
    if (!enableLocation)
        return;
    if (platform_.location.locationServicesEnabled())
        startLocationManager();
}

void RootViewController::startLocationManager()
{
    becomeLocationDelegate();
    platform_.location.setDesiredAccuracy(accuracyThreeKilometers);
    platform_.location.startUpdatingLocation();
    updatingLocation = true;
}

void RootViewController::stopLocationManager()
{
    if (!updatingLocation)
        return;
    platform_.location.stopUpdatingLocation();
    resignLocationDelegate();
    updatingLocation = false;
}

void RootViewController::locationManagerDidChangeAuthorizationStatus(AuthorizationStatus status)
{
    if (status != AuthorizationStatus::authorizedWhenInUse) {
        writeEnableLocation(false, true);
        return;
    }
    if (didAsk) {
        writeEnableLocation(true, true);
        didAsk = false;
    }
    if (platform_.settings.standard().boolForKey(keys::enableLocation))
        getLocation();
}

void RootViewController::locationManagerDidFailWithError(int code)
{
    writeEnableLocation(false, false);
    if (code == locationError::locationUnknown) {
        // The service keeps trying; the user hears that it is slow.
        if (hasHost())
            host().present(cannotLocateAlert());
        return;
    }
    lastLocationError = code;
    stopLocationManager();
    // Locating has ended without a city and the setting is off: an open city list shows so (a
    // desktop's positioning service refuses this way, with no permission change to tell of it).
    platform_.notifications.post(notifications::cannotLocate);
}

void RootViewController::locationManagerDidUpdateLocations(const std::vector<Position> &locations)
{
    if (locations.empty())
        return;
    const Position newest = locations.back();
    if (newest.timestamp - platform_.clock.now() < -std::chrono::seconds(5))
        return; // a cached fix from before
    if (newest.horizontalAccuracy < 0)
        return;
    if (location && location->horizontalAccuracy <= newest.horizontalAccuracy)
        return; // not better than what we have

    lastLocationError.reset();
    location = newest;
    if (newest.horizontalAccuracy <= accuracyThreeKilometers) {
        // Good enough for a city.
        stopLocationManager();
        location.reset();
    }
    if (performingReverseGeocoding)
        return; // one request at a time; this fix is dropped
    performingReverseGeocoding = true;
    geocodingAt_ = newest.coordinate;
    if (platform_.geocoder) {
        geocoding_ = platform_.geocoder->reverseGeocode(
            newest.coordinate,
            [this](std::vector<Placemark> placemarks, std::optional<int> error) { geocoded(std::move(placemarks), error); });
        return;
    }
    // Nothing here can name a position: the same as a geocoder that knows nothing, a turn later.
    platform_.runLoop.post([this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired())
            geocoded({}, std::nullopt);
    });
}

void RootViewController::geocoded(std::vector<Placemark> placemarks, std::optional<int> error)
{
    lastGeocodingError = error;
    if (!error && !placemarks.empty())
        placemark = placemarks.back();
    else
        placemark.reset();
    performingReverseGeocoding = false;
    namedAt_ = std::exchange(geocodingAt_, std::nullopt);

    const std::optional<std::string> locality = placemark ? placemark->locality : std::nullopt;
    setCityName(locality);
    if (locality) {
        writeEnableLocation(true, true);
        return;
    }
    writeEnableLocation(false, true);
    if (hasHost())
        host().present(cannotLocateAlert());
    platform_.notifications.post(notifications::cannotLocate);
}

void RootViewController::setCityName(std::optional<std::string> name)
{
    cityName_ = std::move(name);
    addLocationCity();
}

std::string RootViewController::urlStringWithSearchText(std::string_view text) const
{
    return NetworkManager::searchRequest(url, apikey, text).url;
}

void RootViewController::addLocationCity()
{
    if (!cityName_)
        return;
    const std::string name = SearchReader::searchName(*cityName_);
    // A newer name replaces a request still out for an older one.
    request_ = platform_.http.get(urlStringWithSearchText(name), {}, [this](std::optional<JsonValue> answer) {
        request_.release();
        if (answer && answer->isObject())
            parseDictionary(*answer);
    });
}

void RootViewController::parseDictionary(const JsonValue &dictionary)
{
    auto places = SearchReader::read(dictionary);
    if (!places || places->empty())
        return;
    // The service answers every place of the name (西安 is also a district of 牡丹江): the one
    // nearest to the fix is meant. Without coordinates to compare, the first is taken.
    SearchReader::Place *chosen = &places->front();
    if (namedAt_) {
        double bestKm = std::numeric_limits<double>::infinity();
        for (auto &place : *places) {
            if (!place.coordinate)
                continue;
            const double km = greatCircleKm(*namedAt_, *place.coordinate);
            if (km < bestKm) {
                bestKm = km;
                chosen = &place;
            }
        }
    }
    if (chosen->named())
        parseCity(std::move(*chosen->name), std::move(*chosen->id));
}

void RootViewController::parseCity(std::string name, std::string id)
{
    auto &citys = dataModel.citys;
    const bool hasLocationCity = std::ranges::any_of(citys, [](const CityRef &city) { return city->isLocation; });
    if (hasLocationCity) {
        // Renamed in place: the entry keeps its weather until its page refreshes.
        for (const CityRef &city : citys) {
            if (!city->isLocation)
                continue;
            city->cityName = name;
            city->cityID = id;
        }
    } else {
        auto weather = std::make_shared<Weather>("0", "", "", "", "", "", "", "", platform_.clock.now());
        auto city = std::make_shared<City>(std::move(name), std::move(id), std::move(weather));
        city->isLocation = true;
        citys.push_back(std::move(city));
        std::rotate(citys.rbegin(), citys.rbegin() + 1, citys.rend()); // to the head of the list
    }
    // Saved at once: a window stopped before its next save point would lose the city.
    dataModel.saveCitys();
    goToPage(0);
}

} // namespace velmora
