#pragma once

namespace velmora {

class DataViewController;

// Who moves the pager when a page asks for another page (the city list's choice comes through the page
// that opened the list).
class DataViewControllerDelegate {
public:
    virtual ~DataViewControllerDelegate() = default;
    virtual void dataViewController(DataViewController &page, int needGoToPage) = 0;
};

} // namespace velmora
