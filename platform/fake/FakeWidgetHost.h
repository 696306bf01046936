#pragma once
#include "platform/ui/WidgetHost.h"

#include <optional>

namespace velmora::fake {

// Remembers the last preferred size a widget asked for (none until it asks).
class FakeWidgetHost final : public WidgetHost {
public:
    void setPreferredContentSize(Size size) override { preferredContentSize = size; }

    std::optional<Size> preferredContentSize;
};

} // namespace velmora::fake
