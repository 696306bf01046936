#pragma once
#include "DataViewController.h"
#include "DataViewControllerDelegate.h"
#include "EmitterManager.h"
#include "ModelController.h"
#include "ParticleEngine.h"

#include "core/DataModel.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Signal.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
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
    // The host may come later (setHost), but before the container is loaded.
    explicit RootViewController(const Platform &platform);
    RootViewController(const Platform &platform, Host &host);
    ~RootViewController() override;

    DataModel *dataModel = nullptr; // set by the application delegate at launch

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
    void dataViewController(DataViewController &, int needGoToPage) override { goToPage(needGoToPage); }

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

    // Locating the device and keeping the current-location city; the location handling builds on it.
    virtual void getLocation() {}

protected:
    const Platform &platform_;

private:
    void show(std::unique_ptr<DataViewController> page, PageDirection direction, bool animated);
    // Drops a page once the current call chain is done with it: the page may be the caller.
    void retire(std::unique_ptr<DataViewController> page);
    double screenWidth();

    std::unique_ptr<ModelController> modelController_;
    std::unique_ptr<DataViewController> current_;
    std::unique_ptr<DataViewController> pending_;
    std::vector<std::unique_ptr<DataViewController>> retired_;
    std::optional<Placement> lastPlacement_;
    std::optional<ParticleLayer> emitterLayer_;
    std::unique_ptr<ParticleEngine> particles_;
    std::optional<double> screenWidth_; // read once, kept for the run
    bool visible_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    ObserverScope observers_;
};

} // namespace velmora
