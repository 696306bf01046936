#pragma once
#include "platform/UrlOpener.h"

namespace velmora {

// Hands a URL to the desktop through QDesktopServices (xdg-open and the scheme handlers the desktop
// has registered). Needs a QGuiApplication. A URL that does not parse, or that the desktop cannot
// open, is logged and dropped: the callers never learn the outcome.
class QtUrlOpener final : public UrlOpener {
public:
    void open(const std::string &url) override;
};

} // namespace velmora
