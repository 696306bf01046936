#include "platform/Locations.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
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

namespace {

mode_t modeOf(const std::filesystem::path &path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

Locations::Environment environment(std::map<std::string, std::string> values)
{
    return [values = std::move(values)](const char *name) -> std::optional<std::string> {
        auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    };
}

} // namespace

// The lock and the socket of the window live where no other user can plant anything.
TEST(Locations, TheRuntimeFolderIsMadePrivateOrRefused)
{
    test::TempDir dir;
    const std::string own = "velmora-" + std::to_string(::getuid());

    // With XDG_RUNTIME_DIR: a folder inside it, made 0700 whatever the umask.
    std::filesystem::create_directory(dir / "run");
    const mode_t saved = ::umask(0);
    std::string error;
    auto folder = Locations::runtimeDir(environment({{"XDG_RUNTIME_DIR", (dir / "run").string()}}), &error);
    ::umask(saved);
    ASSERT_TRUE(folder) << error;
    EXPECT_EQ(*folder, dir / "run" / "velmora");
    EXPECT_EQ(modeOf(*folder), 0700u);
    // Found again as it is.
    EXPECT_EQ(Locations::runtimeDir(environment({{"XDG_RUNTIME_DIR", (dir / "run").string()}})), folder);

    // Without it (or with one that names no folder, or a relative one): velmora-<uid> in TMPDIR.
    for (const auto &runtime : {std::string(), (dir / "missing").string(), std::string("run")}) {
        std::filesystem::create_directories(dir / "tmp");
        std::map<std::string, std::string> values{{"TMPDIR", (dir / "tmp").string()}};
        if (!runtime.empty())
            values["XDG_RUNTIME_DIR"] = runtime;
        folder = Locations::runtimeDir(environment(values), &error);
        ASSERT_TRUE(folder) << error;
        EXPECT_EQ(*folder, dir / "tmp" / own);
        EXPECT_EQ(modeOf(*folder), 0700u);
        std::filesystem::remove_all(dir / "tmp");
    }

    // What another user (or a mistake) may have put in its place is refused, and left as it was.
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path &)> plant;
        std::string reason;
    };
    const Case cases[] = {
        {"another user's folder",
         [](const std::filesystem::path &p) {
             std::filesystem::create_directory(p);
             ::chmod(p.c_str(), 0700);
             ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0) << "the test needs to give a folder away";
         },
         "belongs to user 65534"},
        {"a folder open to all",
         [](const std::filesystem::path &p) {
             std::filesystem::create_directory(p);
             ::chmod(p.c_str(), 0777);
         },
         "open to other users (mode 777"},
        {"a link to a private folder",
         [&](const std::filesystem::path &p) {
             std::filesystem::create_directory(dir / "elsewhere");
             ::chmod((dir / "elsewhere").c_str(), 0700);
             std::filesystem::create_directory_symlink(dir / "elsewhere", p);
         },
         "symbolic link"},
        {"a dangling link", [&](const std::filesystem::path &p) { std::filesystem::create_symlink(dir / "nowhere", p); },
         "symbolic link"},
        {"a file", [](const std::filesystem::path &p) { test::writeText(p, "x"); }, "not a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name == "another user's folder" && ::getuid() != 0)
            continue; // only root can give a folder away
        std::filesystem::create_directories(dir / "tmp");
        c.plant(dir / "tmp" / own);
        error.clear();
        EXPECT_FALSE(Locations::runtimeDir(environment({{"TMPDIR", (dir / "tmp").string()}}), &error));
        EXPECT_NE(error.find((dir / "tmp" / own).string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        std::filesystem::remove_all(dir / "tmp");
        std::filesystem::remove_all(dir / "elsewhere");
    }
}
