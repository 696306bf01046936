#pragma once
#include "platform/ui/ViewController.h"

namespace velmora {

// Receives the city the user picked in the city list: its row is the page index.
class CityListViewControllerDelegate {
public:
    virtual ~CityListViewControllerDelegate() = default;
    virtual void cityListViewController(ViewController &list, int didSelectCityAtIndexPath) = 0;
};

} // namespace velmora
