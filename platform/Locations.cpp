#include "Locations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velmora {

namespace {
std::optional<std::string> nonEmpty(const Locations::Environment &environment, const char *name)
{
    auto value = environment(name);
    if (value && value->empty())
        return std::nullopt;
    return value;
}
std::optional<std::string> processEnvironment(const char *name)
{
    if (const char *value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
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
    return resolve(processEnvironment);
}

std::optional<std::filesystem::path> Locations::runtimeDir(const Environment &environment, std::string *error)
{
    const auto refuse = [&](const std::filesystem::path &folder, const std::string &why) {
        if (error)
            *error = "the private folder " + folder.string() + " " + why;
        return std::nullopt;
    };
    const uid_t uid = ::getuid();
    std::filesystem::path folder;
    struct stat st {};
    // XDG: the variable must name an absolute path; the folder is the user's own (the system made it).
    if (auto runtime = nonEmpty(environment, "XDG_RUNTIME_DIR");
        runtime && std::filesystem::path(*runtime).is_absolute() && ::stat(runtime->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        folder = std::filesystem::path(*runtime) / "velmora";
    } else {
        auto temporary = nonEmpty(environment, "TMPDIR");
        const std::filesystem::path base =
            temporary && std::filesystem::path(*temporary).is_absolute() ? std::filesystem::path(*temporary) : "/tmp";
        folder = base / ("velmora-" + std::to_string(uid));
    }
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken bits away; 0700 is what the check below asks for.
        if (::chmod(folder.c_str(), 0700) != 0)
            return refuse(folder, std::string("cannot be made private: ") + std::strerror(errno));
    } else if (errno != EEXIST) {
        return refuse(folder, std::string("cannot be created: ") + std::strerror(errno));
    }
    if (::lstat(folder.c_str(), &st) != 0)
        return refuse(folder, std::string("cannot be examined: ") + std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return refuse(folder, "is a symbolic link, not a folder: remove it");
    if (!S_ISDIR(st.st_mode))
        return refuse(folder, "is not a folder: remove it");
    if (st.st_uid != uid)
        return refuse(folder, "belongs to user " + std::to_string(st.st_uid) + ", not to this user (" + std::to_string(uid)
                                  + "): another user may have planted it; remove it");
    if ((st.st_mode & 07777) != 0700)
        return refuse(folder, "is open to other users (mode " + std::to_string((st.st_mode >> 6) & 7)
                                  + std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7)
                                  + ", not 700): make it private (chmod 700) or remove it");
    return folder;
}

std::optional<std::filesystem::path> Locations::runtimeDir(std::string *error)
{
    return runtimeDir(processEnvironment, error);
}

} // namespace velmora
