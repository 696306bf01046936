#pragma once
#include "platform/SettingsStore.h"

#include <map>
#include <memory>
#include <string>

namespace velmora::fake {

class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<SettingValue> storedValue(std::string_view key) const override
    {
        if (auto it = values.find(key); it != values.end())
            return it->second;
        return std::nullopt;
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
    int writes = 0;
    int synchronizations = 0;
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
