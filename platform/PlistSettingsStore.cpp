#include "PlistSettingsStore.h"

#include "BinaryPlist.h"
#include "Files.h"
#include "Log.h"
#include "Plist.h"
#include "SetAside.h"


namespace velmora {

namespace {

plist_t toNode(const SettingValue &value)
{
    struct Visitor {
        plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
        plist_t operator()(std::int64_t i) const { return plist_new_uint(static_cast<uint64_t>(i)); }
        plist_t operator()(double d) const { return plist_new_real(d); }
        plist_t operator()(const std::string &s) const { return plist_new_string(s.c_str()); }
        plist_t operator()(Date d) const { return plist::newDate(d); }
        plist_t operator()(const std::vector<std::int64_t> &a) const
        {
            plist_t array = plist_new_array();
            for (auto i : a)
                plist_array_append_item(array, plist_new_uint(static_cast<uint64_t>(i)));
            return array;
        }
        plist_t operator()(const std::vector<std::string> &a) const
        {
            plist_t array = plist_new_array();
            for (const auto &s : a)
                plist_array_append_item(array, plist_new_string(s.c_str()));
            return array;
        }
    };
    return std::visit(Visitor{}, value);
}

std::optional<SettingValue> fromNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return SettingValue(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return SettingValue(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return SettingValue(d);
    }
    case PLIST_STRING:
        return SettingValue(plist::stringValue(node));
    case PLIST_DATE:
        return SettingValue(plist::dateValue(node));
    case PLIST_ARRAY: {
        const uint32_t n = plist_array_get_size(node);
        if (n > 0 && plist::isType(plist_array_get_item(node, 0), PLIST_STRING)) {
            std::vector<std::string> strings;
            for (uint32_t i = 0; i < n; ++i) {
                plist_t item = plist_array_get_item(node, i);
                if (!plist::isType(item, PLIST_STRING))
                    return std::nullopt;
                strings.push_back(plist::stringValue(item));
            }
            return SettingValue(std::move(strings));
        }
        std::vector<std::int64_t> integers;
        for (uint32_t i = 0; i < n; ++i) {
            plist_t item = plist_array_get_item(node, i);
            if (!plist::isType(item, PLIST_UINT))
                return std::nullopt;
            uint64_t u = 0;
            plist_get_uint_val(item, &u);
            integers.push_back(static_cast<std::int64_t>(u));
        }
        return SettingValue(std::move(integers));
    }
    default:
        return std::nullopt; // kinds we never write are ignored
    }
}

// A binary settings file, read by our own reader: the general library aborts the process on a string
// holding a NUL byte, which only a damaged or hostile file has. The same kinds as fromNode.
std::optional<SettingValue> fromBinary(const bplist::Document &document, bplist::Ref ref)
{
    switch (document.type(ref)) {
    case bplist::Type::boolean:
        return SettingValue(*document.boolean(ref));
    case bplist::Type::integer:
        return SettingValue(*document.integer(ref));
    case bplist::Type::real:
        return SettingValue(*document.real(ref));
    case bplist::Type::string:
        return SettingValue(*document.string(ref));
    case bplist::Type::date: {
        const double seconds = *document.date(ref);
        if (!(seconds > -1e11 && seconds < 1e11))
            return std::nullopt;
        return SettingValue(dateFromReferenceSeconds(seconds));
    }
    case bplist::Type::array: {
        const auto items = document.array(ref);
        if (!items)
            return std::nullopt;
        if (!items->empty() && document.type(items->front()) == bplist::Type::string) {
            std::vector<std::string> strings;
            for (bplist::Ref item : *items) {
                auto text = document.string(item);
                if (!text)
                    return std::nullopt;
                strings.push_back(std::move(*text));
            }
            return SettingValue(std::move(strings));
        }
        std::vector<std::int64_t> integers;
        for (bplist::Ref item : *items) {
            const auto number = document.integer(item);
            if (!number)
                return std::nullopt;
            integers.push_back(*number);
        }
        return SettingValue(std::move(integers));
    }
    default:
        return std::nullopt;
    }
}

} // namespace

