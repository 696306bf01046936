// A settings file on arbitrary bytes, read the way the programs read it (the file on disk, through
// the store): nothing crashes, and a store over any file still takes a write and reads it back.
#include "platform/PlistSettingsStore.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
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
    std::string pattern = (base / "velmora-settings-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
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

    // Writing merges into what the file held; whatever that was, the result must read back.
    store.setString("FuzzKey", "值");
    if (PlistSettingsStore(file).stringForKey("FuzzKey") != std::optional<std::string>("值"))
        __builtin_trap();
    return 0;
}
