#pragma once
#include "core/DataModel.h"

namespace velmora {

// The page container at the root of the window; it shows one page per city.
class RootViewController {
public:
    explicit RootViewController(const Platform &platform) : platform_(platform) {}
    virtual ~RootViewController() = default;

    DataModel *dataModel = nullptr;

protected:
    const Platform &platform_;
};

} // namespace velmora
