#include "platform/Locations.h"

#include <gtest/gtest.h>

#include <map>

using namespace velmora;

TEST(Locations, ResolvesRootsFromTheEnvironment)
{
    struct Case {
        std::map<std::string, std::string> env;
        std::string data, config;
    };
    const Case cases[] = {
        {{{"HOME", "/home/li"}}, "/home/li/.local/share/velmora", "/home/li/.config/velmora"},
        {{{"HOME", "/home/li"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c"}}, "/d/velmora", "/c/velmora"},
        // Relative XDG paths are invalid and ignored.
        {{{"HOME", "/home/li"}, {"XDG_DATA_HOME", "rel"}}, "/home/li/.local/share/velmora", "/home/li/.config/velmora"},
        {{{"HOME", "/home/li"}, {"XDG_DATA_HOME", "/d"}, {"VELMORA_HOME", "/v"}}, "/v", "/v"},
        {{{"HOME", "/home/li"}, {"VELMORA_HOME", ""}}, "/home/li/.local/share/velmora", "/home/li/.config/velmora"},
    };
    for (const auto &c : cases) {
        const auto locations = Locations::resolve([&](const char *name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            return it == c.env.end() ? std::nullopt : std::optional(it->second);
        });
        EXPECT_EQ(locations.dataRoot, c.data);
        EXPECT_EQ(locations.configRoot, c.config);
    }
}
