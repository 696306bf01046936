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

namespace {

// A stored value of another type reads as absent, so the registered fallback answers: "YES" written
// where a boolean belongs does not turn the setting off.
template <typename Read>
auto typed(const std::optional<SettingValue> &stored, const std::optional<SettingValue> &fallback, Read read)
    -> decltype(read(std::declval<const SettingValue &>()))
{
    if (stored)
        if (auto value = read(*stored))
            return value;
    if (fallback)
        return read(*fallback);
    return std::nullopt;
}

std::optional<std::string> asString(const SettingValue &value)
{
    if (auto text = std::get_if<std::string>(&value))
        return *text;
    return std::nullopt;
}

} // namespace

std::optional<SettingValue> SettingsStore::fallback(std::string_view key) const
{
    if (auto it = defaults_.find(key); it != defaults_.end())
        return it->second;
    return std::nullopt;
}

bool SettingsStore::boolForKey(std::string_view key) const
{
    return typed(storedValue(key), fallback(key), [](const SettingValue &v) -> std::optional<bool> {
               if (auto b = std::get_if<bool>(&v))
                   return *b;
               if (auto i = std::get_if<std::int64_t>(&v))
                   return *i != 0;
               return std::nullopt;
           }).value_or(false);
}

std::optional<std::string> SettingsStore::stringForKey(std::string_view key) const
{
    return typed(storedValue(key), fallback(key), asString);
}

std::vector<std::optional<std::string>> SettingsStore::stringsForKeys(const std::vector<std::string_view> &keys) const
{
    const auto stored = storedValues(keys);
    std::vector<std::optional<std::string>> strings;
    for (std::size_t i = 0; i < keys.size(); ++i)
        strings.push_back(typed(i < stored.size() ? stored[i] : std::nullopt, fallback(keys[i]),
                                asString));
    return strings;
}

std::optional<Date> SettingsStore::dateForKey(std::string_view key) const
{
    return typed(storedValue(key), fallback(key), [](const SettingValue &v) -> std::optional<Date> {
        if (auto d = std::get_if<Date>(&v))
            return *d;
        return std::nullopt;
    });
}

std::vector<std::int64_t> SettingsStore::integerArrayForKey(std::string_view key) const
{
    return typed(storedValue(key), fallback(key), [](const SettingValue &v) -> std::optional<std::vector<std::int64_t>> {
               if (auto a = std::get_if<std::vector<std::int64_t>>(&v))
                   return *a;
               return std::nullopt;
           }).value_or(std::vector<std::int64_t>{});
}

} // namespace velmora
