#include "NotificationCenter.h"

#include <algorithm>

namespace velmora {

void NotificationCenter::addObserver(const void *owner, std::string name, Handler handler)
{
    entries_.push_back(std::make_shared<Entry>(Entry{owner, std::move(name), std::move(handler)}));
}

void NotificationCenter::removeObserver(const void *owner)
{
    std::erase_if(entries_, [owner](const auto &e) {
        if (e->owner != owner)
            return false;
        e->removed = true; // a delivery in progress skips it
        return true;
    });
}

void NotificationCenter::removeObserver(const void *owner, std::string_view name)
{
    std::erase_if(entries_, [owner, name](const auto &e) {
        if (e->owner != owner || e->name != name)
            return false;
        e->removed = true;
        return true;
    });
}

void NotificationCenter::post(std::string_view name, std::any object)
{
    const Notification notification{std::string(name), std::move(object)};
    // A handler may add or remove observers (a page closing itself): deliver to a snapshot and skip
    // anyone removed meanwhile.
    std::vector<std::shared_ptr<Entry>> snapshot;
    for (const auto &e : entries_)
        if (e->name == name)
            snapshot.push_back(e);
    for (const auto &e : snapshot)
        if (!e->removed)
            e->handler(notification);
}

} // namespace velmora
