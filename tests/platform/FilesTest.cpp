#include "platform/Files.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

using namespace velmora;

namespace {

mode_t modeOf(const std::filesystem::path &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// With no umask at all, so the modes below are the program's own choice and not the shell's.
class OpenUmask {
public:
    OpenUmask() : saved_(::umask(0)) {}
    ~OpenUmask() { ::umask(saved_); }

private:
    mode_t saved_;
};

} // namespace

// The city list and the settings are the user's own: nobody else on the machine may read them.
TEST(Files, WhatIsCreatedIsReadableByItsOwnerOnly)
{
    test::TempDir dir;
    OpenUmask open;
    std::filesystem::create_directories(dir / "shared");
    ::chmod((dir / "shared").c_str(), 0755);

    struct Case {
        std::filesystem::path file;
        std::vector<std::filesystem::path> newFolders;
    };
    const std::vector<Case> cases = {
        {dir / "plain.plist", {}},
        {dir / "a" / "b" / "c" / "deep.plist", {dir / "a", dir / "a" / "b", dir / "a" / "b" / "c"}},
        {dir / "shared" / "new" / "x.plist", {dir / "shared" / "new"}},
    };
    for (const auto &c : cases) {
        ASSERT_FALSE(writeFileAtomically(c.file, "bytes")) << c.file;
        EXPECT_EQ(modeOf(c.file), 0600u) << c.file;
        for (const auto &folder : c.newFolders)
            EXPECT_EQ(modeOf(folder), 0700u) << folder;
        // Replacing keeps it private too.
        ASSERT_FALSE(writeFileAtomically(c.file, "other bytes"));
        EXPECT_EQ(modeOf(c.file), 0600u) << c.file;
        EXPECT_EQ(test::readText(c.file), "other bytes");
    }
    // A folder that was there before keeps the mode its owner gave it.
    EXPECT_EQ(modeOf(dir / "shared"), 0755u);

    {
        FileLock lock(dir / "locked" / "s.plist");
        EXPECT_TRUE(lock.locked());
    }
    EXPECT_EQ(modeOf(dir / "locked"), 0700u);
    EXPECT_EQ(modeOf(dir / "locked" / "s.plist.lock"), 0600u);
}

TEST(Files, AFolderThatCannotBeMadeIsReportedAndNothingIsWritten)
{
    test::TempDir dir;
    test::writeText(dir / "file", "x");
    const auto error = writeFileAtomically(dir / "file" / "sub" / "s.plist", "bytes");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("cannot create"), std::string::npos) << *error;
    EXPECT_EQ(test::readText(dir / "file"), "x");
}

// Whatever stands where a stored file should be, reading it ends at once with a reason: a device
// once made every program allocate until std::bad_alloc, a FIFO made them wait forever.
TEST(Files, OnlyARegularFileOfABoundedSizeIsRead)
{
    test::TempDir dir;
    test::writeText(dir / "plain", "bytes");
    std::filesystem::create_symlink(dir / "plain", dir / "link-to-plain");
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    // Sparse files: no blocks on disk, the size is what counts.
    test::writeText(dir / "huge", "");
    std::filesystem::resize_file(dir / "huge", maxReadableFileBytes + 1);
    test::writeText(dir / "largest", "");
    std::filesystem::resize_file(dir / "largest", maxReadableFileBytes);

    struct Case {
        std::string name;
        std::optional<std::size_t> size; // read, with this many bytes; nothing: refused
        std::string reason;
    };
    const Case cases[] = {
        {"plain", 5, ""},
        {"link-to-plain", 5, ""},
        {"largest", maxReadableFileBytes, ""},
        {"zero", std::nullopt, "not a regular file"},
        {"fifo", std::nullopt, "not a regular file"},
        {"folder", std::nullopt, "not a regular file"},
        {"huge", std::nullopt, "larger than 16 MiB"},
        {"dangling", std::nullopt, "cannot open"},
        {"missing", std::nullopt, "cannot open"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto bytes = readWholeFile(dir / c.name, &error);
        ASSERT_EQ(bytes.has_value(), c.size.has_value()) << error;
        if (bytes)
            EXPECT_EQ(bytes->size(), *c.size);
        else
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}
