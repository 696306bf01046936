#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

// Where Velmora keeps its files. VELMORA_HOME, when set, replaces both roots; otherwise the XDG
// base directories (with their documented fallbacks under $HOME) hold a "velmora" folder each.
struct Locations {
    std::filesystem::path dataRoot;   // the city list
    std::filesystem::path configRoot; // settings stores and the service configuration
    std::filesystem::path stateRoot = {}; // what the programs keep for themselves (the local gateway's log)

    using Environment = std::function<std::optional<std::string>(const char *name)>;
    static Locations resolve(const Environment &environment);
    static Locations fromProcessEnvironment();
};

} // namespace velmora
