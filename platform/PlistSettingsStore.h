#pragma once
#include "Files.h"
#include "SettingsStore.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

// A settings store kept in one XML property-list file. Every change is written at once under a file
// lock: the file is re-read, the change applied and the whole file replaced atomically, so two
// processes that share the file never drop each other's keys. Reads notice when another process
// replaced the file and re-read it. A change that could not be written stays in memory, is logged,
// and is written again by the next change or synchronize().
//
// A file that is there but cannot be used (damaged, unreadable) is never written over unseen: it is
// moved aside as "<file>.unreadable-<UTC time>" with one log line, and the store starts empty. When
// it cannot be moved (or is no file at all, a folder in its place) it is kept and nothing is saved.
class PlistSettingsStore final : public SettingsStore {
public:
    explicit PlistSettingsStore(std::filesystem::path file);

    std::optional<SettingValue> storedValue(std::string_view key) const override;
    std::vector<std::optional<SettingValue>> storedValues(const std::vector<std::string_view> &keys) const override;
    void setValue(std::string_view key, SettingValue value) override;
    void removeValue(std::string_view key) override;
    void setValues(const std::vector<std::pair<std::string, SettingValue>> &values) override;
    bool synchronize() override;

    const std::filesystem::path &file() const { return file_; }
    // What went wrong with the file, in one line for the user (empty when nothing did): where a
    // damaged file was moved, or why it is kept and nothing is saved.
    const std::string &problem() const { return problem_; }

private:
    void reloadIfChanged(bool lockHeld = false) const;
    // The file's values; nothing, with `reason`, when the file is there but cannot be used.
    std::optional<std::map<std::string, SettingValue, std::less<>>> readDisk(std::string &reason) const;
    void setAside(const std::string &reason, const FileSignature &damaged, bool lockHeld) const;
    bool flush();
    bool stage(std::string_view key, SettingValue value); // false when the file holds it already

    std::filesystem::path file_;
    mutable std::map<std::string, SettingValue, std::less<>> values_;
    mutable FileSignature signature_;
    // Local changes not yet on disk; an empty optional is a removal.
    std::map<std::string, std::optional<SettingValue>, std::less<>> pending_;
    mutable std::string problem_;
    mutable bool protectFile_ = false; // a file that cannot be used and was not moved: never written
    mutable bool notAFile_ = false;    // problem_ is about a folder (or the like) in the file's place
};

// The standard store and the suites, as files "<name>.plist" under the configuration root.
class PlistSettingsSystem final : public SettingsSystem {
public:
    explicit PlistSettingsSystem(std::filesystem::path configRoot, std::string standardName = "com.tallowmere.Velmora");
    SettingsStore &standard() override { return standard_; }
    SettingsStore *suite(std::string_view name) override;
    // The file that holds a suite (whether or not it exists yet).
    std::filesystem::path suiteFile(std::string_view name) const { return root_ / (std::string(name) + ".plist"); }
    // The problems of every store opened so far (PlistSettingsStore::problem), one line each.
    std::vector<std::string> problems() const;

private:
    std::filesystem::path root_;
    PlistSettingsStore standard_;
    std::map<std::string, std::unique_ptr<PlistSettingsStore>, std::less<>> suites_;
};

} // namespace velmora
