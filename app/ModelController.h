#pragma once
#include "DataViewController.h"

#include "core/DataModel.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace velmora {

class RootViewController;

// The pager's data source: a new page for every request, found by the identity of its city in the
// list. The first page has no left neighbour and the last no right one.
class ModelController {
public:
    ModelController(const Platform &platform, Host &host, DataModel *model, RootViewController *root)
        : dataModel(model), rootViewController(root), platform_(platform), host_(host)
    {
    }

    DataModel *dataModel;
    RootViewController *rootViewController; // the pager, which owns this controller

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
