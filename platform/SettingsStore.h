#pragma once
#include "Date.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

using SettingValue =
    std::variant<bool, std::int64_t, double, std::string, Date, std::vector<std::int64_t>, std::vector<std::string>>;

// A persistent key-value store with registered fallbacks (which are never written to the store).
// Reads of a key of another type answer as if the key were absent: the registered fallback, if any.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored value, without fallbacks.
    virtual std::optional<SettingValue> storedValue(std::string_view key) const = 0;
    // Several stored values in one read, in the order of `keys`: a store shared with other processes
    // answers them all from one version of its file, so a reader never pairs a value another process
    // just wrote with one it wrote before (the widget city's id and name).
    virtual std::vector<std::optional<SettingValue>> storedValues(const std::vector<std::string_view> &keys) const
    {
        std::vector<std::optional<SettingValue>> values;
        for (const std::string_view key : keys)
            values.push_back(storedValue(key));
        return values;
    }
    virtual void setValue(std::string_view key, SettingValue value) = 0;
    virtual void removeValue(std::string_view key) = 0;
    // Several keys in one change: a store shared with other processes writes them at once, so no
    // reader sees some of them new and the others old (the widget city's id and name).
    virtual void setValues(const std::vector<std::pair<std::string, SettingValue>> &values)
    {
        for (const auto &[key, value] : values)
            setValue(key, value);
    }
    // Makes every change durable; false when that failed.
    virtual bool synchronize() = 0;

    void registerDefaults(const std::map<std::string, SettingValue, std::less<>> &defaults);
    // The stored value, else the registered fallback.
    std::optional<SettingValue> value(std::string_view key) const;

    bool boolForKey(std::string_view key) const; // false when absent
    std::optional<std::string> stringForKey(std::string_view key) const;
    // stringForKey of each key, all from one read (see storedValues).
    std::vector<std::optional<std::string>> stringsForKeys(const std::vector<std::string_view> &keys) const;
    std::optional<Date> dateForKey(std::string_view key) const;
    std::vector<std::int64_t> integerArrayForKey(std::string_view key) const; // empty when absent

    void setBool(std::string_view key, bool value) { setValue(key, value); }
    void setString(std::string_view key, std::string value) { setValue(key, std::move(value)); }
    void setDate(std::string_view key, Date value) { setValue(key, value); }
    void setIntegerArray(std::string_view key, std::vector<std::int64_t> value) { setValue(key, std::move(value)); }

private:
    std::optional<SettingValue> fallback(std::string_view key) const;

    std::map<std::string, SettingValue, std::less<>> defaults_;
};

// The standard store of the application and the named suites it shares with other processes.
class SettingsSystem {
public:
    virtual ~SettingsSystem() = default;
    virtual SettingsStore &standard() = 0;
    // The suite of that name, or null when it cannot be opened.
    virtual SettingsStore *suite(std::string_view name) = 0;
};

} // namespace velmora
