// Where the service's keys come from: a private keys file, the environment, the built-in pair.
#include "service/ServiceKeys.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

namespace velmora::service {
namespace {

struct ServiceKeysTest : ::testing::Test {
    test::TempDir dir;
    std::map<std::string, std::string> environment;

    std::filesystem::path keysFile(const std::string &text, mode_t mode = 0600)
    {
        const auto file = dir / "service.keys";
        test::writeText(file, text);
        chmod(file.c_str(), mode);
        return file;
    }
    Environment env()
    {
        return [this](const char *name) -> std::optional<std::string> {
            if (auto it = environment.find(name); it != environment.end())
                return it->second;
            return std::nullopt;
        };
    }
};

TEST_F(ServiceKeysTest, TheFileWinsOverTheEnvironmentWhichWinsOverTheBuiltInKeys)
{
    ServiceSettings settings;
    const ServiceSettings builtIn;
    ASSERT_EQ(applyKeys(settings, std::nullopt, env()), "");
    EXPECT_EQ(settings.primaryKey, builtIn.primaryKey);
    EXPECT_EQ(settings.backupKey, builtIn.backupKey);

    environment["VELMORA_SERVICE_PRIMARY_KEY"] = "from-environment-1";
    environment["VELMORA_SERVICE_BACKUP_KEY"] = ""; // empty means unset
    ASSERT_EQ(applyKeys(settings, std::nullopt, env()), "");
    EXPECT_EQ(settings.primaryKey, "from-environment-1");
    EXPECT_EQ(settings.backupKey, builtIn.backupKey);

    environment["VELMORA_SERVICE_BACKUP_KEY"] = "from-environment-2";
    ServiceSettings fromFile;
    const auto file = keysFile("# the gateway's keys\n\n  primary = from-file-1 \r\n");
    ASSERT_EQ(applyKeys(fromFile, file, env()), "");
    EXPECT_EQ(fromFile.primaryKey, "from-file-1");
    EXPECT_EQ(fromFile.backupKey, "from-environment-2") << "a key the file leaves out comes from the environment";

    ASSERT_EQ(applyKeys(fromFile, keysFile("backup=from-file-2\nprimary=from-file-1"), env()), "");
    EXPECT_EQ(fromFile.backupKey, "from-file-2");
}

TEST_F(ServiceKeysTest, UnsafeOrMalformedFilesAreRefusedWithoutShowingAKey)
{
    struct Case {
        const char *name;
        std::string text;
        mode_t mode;
        const char *expected;
    };
    const Case cases[] = {
        {"readable by others", "primary=k3y-0001\n", 0644, "chmod 600"},
        {"readable by the group", "primary=k3y-0001\n", 0640, "mode 0640"},
        {"writable by the group", "primary=k3y-0001\n", 0620, "other users"},
        {"writable by others", "primary=k3y-0001\n", 0602, "other users"},
        {"no equals sign", "primary=k3y-0001\nbackup k3y-0002\n", 0600, "line 2"},
        {"unknown name", "# keys\nprimari=k3y-0001\n", 0600, "line 2: not primary=KEY or backup=KEY"},
        {"given twice", "primary=k3y-0001\nprimary=k3y-0002\n", 0600, "line 2: primary is given twice"},
        {"empty key", "backup=\n", 0600, "line 1: the backup key is empty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = keysFile(c.text, c.mode);
        const KeysFileResult read = readKeysFile(file);
        EXPECT_FALSE(read.keys);
        EXPECT_NE(read.error.find(file.string()), std::string::npos) << read.error;
        EXPECT_NE(read.error.find(c.expected), std::string::npos) << read.error;
        EXPECT_EQ(read.error.find("k3y-"), std::string::npos) << read.error;

        ServiceSettings settings;
        const ServiceSettings builtIn;
        EXPECT_EQ(applyKeys(settings, file, env()), read.error);
        EXPECT_EQ(settings.primaryKey, builtIn.primaryKey) << "a refused file changes nothing";
    }

    EXPECT_NE(readKeysFile(dir / "missing.keys").error.find("No such file"), std::string::npos);
    EXPECT_NE(readKeysFile(dir.path()).error.find("not a regular file"), std::string::npos);
}

} // namespace
} // namespace velmora::service