PlistSettingsStore::PlistSettingsStore(std::filesystem::path file)
    : file_(std::move(file))
{
    signature_.size = -2; // never equal to a real file's: the first read loads
}

std::optional<std::map<std::string, SettingValue, std::less<>>> PlistSettingsStore::readDisk(std::string &reason) const
{
    std::map<std::string, SettingValue, std::less<>> values;
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(file_, ec);
    if (status.type() == std::filesystem::file_type::not_found)
        return values; // never saved yet: the normal first state
    auto bytes = readWholeFile(file_, &reason);
    if (!bytes)
        return std::nullopt;
    const std::string_view text(bytes->data(), bytes->size());
    if (text.starts_with("bplist")) {
        const auto document = bplist::Document::open(std::string(text));
        const auto entries = document ? document->dictEntries(document->top()) : std::nullopt;
        if (!entries) {
            reason = "not a property list of settings";
            return std::nullopt;
        }
        for (const auto &[keyRef, valueRef] : *entries) {
            auto key = document->string(keyRef);
            // A key holding a NUL byte is no key of ours, and the file is written with C-string keys:
            // kept, "DisplayCityID\0x" would be written as "DisplayCityID" over the real one.
            if (!key || key->find('\0') != std::string::npos)
                continue;
            if (auto v = fromBinary(*document, valueRef))
                values.insert_or_assign(std::move(*key), std::move(*v));
        }
        return values;
    }
    auto root = plist::parse(std::string_view(bytes->data(), bytes->size()));
    if (!root || !plist::isType(root.get(), PLIST_DICT)) {
        reason = "not a property list of settings";
        return std::nullopt;
    }
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root.get(), &it);
    for (;;) {
        char *key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(root.get(), it, &key, &item);
        if (!key)
            break;
        if (auto v = fromNode(item))
            values.insert_or_assign(key, std::move(*v));
        std::free(key);
    }
    std::free(it);
    return values;
}

void PlistSettingsStore::setAside(const std::string &reason, const FileSignature &damaged, bool lockHeld) const
{
    std::error_code ec;
    const auto type = std::filesystem::status(file_, ec).type();
    if (type != std::filesystem::file_type::regular) {
        // A folder or the like: nothing can be written over it anyway, and it is no damaged copy of
        // the settings to keep. Saves fail (and say so) until it is gone.
        const std::string line = "the settings file " + file_.string() + " is not a file (" + reason
            + "): it is left as it is and settings cannot be saved";
        if (line != problem_)
            logLine(line);
        problem_ = line;
        notAFile_ = true;
        return;
    }
    // Under the writers' lock, and only the version found damaged: a good file another process has
    // just put in its place is not moved.
    std::optional<FileLock> lock;
    if (!lockHeld)
        lock.emplace(file_);
    if (!(fileSignature(file_) == damaged))
        return;
    std::string error;
    const auto aside = moveAside(file_, std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()), &error);
    if (!aside) {
        protectFile_ = true;
        problem_ = "cannot read the settings file " + file_.string() + " (" + reason + ") nor move it aside (" + error
            + "); it will not be overwritten and settings are not saved";
    } else {
        problem_ = "cannot read the settings file " + file_.string() + " (" + reason + "); moved it to " + aside->string()
            + " and started with default settings";
    }
    logLine(problem_);
}

void PlistSettingsStore::reloadIfChanged(bool lockHeld) const
{
    FileSignature now = fileSignature(file_);
    if (now == signature_)
        return;
    std::string reason;
    auto disk = readDisk(reason);
    if (!disk) {
        setAside(reason.empty() ? "unreadable" : reason, now, lockHeld);
        now = fileSignature(file_);
        disk = readDisk(reason);
        if (!disk) // still there (kept, or damaged again): nothing of it is used
            disk.emplace();
    }
    else if (notAFile_) {
        notAFile_ = false;
        problem_.clear();
    }
    values_ = std::move(*disk);
    for (const auto &[key, change] : pending_) {
        if (change)
            values_.insert_or_assign(key, *change);
        else if (auto it = values_.find(key); it != values_.end())
            values_.erase(it);
    }
    signature_ = now;
}

