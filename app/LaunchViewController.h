#pragma once
#include "platform/ColorUtilities.h"
#include "platform/ui/ViewController.h"

namespace velmora {

// The launch screen: a vertical gradient from dark navy at the top to near-black at the bottom over
// the whole screen. The host paints `view` with `background`.
class LaunchViewController : public ViewController {
public:
    explicit LaunchViewController(Host &host) { setHost(host); }

    View view;
    Gradient background;

    void viewDidLoad() override
    {
        background = colorWithGradientStyle(GradientStyle::topToBottom, Rect{{0, 0}, host().screenSize()},
                                            flatNavyBlueColorDark(), flatBlackColor());
        view.setBackgroundColor(background.top);
    }
    Elements elements() override { return {{"view", &view}}; }
};

} // namespace velmora
