// A settings file on arbitrary bytes, read the way the programs read it (the file on disk, through
// the store): nothing crashes, and a store over any file still takes a write and reads it back.
#include "platform/PlistSettingsStore.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace velmora;

namespace {
std::filesystem::path scratchFolder()
{
    // Memory-backed when there is one: every input is written and flushed twice.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    static std::string pattern = (base / "velmora-settings-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("velmora-settings-fuzz: cannot make a scratch folder");
        std::abort();
    }
    // libFuzzer ends a bounded run with exit(): leave nothing behind in shared memory.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(pattern, ignored);
    });
    return pattern;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::filesystem::path folder = scratchFolder();
    const std::filesystem::path file = folder / "group.com.tallowmere.Velmora.plist";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    PlistSettingsStore store(file);
    // The keys the programs read, with every accessor type.
    (void)store.stringForKey("DisplayCityID");
    (void)store.stringForKey("DisplayCityName");
    (void)store.boolForKey("AQIDisplay");
    (void)store.integerArrayForKey("AbovePoemKindsArray");
    (void)store.storedValue("TimeStamp");
    (void)store.storedValue("LastTempNow");

    // Writing merges into what the file held; whatever that was, the result must read back. A write
    // the system refused (a full disk) ends the run with its own message, not as a read-back fault.
    store.setString("FuzzKey", "值");
    if (!store.synchronize()) {
        std::fprintf(stderr, "velmora-settings-fuzz: the store could not write %s (see the line above)\n", file.c_str());
        std::abort();
    }
    if (PlistSettingsStore(file).stringForKey("FuzzKey") != std::optional<std::string>("值")) {
        std::fprintf(stderr, "velmora-settings-fuzz: a written key did not read back\n");
        __builtin_trap();
    }
    return 0;
}
