#include "RootViewController.h"

#include "Notifications.h"

#include "platform/Log.h"
#include "poetry/ChineseTimeManager.h"

namespace velmora {

RootViewController::RootViewController(const Platform &platform, DataModel &model)
    : dataModel(model), url(platform.service.url), apikey(platform.service.apikey), platform_(platform),
      observers_(platform.notifications, this)
{
}

RootViewController::RootViewController(const Platform &platform, Host &host, DataModel &model)
    : RootViewController(platform, model)
{
    setHost(host);
}

RootViewController::~RootViewController() = default;

ModelController &RootViewController::modelController()
{
    if (!modelController_)
        modelController_ = std::make_unique<ModelController>(platform_, host(), dataModel, this);
    return *modelController_;
}

void RootViewController::viewDidLoad()
{
    if (dataModel.citys.empty())
        dataModel.seedDefaultCities();
    show(modelController().viewControllerAtIndex(0), PageDirection::forward, false);

    observers_.observe(std::string(notifications::updateEmitter), [this](const Notification &n) { updateEmitter(n); });
    for (auto name : {notifications::closeLocation, notifications::toFirstPage, notifications::sortList})
        observers_.observe(std::string(name), [this](const Notification &) { goToFirstPage(); });
    observers_.observe(std::string(notifications::enableLocation), [this](const Notification &) { getLocation(); });
    // The city list has gone: the page it talked to may go too.
    for (auto name : {notifications::closeList, notifications::didSelect})
        observers_.observe(std::string(name), [this](const Notification &) { releaseListOpener(); });
    // Permission answers reach the container from the start.
    becomeLocationDelegate();
}

void RootViewController::viewWillAppear()
{
    if (current_)
        current_->viewWillAppear();
}

void RootViewController::viewDidAppear()
{
    visible_ = true;
    if (current_)
        current_->viewDidAppear();
    // Locating starts once the first page is on screen: asking whether a positioning source exists
    // is a call to the system (and loads its plugins), which the first page does not wait for, and
    // the question it may lead to needs a window to be shown in.
    if (!locationStarted_) {
        locationStarted_ = true;
        getLocation();
    }
}

void RootViewController::viewDidDisappear()
{
    visible_ = false;
    if (current_)
        current_->viewDidDisappear();
}

// --- Showing pages -------------------------------------------------------------------------------

void RootViewController::show(std::unique_ptr<DataViewController> page, PageDirection direction, bool animated)
{
    if (!page)
        return;
    pageCreated.emit(*page);
    page->viewDidLoad();
    if (visible_)
        page->viewWillAppear();
    // A jump replaces whatever was on its way in as well.
    if (pending_)
        retire(std::move(pending_));
    auto previous = std::move(current_);
    current_ = std::move(page);
    lastPlacement_ = Placement{direction, animated};
    if (previous) {
        previous->viewDidDisappear();
        retire(std::move(previous));
    }
    pagesChanged.emit();
    // Whatever brought the page here (a jump, the list, the location city), the particles now follow
    // its city, not the one shown before.
    current_->updateEmitter();
    if (visible_)
        current_->viewDidAppear();
}

void RootViewController::retire(std::unique_ptr<DataViewController> page)
{
    // Cut off now; destroyed right after this turn of the run loop, since a page answering the city
    // list is still on the stack here.
    page->detach();
    if (page.get() == listOpener_) {
        // The open list still holds it as its delegate.
        if (keptListOpener_)
            retire(std::move(keptListOpener_));
        keptListOpener_ = std::move(page);
        return;
    }
    retired_.push_back(std::move(page));
    platform_.runLoop.post([this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired())
            retired_.clear();
    });
}

void RootViewController::dataViewController(DataViewController &page, int needGoToPage)
{
    listOpener_ = &page;
    goToPage(needGoToPage);
}

void RootViewController::releaseListOpener()
{
    listOpener_ = nullptr;
    if (keptListOpener_)
        retire(std::move(keptListOpener_));
}

void RootViewController::goToPage(int index)
{
    auto page = modelController().viewControllerAtIndex(index);
    if (!page)
        return;
    const auto shown = current_ ? modelController().indexOfViewController(*current_) : std::nullopt;
    // Forward only when moving right of a page still in the list; a page whose city has gone, or the
    // same index, comes in reverse.
    const bool forward = shown && static_cast<int>(*shown) < index;
    show(std::move(page), forward ? PageDirection::forward : PageDirection::reverse, false);
}

// --- The user's turns ----------------------------------------------------------------------------

bool RootViewController::beginPageTurn(PageDirection direction)
{
    if (!current_ || pending_)
        return false;
    auto page = direction == PageDirection::forward ? modelController().viewControllerAfter(*current_)
                                                    : modelController().viewControllerBefore(*current_);
    if (!page)
        return false;
    pageCreated.emit(*page);
    page->viewDidLoad();
    if (visible_)
        page->viewWillAppear();
    pending_ = std::move(page);
    pagesChanged.emit();
    pageViewControllerWillTransitionTo(*pending_);
    return true;
}

void RootViewController::endPageTurn(bool completed)
{
    if (!pending_)
        return;
    if (completed) {
        auto previous = std::move(current_);
        current_ = std::move(pending_);
        previous->viewDidDisappear();
        pagesChanged.emit();
        if (visible_)
            current_->viewDidAppear();
        pageViewControllerDidFinishAnimating(true, previous.get(), true);
        retire(std::move(previous));
        return;
    }
    auto abandoned = std::move(pending_);
    abandoned->viewDidDisappear();
    pagesChanged.emit();
    pageViewControllerDidFinishAnimating(true, current_.get(), false);
    retire(std::move(abandoned));
}

void RootViewController::pageViewControllerWillTransitionTo(DataViewController &pending)
{
    // The particles follow the incoming city while the page moves.
    pending.updateEmitter();
}

void RootViewController::pageViewControllerDidFinishAnimating(bool, DataViewController *previous, bool completed)
{
    if (!completed) {
        // The page still on screen posts its own city again.
        platform_.notifications.post(notifications::notCompletedFlip);
        return;
    }
    if (previous)
        previous->stopTimer();
}

// --- Particles -----------------------------------------------------------------------------------

double RootViewController::screenWidth()
{
    // Read for every layer: a desktop window changes its width, and the emitters span it.
    return hasHost() ? host().screenSize().width : 0.0;
}

void RootViewController::updateEmitter(const Notification &notification)
{
    emitterLayer_.reset();
    particles_.reset();
    const auto *city = std::any_cast<CityRef>(&notification.object);
    if (city && *city) {
        const auto region = ChineseTimeManager::regionCodeForCityID((*city)->cityID);
        emitterLayer_ = EmitterManager::particleLayer(*(*city)->cityWeather, platform_.clock.now(), region,
                                                      screenWidth(), platform_.pictures);
        if (emitterLayer_)
            particles_ = std::make_unique<ParticleEngine>(*emitterLayer_, platform_.random);
    } else {
        logLine("particle update without a city");
    }
    emitterChanged.emit();
}

} // namespace velmora
