#pragma once
#include "Host.h"
#include "View.h"

#include <string>
#include <utility>
#include <vector>

namespace velmora {

// A screen's controller as its host sees it: the life-cycle calls the host makes, the transition
// hand-over, and the screen's elements by name ("placeLabel", "weatherCell.tempNowLabel", …), one
// list for the window, the terminal's dump and the tests.
class ViewController {
public:
    using Elements = std::vector<std::pair<std::string, View *>>;

    virtual ~ViewController() = default;
    ViewController() = default;
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewDidDisappear() {}
    // Before the transition `identifier` opens `destination` from this screen.
    virtual void prepareForSegue(const std::string &identifier, ViewController &destination)
    {
        (void)identifier;
        (void)destination;
    }

    virtual Elements elements() { return {}; }

    // Whoever shows the controller gives it the host first.
    void setHost(Host &host) { host_ = &host; }
    bool hasHost() const { return host_ != nullptr; }

protected:
    // The host the controller is shown on; a controller without one is a fault of its creator.
    Host &host() const { return *host_; }

private:
    Host *host_ = nullptr;
};

} // namespace velmora
