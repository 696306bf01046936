#pragma once
#include "ColorUtilities.h"

namespace velmora {

// The pictures the program ships, answered from a table of their average colours, for hosts that do
// not load the picture files themselves (the terminal). Unknown names cannot be loaded.
class BuiltInPictures final : public Pictures {
public:
    bool hasPicture(std::string_view name) const override;
    std::optional<Color> colorWithAverageColorFromImage(std::string_view name) const override;
};

} // namespace velmora
