#include "service/ServiceKeys.h"

#include "platform/ConfigLines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velmora::service {

namespace {

std::string octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A keys file holds two short lines; anything much larger is not one.
constexpr off_t largestKeysFile = 64 * 1024;

} // namespace

KeysFileResult readKeysFile(const std::filesystem::path &file)
{
    const auto refuse = [&](const std::string &why) { return KeysFileResult{std::nullopt, file.string() + ": " + why}; };
    // The checks are made on the open file, so it cannot be swapped between check and read.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return refuse(std::strerror(errno));
    struct stat status {};
    std::string text;
    std::string problem;
    if (fstat(fd, &status) != 0) {
        problem = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        problem = "not a regular file";
    } else if (status.st_uid != geteuid() && status.st_uid != 0) {
        problem = "belongs to another user, who could change the keys; use a file of your own";
    } else if ((status.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0) {
        problem = "other users can read or write it (mode " + octal(status.st_mode) + "); make it private: chmod 600 "
            + file.string();
    } else if (status.st_size > largestKeysFile) {
        problem = "too large for a keys file";
    } else {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(fd, buffer, sizeof buffer)) > 0 && text.size() <= static_cast<std::size_t>(largestKeysFile))
            text.append(buffer, static_cast<std::size_t>(n));
        if (n < 0)
            problem = std::strerror(errno);
    }
    close(fd);
    if (!problem.empty())
        return refuse(problem);

    ServiceKeys keys;
    for (const auto &[lineNumber, name, value] : configLines(text)) {
        // Lines are named by number only: a mistyped line may well hold a key.
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (name != "primary" && name != "backup")
            return refuse(where + "not primary=KEY or backup=KEY");
        std::optional<std::string> &slot = name == "primary" ? keys.primary : keys.backup;
        if (slot)
            return refuse(where + std::string(name) + " is given twice");
        if (value.empty())
            return refuse(where + "the " + std::string(name) + " key is empty");
        slot = std::string(value);
    }
    return {keys, {}};
}

std::string applyKeys(ServiceSettings &settings, const std::optional<std::filesystem::path> &keysFile,
                      const Environment &environment)
{
    ServiceKeys keys;
    if (keysFile) {
        KeysFileResult read = readKeysFile(*keysFile);
        if (!read.keys)
            return read.error;
        keys = *read.keys;
    }
    const auto fromEnvironment = [&](std::string_view name) -> std::optional<std::string> {
        if (!environment)
            return std::nullopt;
        auto value = environment(std::string(name).c_str());
        if (value && value->empty())
            return std::nullopt;
        return value;
    };
    if (!keys.primary)
        keys.primary = fromEnvironment(primaryKeyVariable);
    if (!keys.backup)
        keys.backup = fromEnvironment(backupKeyVariable);
    if (keys.primary)
        settings.primaryKey = *keys.primary;
    if (keys.backup)
        settings.backupKey = *keys.backup;
    return {};
}

} // namespace velmora::service
