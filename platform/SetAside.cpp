#include "SetAside.h"

#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstring>

namespace velmora {

std::optional<std::filesystem::path> moveAside(const std::filesystem::path &path, Date now, std::string *error)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(now));
    std::tm utc{};
    char stamp[32] = "";
    if (gmtime_r(&seconds, &utc))
        std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::error_code ec;
    std::string aside = path.string() + ".unreadable-" + std::string(stamp);
    for (int n = 2; std::filesystem::symlink_status(aside, ec).type() != std::filesystem::file_type::not_found; ++n)
        aside = path.string() + ".unreadable-" + std::string(stamp) + "-" + std::to_string(n);
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        if (error)
            *error = std::strerror(errno);
        return std::nullopt;
    }
    return aside;
}

} // namespace velmora
