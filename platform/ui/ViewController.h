#pragma once
#include "Host.h"
#include "TableDataSource.h"
#include "View.h"

#include "platform/ColorUtilities.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

// A screen's controller as its host sees it: the life-cycle calls the host makes, the screens its
// transitions open, and the screen's elements by name ("placeLabel", "weatherCell.tempNowLabel", …),
// one list for the window, the terminal's dump and the tests. A host needs nothing else of a screen:
// it never asks which controller it holds.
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
    // The screen the transition `identifier` from this one opens, made complete with what this screen
    // hands it (the data model, itself as delegate, …); none for a transition that opens no screen.
    virtual std::unique_ptr<ViewController> destinationForSegue(const std::string &identifier)
    {
        (void)identifier;
        return nullptr;
    }

    virtual Elements elements() { return {}; }
    // The rows of a screen that lists things; none for a screen without a table of rows.
    virtual TableDataSource *tableDataSource() { return nullptr; }
    // The gradient a screen paints behind everything, when it chooses one; none: the host's default.
    virtual std::optional<Gradient> backgroundGradient() const { return std::nullopt; }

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
