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
    std::filesystem::path resources = {}; // the files installed with the program (the open-source page); empty: none

    using Environment = std::function<std::optional<std::string>(const char *name)>;
    static Locations resolve(const Environment &environment);
    static Locations fromProcessEnvironment();

    // A private folder of this user for sockets and lock files: "$XDG_RUNTIME_DIR/velmora", or, when
    // that variable names no folder, "velmora-<uid>" in $TMPDIR (else /tmp), where any user may
    // create names. Made with mode 0700 when missing, then checked without following links: a real
    // folder, owned by this user, mode 0700. One that fails (planted by another user, a link, open
    // to others) is refused: nothing is returned and `error` says which folder and why. Nothing is
    // changed in a folder that already exists.
    static std::optional<std::filesystem::path> runtimeDir(const Environment &environment, std::string *error = nullptr);
    static std::optional<std::filesystem::path> runtimeDir(std::string *error = nullptr); // of this process
};

} // namespace velmora
