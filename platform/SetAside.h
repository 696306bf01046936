#pragma once
#include "Date.h"

#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

// Moves a stored file that cannot be used out of the way, as "<path>.unreadable-<UTC time>" (with
// "-2", "-3"... when that name is taken), so that nothing the user had is written over. Answers the
// new path, or nothing with `error` set when the file could not be moved (it is then left in place,
// and the caller must not write over it either).
std::optional<std::filesystem::path> moveAside(const std::filesystem::path &path, Date now, std::string *error);

} // namespace velmora
