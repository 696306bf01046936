#pragma once
#include "DataViewController.h"
#include "DataViewControllerDelegate.h"
#include "EmitterManager.h"
#include "ModelController.h"
#include "ParticleEngine.h"

#include "core/DataModel.h"
#include "platform/Json.h"
#include "platform/LocationService.h"
#include "platform/NotificationCenter.h"
#include "platform/ReverseGeocoder.h"
#include "platform/ui/Signal.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class PageDirection { forward, reverse };

// The page container at the root of the window: one city page at a time, turned horizontally by the
// user or moved by jumps, and the one particle layer above all pages, following the city whose page
// spoke last. The host draws `currentPage()` (and `pendingPage()` while the user turns) and the
// particles of `particleEngine()`, and reports the user's turns back with beginPageTurn/endPageTurn.
//
// Pages are made anew for every showing and dropped as soon as they leave the screen.
class RootViewController : public ViewController, public DataViewControllerDelegate {
public:
    // The pages show the cities of `dataModel`. The host may come later (setHost), but before the
    // container is loaded.
    RootViewController(const Platform &platform, DataModel &dataModel);
    RootViewController(const Platform &platform, Host &host, DataModel &dataModel);
    ~RootViewController() override;

    DataModel &dataModel;

    // Container set-up: seeds an empty list, shows the first city, observes the notifications.
    void viewDidLoad() override;
    // Forwarded to the page on screen.
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewDidDisappear() override;

    ModelController &modelController();

    DataViewController *currentPage() const { return current_.get(); }
    DataViewController *pendingPage() const { return pending_.get(); }
    // Whether the controller is the page on screen: what a host needs to answer isTopViewInWindow
    // while nothing is opened above the pages.
    bool isShownPage(const ViewController &controller) const { return &controller == current_.get(); }
    // How the container was last told to show a page (by the set-up or a jump).
    struct Placement {
        PageDirection direction;
        bool animated;
    };
    const std::optional<Placement> &lastPlacement() const { return lastPlacement_; }
    Signal<> pagesChanged; // a host redraws the pages
    // A new page, before it loads: a host that animates binds to its elements here so that it sees
    // the fades of the first load too.
    Signal<DataViewController &> pageCreated;

    // Jumps. An index outside the list does nothing.
    void goToPage(int index);
    void goToFirstPage() { goToPage(0); }
    // The city list's choice, through the page that opened the list. That page may be replaced here,
    // but it stays alive until the list has closed: the list may call it again (after each delete).
    void dataViewController(DataViewController &page, int needGoToPage) override;

    // The user's page turns, as the host reports them: the drag starts towards a neighbour (false when
    // there is none that way), then it ends, completed or snapped back.
    bool beginPageTurn(PageDirection direction);
    void endPageTurn(bool completed);

    // Container delegate calls.
    void pageViewControllerWillTransitionTo(DataViewController &pending);
    void pageViewControllerDidFinishAnimating(bool finished, DataViewController *previous, bool completed);

    // The particle layer for the city a page posted with "updateEmitterNotification".
    void updateEmitter(const Notification &notification);
    const std::optional<ParticleLayer> &emitterLayer() const { return emitterLayer_; }
    ParticleEngine *particleEngine() const { return particles_.get(); }
    Signal<> emitterChanged; // a host replaces the layer it draws

    // --- The current-location city (RootViewControllerLocation.cpp) ---
    // Locating runs from startLocationManager until a fix within three kilometres or a failure other
    // than "not known yet"; each accepted fix is named by the geocoder (one request at a time), the
    // name is searched on the service, and the city it gives is kept at index 0 of the list.

    std::optional<Position> location; // the best fix so far; cleared when locating is done
    bool updatingLocation = false;
    std::optional<int> lastLocationError;
    std::optional<Placemark> placemark; // the last one named
    bool performingReverseGeocoding = false;
    std::optional<int> lastGeocodingError;
    std::string url;    // the primary endpoint and key, taken at creation
    std::string apikey;
    bool didAsk = false; // between asking the user for permission and the answer

    // The locality of the last placemark; setting it runs addLocationCity.
    const std::optional<std::string> &cityName() const { return cityName_; }
    void setCityName(std::optional<std::string> name);

    // Entry point: at set-up and on "enableLocationNotification".
    void getLocation();
    void startLocationManager();
    void stopLocationManager();
    // Location-service callbacks (they arrive while this controller is the service's delegate).
    void locationManagerDidFailWithError(int code);
    void locationManagerDidChangeAuthorizationStatus(AuthorizationStatus status);
    void locationManagerDidUpdateLocations(const std::vector<Position> &locations);

    // Searches the service for `cityName` ("杭州市" as "杭州") on the primary endpoint.
    void addLocationCity();
    std::string urlStringWithSearchText(std::string_view text) const;
    // The city of a search answer becomes the location city (renamed in place when there is one),
    // and the pages go to it.
    void parseDictionary(const JsonValue &dictionary);
    void parseCity(std::string name, std::string id);

protected:
    const Platform &platform_;

private:
    void show(std::unique_ptr<DataViewController> page, PageDirection direction, bool animated);
    // Drops a page once the current call chain is done with it: the page may be the caller.
    void retire(std::unique_ptr<DataViewController> page);
    double screenWidth();

    void releaseListOpener();
    void becomeLocationDelegate();
    void resignLocationDelegate();
    void writeEnableLocation(bool enabled, bool synchronize);
    void geocoded(std::vector<Placemark> placemarks, std::optional<int> error);

    std::unique_ptr<ModelController> modelController_;
    std::unique_ptr<DataViewController> current_;
    std::unique_ptr<DataViewController> pending_;
    std::vector<std::unique_ptr<DataViewController>> retired_;
    std::optional<Placement> lastPlacement_;
    std::optional<ParticleLayer> emitterLayer_;
    std::unique_ptr<ParticleEngine> particles_;
    bool visible_ = false;
    bool locationStarted_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // The page that answered the city list, while the list is open.
    const DataViewController *listOpener_ = nullptr;
    std::unique_ptr<DataViewController> keptListOpener_;
    std::optional<std::string> cityName_;
    // The fix being named, then the one `cityName_` was named from: of several places the service
    // answers for a name, the location city is the one nearest to it.
    std::optional<Coordinate> geocodingAt_;
    std::optional<Coordinate> namedAt_;
    // While connected, this controller is the location service's delegate.
    Token authorizationChanges_;
    Token locationUpdates_;
    Token locationFailures_;
    Token geocoding_;
    Token request_;
    ObserverScope observers_;
};

} // namespace velmora
