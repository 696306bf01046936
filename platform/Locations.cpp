#include "Locations.h"

#include <cstdlib>

namespace velmora {

namespace {
std::optional<std::string> nonEmpty(const Locations::Environment &environment, const char *name)
{
    auto value = environment(name);
    if (value && value->empty())
        return std::nullopt;
    return value;
}
} // namespace

Locations Locations::resolve(const Environment &environment)
{
    if (auto home = nonEmpty(environment, "VELMORA_HOME"))
        return {*home, *home, *home};

    const std::filesystem::path userHome = nonEmpty(environment, "HOME").value_or("/tmp");
    // XDG: a relative path in these variables is invalid and must be ignored.
    auto base = [&](const char *variable, const char *fallback) {
        auto value = nonEmpty(environment, variable);
        if (value && std::filesystem::path(*value).is_absolute())
            return std::filesystem::path(*value);
        return userHome / fallback;
    };
    return {base("XDG_DATA_HOME", ".local/share") / "velmora", base("XDG_CONFIG_HOME", ".config") / "velmora",
            base("XDG_STATE_HOME", ".local/state") / "velmora"};
}

Locations Locations::fromProcessEnvironment()
{
    return resolve([](const char *name) -> std::optional<std::string> {
        if (const char *value = std::getenv(name))
            return std::string(value);
        return std::nullopt;
    });
}

} // namespace velmora
