#pragma once
#include "core/DataModel.h"
#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

#include <optional>

namespace velmora {

// Receives the city the user picked in the city list: its row is the page index.
class CityListViewControllerDelegate {
public:
    virtual ~CityListViewControllerDelegate() = default;
    virtual void cityListViewController(ViewController &list, int didSelectCityAtIndexPath) = 0;
};

// What the page that opens the city list hands it before the transition "CityList": the page's
// background colour, the shared data model, and itself as the list's delegate.
class CityListOpening {
public:
    virtual ~CityListOpening() = default;
    virtual void openedFrom(const std::optional<Color> &backgroundColor, DataModel *dataModel,
                            CityListViewControllerDelegate &delegate) = 0;
};

} // namespace velmora
