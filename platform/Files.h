#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Writes the bytes to a temporary file beside `path`, flushes it to disk and renames it over `path`,
// so a crash leaves either the old or the new file, never a mixture. Creates missing folders.
// Returns an error text, or nothing on success.
std::optional<std::string> writeFileAtomically(const std::filesystem::path &path, std::string_view bytes);

// What tells one version of a file from another: files are replaced by rename, so any writer changes
// at least the inode. A missing file has size -1.
struct FileSignature {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long modified = 0; // nanoseconds
    long long size = -1;
    bool operator==(const FileSignature &) const = default;
};
FileSignature fileSignature(const std::filesystem::path &path);

// Removes the temporary files writeFileAtomically left beside `path` when a process died mid-write
// ("<name>.tmp-XXXXXX"), those last changed at least `olderThan` ago (a younger one may belong to a
// writer that is still running). Returns how many were removed.
int removeStaleTemporaryFiles(const std::filesystem::path &path, std::chrono::seconds olderThan);

// The largest file readWholeFile reads: far above any city list or settings file (a list of a
// thousand cities with their weather is about 2 MB), far below what would exhaust memory.
inline constexpr std::size_t maxReadableFileBytes = 16 * 1024 * 1024;

// The whole file, or nothing with `error` set when it cannot be read. Only a regular file (after
// symbolic links) of at most maxReadableFileBytes is read: a device such as /dev/zero, a FIFO, a
// socket or a folder in its place is refused, and the open never waits for a FIFO's writer.
std::optional<std::vector<char>> readWholeFile(const std::filesystem::path &path, std::string *error = nullptr);

// An exclusive advisory lock on a sidecar file ("<path>.lock"), held while alive. Other processes
// that take the same lock wait. The data file itself is never locked because it is replaced by rename.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace velmora
