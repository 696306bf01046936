#pragma once
#include <string>

namespace velmora {

// Hands a URL to the desktop (a browser, or the program registered for its scheme). Fire and forget:
// the callers neither wait for nor learn the outcome.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const std::string &url) = 0;
};

} // namespace velmora
