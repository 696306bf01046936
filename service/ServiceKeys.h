#pragma once
#include "service/ServiceState.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The service's keys never stand in its command line, where every user of the machine can read them
// (ps, /proc/PID/cmdline). They come from a file only their owner can read, or from the environment.
namespace velmora::service {

inline constexpr std::string_view primaryKeyVariable = "VELMORA_SERVICE_PRIMARY_KEY";
inline constexpr std::string_view backupKeyVariable = "VELMORA_SERVICE_BACKUP_KEY";

struct ServiceKeys {
    std::optional<std::string> primary;
    std::optional<std::string> backup;
};

struct KeysFileResult {
    std::optional<ServiceKeys> keys; // empty when the file is refused
    std::string error;               // names the file and the line, never a key
};

// "primary=KEY" and "backup=KEY" lines; blank lines and lines starting with '#' are skipped, spaces
// around name and value trimmed. Refused: a file other users may read or write (group or others
// have read or write permission), one owned by another user than this process's (or root), a line
// that is not one of the two, a name given twice, an empty key.
KeysFileResult readKeysFile(const std::filesystem::path &file);

using Environment = std::function<std::optional<std::string>(const char *name)>;

// The keys the service checks: each from the keys file when it names it, else from the environment
// when set and not empty, else the one already in `settings` (the keys the clients carry). An error
// text when the keys file is refused, empty otherwise.
std::string applyKeys(ServiceSettings &settings, const std::optional<std::filesystem::path> &keysFile,
                      const Environment &environment);

} // namespace velmora::service
