#pragma once
#include "platform/UrlOpener.h"

#include <string>
#include <vector>

namespace velmora::fake {

// Records every URL it was asked to open, in order.
class FakeUrlOpener final : public UrlOpener {
public:
    void open(const std::string &url) override { opened.push_back(url); }

    std::vector<std::string> opened;
};

} // namespace velmora::fake
