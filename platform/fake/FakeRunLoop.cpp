#include "FakeRunLoop.h"

#include <algorithm>

namespace velmora::fake {

void FakeRunLoop::post(Task task)
{
    posted_.push_back(std::move(task));
}

Token FakeRunLoop::schedule(Duration delay, bool repeats, Task task)
{
    auto timer = std::make_shared<Timer>(Timer{clock_.now() + delay, delay, repeats, std::move(task)});
    timers_.push_back(timer);
    std::weak_ptr<Timer> weak = timer;
    return Token([weak] {
        if (auto t = weak.lock())
            t->cancelled = true;
    });
}

std::size_t FakeRunLoop::runPending()
{
    std::size_t ran = 0;
    while (!posted_.empty()) {
        auto batch = std::move(posted_);
        posted_.clear();
        for (auto &task : batch) {
            task();
            ++ran;
        }
    }
    return ran;
}

void FakeRunLoop::advance(std::chrono::microseconds by)
{
    const Date end = clock_.now() + by;
    runPending();
    for (;;) {
        std::erase_if(timers_, [](const auto &t) { return t->cancelled; });
        auto next = std::min_element(timers_.begin(), timers_.end(),
                                     [](const auto &a, const auto &b) { return a->due < b->due; });
        if (next == timers_.end() || (*next)->due > end)
            break;
        auto timer = *next;
        clock_.set(timer->due);
        if (timer->repeats && timer->interval.count() > 0)
            timer->due += timer->interval;
        else
            timer->cancelled = true;
        timer->task();
        runPending();
    }
    clock_.set(end);
}

std::size_t FakeRunLoop::activeTimers() const
{
    return static_cast<std::size_t>(std::count_if(timers_.begin(), timers_.end(), [](const auto &t) { return !t->cancelled; }));
}

} // namespace velmora::fake