std::optional<SettingValue> PlistSettingsStore::storedValue(std::string_view key) const
{
    reloadIfChanged();
    if (auto it = values_.find(key); it != values_.end())
        return it->second;
    return std::nullopt;
}

std::vector<std::optional<SettingValue>> PlistSettingsStore::storedValues(const std::vector<std::string_view> &keys) const
{
    reloadIfChanged(); // once: every value from the same version of the file
    std::vector<std::optional<SettingValue>> values;
    for (const std::string_view key : keys) {
        const auto it = values_.find(key);
        values.push_back(it == values_.end() ? std::nullopt : std::optional<SettingValue>(it->second));
    }
    return values;
}

bool PlistSettingsStore::stage(std::string_view key, SettingValue value)
{
    // The file keeps dates to the second; keep the same here so a re-read changes nothing.
    if (auto *date = std::get_if<Date>(&value))
        *date = std::chrono::floor<std::chrono::seconds>(*date);
    // Writing what the file already holds would only cost a locked rewrite and a flush.
    if (!pending_.contains(key) && storedValue(key) == value)
        return false;
    pending_.insert_or_assign(std::string(key), std::move(value));
    return true;
}

void PlistSettingsStore::setValue(std::string_view key, SettingValue value)
{
    if (stage(key, std::move(value)))
        flush();
}

void PlistSettingsStore::setValues(const std::vector<std::pair<std::string, SettingValue>> &values)
{
    bool changed = false;
    for (const auto &[key, value] : values)
        changed = stage(key, value) || changed;
    if (changed)
        flush(); // one locked rewrite for all of them
}

void PlistSettingsStore::removeValue(std::string_view key)
{
    if (!pending_.contains(key) && !storedValue(key))
        return;
    pending_.insert_or_assign(std::string(key), std::nullopt);
    flush();
}

bool PlistSettingsStore::synchronize()
{
    return pending_.empty() || flush();
}

bool PlistSettingsStore::flush()
{
    FileLock lock(file_);
    // Every writer holds this lock, so a temporary file seen now was left by one that died.
    removeStaleTemporaryFiles(file_, std::chrono::seconds(0));
    // Start from what is on disk now, so keys another process wrote since our last read survive.
    signature_.size = -2;
    reloadIfChanged(true);
    if (protectFile_) {
        logLine("cannot save settings to " + file_.string() + ": " + problem_);
        return false;
    }

    plist::Node root(plist_new_dict());
    for (const auto &[key, value] : values_)
        plist_dict_set_item(root.get(), key.c_str(), toNode(value));
    if (auto error = writeFileAtomically(file_, plist::toXml(root.get()))) {
        logLine("cannot save settings to " + file_.string() + ": " + *error);
        return false;
    }
    pending_.clear();
    signature_ = fileSignature(file_);
    return true;
}

PlistSettingsSystem::PlistSettingsSystem(std::filesystem::path configRoot, std::string standardName)
    : root_(std::move(configRoot))
    , standard_(root_ / (standardName + ".plist"))
{
}

SettingsStore *PlistSettingsSystem::suite(std::string_view name)
{
    // A suite name becomes a file name: refuse anything that could leave the folder.
    if (name.empty() || name.front() == '.' || name.find('/') != std::string_view::npos
        || name.find('\0') != std::string_view::npos)
        return nullptr;
    auto it = suites_.find(name);
    if (it == suites_.end())
        it = suites_.emplace(std::string(name), std::make_unique<PlistSettingsStore>(suiteFile(name))).first;
    return it->second.get();
}

std::vector<std::string> PlistSettingsSystem::problems() const
{
    std::vector<std::string> lines;
    if (!standard_.problem().empty())
        lines.push_back(standard_.problem());
    for (const auto &[name, store] : suites_)
        if (!store->problem().empty())
            lines.push_back(store->problem());
    return lines;
}

} // namespace velmora
