#include "Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

namespace {
std::string errnoText(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Like create_directories, but every folder it makes is private (0700): the files inside hold the
// user's cities and settings. Folders that already exist keep their modes.
std::error_code createPrivateDirectories(const std::filesystem::path &folder)
{
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec))
        return {};
    if (folder.has_parent_path() && folder.parent_path() != folder)
        if (auto error = createPrivateDirectories(folder.parent_path()))
            return error;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {errno, std::generic_category()};
    return {};
}
} // namespace

std::optional<std::string> writeFileAtomically(const std::filesystem::path &path, std::string_view bytes)
{
    if (path.has_parent_path())
        if (auto ec = createPrivateDirectories(path.parent_path()))
            return "cannot create " + path.parent_path().string() + ": " + ec.message();

    std::string tmp = path.string() + ".tmp-XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return errnoText("cannot create a temporary file");
    // mkstemp already makes it 0600; said again because the mode is the point: owner only.
    if (::fchmod(fd, 0600) != 0) {
        const std::string error = errnoText("cannot restrict the temporary file");
        ::close(fd);
        ::unlink(tmp.c_str());
        return error;
    }

    std::optional<std::string> error;
    const char *p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errnoText("cannot write");
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (!error && ::fsync(fd) != 0)
        error = errnoText("cannot flush");
    if (::close(fd) != 0 && !error)
        error = errnoText("cannot close");
    if (!error && ::rename(tmp.c_str(), path.c_str()) != 0)
        error = errnoText("cannot replace the file");
    if (error)
        ::unlink(tmp.c_str());
    return error;
}

FileSignature fileSignature(const std::filesystem::path &path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
            static_cast<long long>(st.st_size)};
}

int removeStaleTemporaryFiles(const std::filesystem::path &path, std::chrono::seconds olderThan)
{
    std::error_code ec;
    const std::string prefix = path.filename().string() + ".tmp-";
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const auto cutoff = std::filesystem::file_time_type::clock::now() - olderThan;
    int removed = 0;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // mkstemp's six characters follow the prefix; anything else is not ours.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::error_code statError;
        const auto changed = std::filesystem::last_write_time(it->path(), statError);
        if (statError || changed > cutoff || !it->is_regular_file(statError))
            continue;
        if (std::filesystem::remove(it->path(), statError))
            ++removed;
    }
    return removed;
}

std::optional<std::vector<char>> readWholeFile(const std::filesystem::path &path, std::string *error)
{
    const auto refuse = [&](std::string why) -> std::optional<std::vector<char>> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever. It changes
    // nothing for the regular files read below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return refuse(errnoText("cannot open"));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        auto why = errnoText("cannot examine");
        ::close(fd);
        return refuse(std::move(why));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse("not a regular file");
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxReadableFileBytes) {
        ::close(fd);
        return refuse("larger than " + std::to_string(maxReadableFileBytes >> 20) + " MiB");
    }
    std::vector<char> bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            auto why = errnoText("cannot read");
            ::close(fd);
            return refuse(std::move(why));
        }
        // A file that grows while it is read is held to the same bound.
        if (bytes.size() + static_cast<std::size_t>(n) > maxReadableFileBytes) {
            ::close(fd);
            return refuse("larger than " + std::to_string(maxReadableFileBytes >> 20) + " MiB");
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

FileLock::FileLock(const std::filesystem::path &path)
{
    if (path.has_parent_path())
        createPrivateDirectories(path.parent_path()); // a failure shows as the open's
    const std::string lockPath = path.string() + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FileLock::~FileLock()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

} // namespace velmora
