#pragma once
#include "platform/ui/Host.h"
#include "platform/ui/ViewController.h"

#include <string>
#include <vector>

namespace velmora::fake {

// Records what controllers presented and which transitions they asked for, in order; a test taps an
// alert's button by calling its handler. The topmost controller and the screen size are the test's.
class FakeHost final : public Host {
public:
    struct Segue {
        ViewController *from;
        std::string identifier;
    };

    void present(const Alert &alert) override { alerts.push_back(alert); }
    void performSegue(ViewController &from, const std::string &identifier) override
    {
        segues.push_back({&from, identifier});
    }
    void dismiss(bool animated) override { dismissals.push_back(animated); }
    bool isTopViewInWindow(const ViewController &controller) const override { return &controller == top; }
    Size screenSize() const override { return screen; }

    std::vector<Alert> alerts;
    std::vector<Segue> segues;
    std::vector<bool> dismissals; // the `animated` of each dismiss()
    const ViewController *top = nullptr;
    Size screen{375, 667};
};

} // namespace velmora::fake
