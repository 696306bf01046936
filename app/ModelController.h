#pragma once
#include "DataViewController.h"

#include "core/DataModel.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class RootViewController;

// The pager's data source: a new page for every request, found by the identity of its city in the
// list. The first page has no left neighbour and the last no right one.
class ModelController {
public:
    ModelController(const Platform &platform, Host &host, DataModel &model, RootViewController *root)
        : dataModel(model), rootViewController(root), platform_(platform), host_(host)
    {
    }

    DataModel &dataModel;
    RootViewController *rootViewController; // the pager, which owns this controller
    // The last air-quality text of each city (by city ID), for the pages made after it was read: a
    // page is made anew for every showing and would otherwise start without it. Kept in memory only.
    std::shared_ptr<DataViewController::AqiTexts> aqiTexts = std::make_shared<DataViewController::AqiTexts>();

    // A new, not yet loaded page for the city at `index`, or none when there is no such city.
    std::unique_ptr<DataViewController> viewControllerAtIndex(int index) const;
    // The position of the page's city in the list (the same object), or none when it has left it.
    std::optional<std::size_t> indexOfViewController(const DataViewController &page) const;

    std::unique_ptr<DataViewController> viewControllerBefore(const DataViewController &page) const;
    std::unique_ptr<DataViewController> viewControllerAfter(const DataViewController &page) const;

private:
    const Platform &platform_;
    Host &host_;
};

} // namespace velmora
