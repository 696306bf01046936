#pragma once
#include "core/DataModel.h"

namespace velmora {

// Starts the application and keeps its stored state in order over its life: seeding and the widget
// city at launch, the location permission at every activation, the save points.
class AppDelegate {
public:
    // Creates the one DataModel (which loads the city list and registers the fallbacks).
    explicit AppDelegate(const Platform &platform);

    // The list the window's page container is made with.
    DataModel &dataModel() { return dataModel_; }

    // The launch sequence. Always true.
    bool applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    void applicationWillResignActive() {}
    void applicationDidEnterBackground() { saveData(); }
    void applicationWillEnterForeground() {}
    // Every page refreshes on its first showing after the next start.
    void applicationWillTerminate();
    void saveData() { dataModel_.saveCitys(); }
    // Another program saved the city list: its changes are taken into the list (and ours not yet
    // saved written with them). Answers whether cities came, went or moved; then, with `notify`,
    // the page container is sent back to the first page.
    bool cityListChangedElsewhere(bool notify = true);

private:
    bool locationPermitted() const;
    // When location use is not permitted: turns the setting off and drops the location city.
    // Returns whether a city was removed.
    bool enforceLocationPermission();

    const Platform &platform_;
    DataModel dataModel_;
};

} // namespace velmora
