#pragma once
#include "platform/ui/Host.h"

#include <vector>

namespace velmora::fake {

// Records what controllers presented, in order; a test taps an alert's button by calling its handler.
class FakeHost final : public Host {
public:
    void present(const Alert &alert) override { alerts.push_back(alert); }

    std::vector<Alert> alerts;
};

} // namespace velmora::fake
