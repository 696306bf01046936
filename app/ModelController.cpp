#include "ModelController.h"

#include "RootViewController.h"

#include <algorithm>

namespace velmora {

std::unique_ptr<DataViewController> ModelController::viewControllerAtIndex(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= dataModel.citys.size())
        return nullptr;
    return std::make_unique<DataViewController>(platform_, host_, dataModel.citys[static_cast<std::size_t>(index)],
                                                DataViewController::Context{&dataModel, rootViewController, index, aqiTexts});
}

std::optional<std::size_t> ModelController::indexOfViewController(const DataViewController &page) const
{
    const auto &citys = dataModel.citys;
    const auto found = std::find(citys.begin(), citys.end(), page.city);
    if (found == citys.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - citys.begin());
}

std::unique_ptr<DataViewController> ModelController::viewControllerBefore(const DataViewController &page) const
{
    const auto i = indexOfViewController(page);
    if (!i || *i == 0)
        return nullptr;
    return viewControllerAtIndex(static_cast<int>(*i) - 1);
}

std::unique_ptr<DataViewController> ModelController::viewControllerAfter(const DataViewController &page) const
{
    const auto i = indexOfViewController(page);
    if (!i || *i + 1 >= dataModel.citys.size())
        return nullptr;
    return viewControllerAtIndex(static_cast<int>(*i) + 1);
}

} // namespace velmora
