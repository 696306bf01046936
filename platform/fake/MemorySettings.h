#pragma once
#include "platform/SettingsStore.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace velmora::fake {

class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<SettingValue> storedValue(std::string_view key) const override
    {
        auto value = find(key);
        read();
        return value;
    }
    std::vector<std::optional<SettingValue>> storedValues(const std::vector<std::string_view> &keys) const override
    {
        std::vector<std::optional<SettingValue>> found;
        for (const std::string_view key : keys)
            found.push_back(find(key));
        read();
        return found;
    }
    void setValue(std::string_view key, SettingValue value) override
    {
        values.insert_or_assign(std::string(key), std::move(value));
        ++writes;
    }
    void removeValue(std::string_view key) override
    {
        if (auto it = values.find(key); it != values.end())
            values.erase(it);
        ++writes;
    }
    bool synchronize() override
    {
        ++synchronizations;
        return true;
    }

    std::map<std::string, SettingValue, std::less<>> values;
    // Runs after each read (one call of storedValue or storedValues): another process's write that
    // lands between two reads.
    std::function<void()> afterRead;
    int writes = 0;
    int synchronizations = 0;

private:
    std::optional<SettingValue> find(std::string_view key) const
    {
        if (auto it = values.find(key); it != values.end())
            return it->second;
        return std::nullopt;
    }
    void read() const
    {
        if (afterRead)
            afterRead();
    }
};

class MemorySettingsSystem final : public SettingsSystem {
public:
    SettingsStore &standard() override { return standardStore; }
    SettingsStore *suite(std::string_view name) override
    {
        if (!suitesAvailable)
            return nullptr;
        auto &slot = suites[std::string(name)];
        if (!slot)
            slot = std::make_unique<MemorySettingsStore>();
        return slot.get();
    }
    MemorySettingsStore *existingSuite(std::string_view name)
    {
        auto it = suites.find(std::string(name));
        return it == suites.end() ? nullptr : it->second.get();
    }

    MemorySettingsStore standardStore;
    std::map<std::string, std::unique_ptr<MemorySettingsStore>> suites;
    bool suitesAvailable = true;
};

} // namespace velmora::fake
