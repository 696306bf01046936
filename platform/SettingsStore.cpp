#include "SettingsStore.h"

namespace velmora {

void SettingsStore::registerDefaults(const std::map<std::string, SettingValue, std::less<>> &defaults)
{
    for (const auto &[key, value] : defaults)
        defaults_.insert_or_assign(key, value);
}

std::optional<SettingValue> SettingsStore::value(std::string_view key) const
{
    if (auto stored = storedValue(key))
        return stored;
    if (auto it = defaults_.find(key); it != defaults_.end())
        return it->second;
    return std::nullopt;
}

bool SettingsStore::boolForKey(std::string_view key) const
{
    const auto v = value(key);
    if (!v)
        return false;
    if (auto b = std::get_if<bool>(&*v))
        return *b;
    if (auto i = std::get_if<std::int64_t>(&*v))
        return *i != 0;
    return false;
}

std::optional<std::string> SettingsStore::stringForKey(std::string_view key) const
{
    const auto v = value(key);
    if (v)
        if (auto s = std::get_if<std::string>(&*v))
            return *s;
    return std::nullopt;
}

std::optional<Date> SettingsStore::dateForKey(std::string_view key) const
{
    const auto v = value(key);
    if (v)
        if (auto d = std::get_if<Date>(&*v))
            return *d;
    return std::nullopt;
}

std::vector<std::int64_t> SettingsStore::integerArrayForKey(std::string_view key) const
{
    const auto v = value(key);
    if (v)
        if (auto a = std::get_if<std::vector<std::int64_t>>(&*v))
            return *a;
    return {};
}

} // namespace velmora
