#pragma once
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct Notification {
    std::string name;
    std::any object; // empty for every notification but the few that carry one
};

// Named notifications between screens, delivered synchronously on the posting (main) thread, in the
// order observers were added. Observers are grouped by an owner so a screen removes all of its own at
// once when it dies.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification &)>;

    void addObserver(const void *owner, std::string name, Handler handler);
    void removeObserver(const void *owner);
    void removeObserver(const void *owner, std::string_view name);
    void post(std::string_view name, std::any object = {});

    std::size_t observerCount() const { return entries_.size(); }

private:
    struct Entry {
        const void *owner;
        std::string name;
        Handler handler;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
};

// Removes every observer of its owner when it dies; a screen keeps one as a member.
class ObserverScope {
public:
    ObserverScope(NotificationCenter &center, const void *owner) : center_(center), owner_(owner) {}
    ~ObserverScope() { center_.removeObserver(owner_); }
    ObserverScope(const ObserverScope &) = delete;
    ObserverScope &operator=(const ObserverScope &) = delete;

    void observe(std::string name, NotificationCenter::Handler handler)
    {
        center_.addObserver(owner_, std::move(name), std::move(handler));
    }

private:
    NotificationCenter &center_;
    const void *owner_;
};

} // namespace velmora
