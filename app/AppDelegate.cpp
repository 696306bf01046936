#include "AppDelegate.h"

#include "Notifications.h"

#include "core/SettingsKeys.h"

#include <algorithm>

namespace velmora {

AppDelegate::AppDelegate(const Platform &platform)
    : platform_(platform)
    , dataModel_(platform)
{
}

bool AppDelegate::applicationDidFinishLaunching()
{
    SettingsStore &standard = platform_.settings.standard();
    if (standard.boolForKey(keys::firstTime)) {
        // Seeds only an empty list: a settings file that was lost or unreadable reads as a first
        // start, and the user's cities must not get two more at each such start.
        dataModel_.seedDefaultCities();
        standard.setBool(keys::firstTime, false);
        standard.synchronize();
    }

    if (standard.boolForKey(keys::beforeOnePointThree)) {
        // With an empty list there is no city to name yet; the seeding just below names one, so only
        // the flag is cleared (leaving it set would reset a later choice of widget city).
        SettingsStore *suite = platform_.settings.suite(keys::suiteName);
        // A widget city the suite already names from the list is the user's choice: the flag reads
        // true again when the standard settings were lost, and that must not undo the choice.
        const auto chosen = suite ? suite->stringForKey(keys::displayCityID) : std::nullopt;
        const bool chosenFromList = chosen && std::ranges::any_of(dataModel_.citys, [&](const CityRef &city) {
            return city->cityID == *chosen;
        });
        if (suite && !dataModel_.citys.empty() && !chosenFromList) {
            const auto &first = dataModel_.citys.front();
            suite->setValues({{std::string(keys::displayCityID), first->cityID}, {std::string(keys::displayCityName), first->cityName}});
        }
        standard.setBool(keys::beforeOnePointThree, false);
        if (suite)
            suite->synchronize();
    }

    if (dataModel_.citys.empty()) {
        dataModel_.seedDefaultCities();
        dataModel_.setWidgetCityToFirstCity();
    }

    enforceLocationPermission();
    return true;
}

void AppDelegate::applicationDidBecomeActive()
{
    // Another program (the terminal) changed the list while this one was away: take its changes
    // (merged with any of ours not saved yet) rather than write over them.
    const bool reloaded = cityListChangedElsewhere(false);
    const bool removedLocationCity = enforceLocationPermission();
    if (dataModel_.citys.empty()) {
        dataModel_.seedDefaultCities();
        dataModel_.setWidgetCityToFirstCity();
    }
    if (removedLocationCity) {
        dataModel_.setWidgetCityToFirstCity();
        platform_.notifications.post(notifications::closeLocation);
    } else if (reloaded) {
        // The pages show cities of the old list: the container starts again at the first page.
        platform_.notifications.post(notifications::sortList);
    }
    platform_.notifications.post(notifications::becomeActive);
}

bool AppDelegate::cityListChangedElsewhere(bool notify)
{
    if (!dataModel_.fileChangedElsewhere())
        return false;
    dataModel_.saveCitys();
    const bool changed = dataModel_.listChangedByOthers();
    // The pages show cities of the old list: the container starts again at the first page.
    if (changed && notify)
        platform_.notifications.post(notifications::sortList);
    return changed;
}

void AppDelegate::applicationWillTerminate()
{
    for (const auto &city : dataModel_.citys)
        city->firstTime = true;
    dataModel_.saveCitys();
}

bool AppDelegate::locationPermitted() const
{
    // Only "when in use" counts: the application never asks for, nor relies on, "always".
    return platform_.location.authorizationStatus() == AuthorizationStatus::authorizedWhenInUse
        && platform_.location.locationServicesEnabled()
        && platform_.settings.standard().boolForKey(keys::enableLocation);
}

bool AppDelegate::enforceLocationPermission()
{
    // A program that does not locate cannot tell whether the window may: the setting and the city
    // the window located stay as they are.
    if (!platform_.location.locates() || locationPermitted())
        return false;
    SettingsStore &standard = platform_.settings.standard();
    standard.setBool(keys::enableLocation, false);
    standard.synchronize();
    const auto removed = std::erase_if(dataModel_.citys, [](const CityRef &city) { return city->isLocation; });
    return removed > 0;
}

} // namespace velmora
