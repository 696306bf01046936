#pragma once
#include "platform/Clock.h"

namespace velmora::fake {

class FakeClock final : public Clock {
public:
    // 2016-02-06T08:00:00Z unless told otherwise: a fixed, ordinary moment.
    explicit FakeClock(Date start = Date(std::chrono::seconds(1454745600))) : now_(start) {}
    Date now() const override { return now_; }
    void set(Date now) { now_ = now; }
    void advance(std::chrono::microseconds by) { now_ += by; }

private:
    Date now_;
};

} // namespace velmora::fake
