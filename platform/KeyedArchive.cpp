#include "KeyedArchive.h"

namespace velmora {

namespace {
constexpr int maxDepth = 32; // archives of ours nest three deep; deeper is hostile or broken

plist_t newUid(uint64_t uid)
{
    return plist_new_uid(uid);
}
} // namespace

// ---- writing ------------------------------------------------------------------------------------

KeyedArchiver::KeyedArchiver()
    : root_(plist_new_dict())
    , objects_(plist_new_array())
    , topDict_(plist_new_dict())
    , top_(*this, topDict_)
{
    plist_array_append_item(objects_, plist_new_string("$null"));
}

uint64_t KeyedArchiver::reserve()
{
    const uint64_t uid = plist_array_get_size(objects_);
    plist_array_append_item(objects_, plist_new_string("$null"));
    return uid;
}

void KeyedArchiver::place(uint64_t uid, plist_t node)
{
    plist_array_set_item(objects_, node, static_cast<uint32_t>(uid));
}

uint64_t KeyedArchiver::addString(const std::string &value)
{
    // Equal strings share one entry, as the platform's archiver does for equal constants.
    if (auto it = strings_.find(value); it != strings_.end())
        return it->second;
    const uint64_t uid = plist_array_get_size(objects_);
    plist_array_append_item(objects_, plist_new_string(value.c_str()));
    strings_.emplace(value, uid);
    return uid;
}

uint64_t KeyedArchiver::classUid(std::string_view className, std::vector<std::string> chain)
{
    if (auto it = classes_.find(className); it != classes_.end())
        return it->second;
    plist_t description = plist_new_dict();
    plist_t classes = plist_new_array();
    for (const auto &name : chain)
        plist_array_append_item(classes, plist_new_string(name.c_str()));
    plist_dict_set_item(description, "$classes", classes);
    plist_dict_set_item(description, "$classname", plist_new_string(std::string(className).c_str()));
    const uint64_t uid = plist_array_get_size(objects_);
    plist_array_append_item(objects_, description);
    classes_.emplace(std::string(className), uid);
    return uid;
}

uint64_t KeyedArchiver::addObject(const KeyedCodable &object)
{
    const uint64_t uid = reserve();
    plist_t dict = plist_new_dict();
    const std::string className(object.archiveClassName());
    const uint64_t classRef = classUid(className, {className, "NSObject"});
    KeyedEncoder encoder(*this, dict);
    object.encodeWithCoder(encoder);
    plist_dict_set_item(dict, "$class", newUid(classRef));
    place(uid, dict);
    return uid;
}

uint64_t KeyedArchiver::addStringArray(const std::vector<std::string> &values)
{
    const uint64_t uid = reserve();
    plist_t refs = plist_new_array();
    for (const auto &value : values)
        plist_array_append_item(refs, newUid(addString(value)));
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "NS.objects", refs);
    plist_dict_set_item(dict, "$class", newUid(classUid("NSArray", {"NSArray", "NSObject"})));
    place(uid, dict);
    return uid;
}

uint64_t KeyedArchiver::addObjectArray(const std::vector<const KeyedCodable *> &objects)
{
    const uint64_t uid = reserve();
    plist_t refs = plist_new_array();
    for (const auto *object : objects)
        plist_array_append_item(refs, newUid(addObject(*object)));
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "NS.objects", refs);
    plist_dict_set_item(dict, "$class", newUid(classUid("NSArray", {"NSArray", "NSObject"})));
    place(uid, dict);
    return uid;
}

uint64_t KeyedArchiver::addDate(Date value)
{
    const uint64_t uid = reserve();
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "NS.time", plist_new_real(secondsSinceReferenceDate(value)));
    plist_dict_set_item(dict, "$class", newUid(classUid("NSDate", {"NSDate", "NSObject"})));
    place(uid, dict);
    return uid;
}

plist_t KeyedArchiver::finishRoot()
{
    plist_dict_set_item(root_.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root_.get(), "$version", plist_new_uint(100000));
    plist_dict_set_item(root_.get(), "$top", topDict_);
    plist_dict_set_item(root_.get(), "$objects", objects_);
    return root_.get();
}

std::string KeyedArchiver::finishBinary()
{
    return plist::toBinary(finishRoot());
}

std::string KeyedArchiver::finishXml()
{
    return plist::toXml(finishRoot());
}

void KeyedEncoder::encodeString(const char *key, const std::string &value)
{
    plist_dict_set_item(dict_, key, newUid(archiver_.addString(value)));
}

void KeyedEncoder::encodeBool(const char *key, bool value)
{
    plist_dict_set_item(dict_, key, plist_new_bool(value ? 1 : 0));
}

void KeyedEncoder::encodeDate(const char *key, Date value)
{
    plist_dict_set_item(dict_, key, newUid(archiver_.addDate(value)));
}

void KeyedEncoder::encodeStringArray(const char *key, const std::vector<std::string> &values)
{
    plist_dict_set_item(dict_, key, newUid(archiver_.addStringArray(values)));
}

void KeyedEncoder::encodeObject(const char *key, const KeyedCodable &object)
{
    plist_dict_set_item(dict_, key, newUid(archiver_.addObject(object)));
}

void KeyedEncoder::encodeObjectArray(const char *key, const std::vector<const KeyedCodable *> &objects)
{
    plist_dict_set_item(dict_, key, newUid(archiver_.addObjectArray(objects)));
}

// ---- reading ------------------------------------------------------------------------------------

struct KeyedDecoder::Archive {
    plist::Node root;
    plist_t objects = nullptr;
};

KeyedDecoder::KeyedDecoder(std::shared_ptr<const Archive> archive, plist_t dict, std::string className, int depth)
    : archive_(std::move(archive))
    , dict_(dict)
    , className_(std::move(className))
    , depth_(depth)
{
}

KeyedDecoder KeyedUnarchiver::open(std::string_view bytes)
{
    auto archive = std::make_shared<KeyedDecoder::Archive>();
    archive->root = plist::parse(bytes);
    plist_t root = archive->root.get();
    if (!plist::isType(root, PLIST_DICT))
        throw ArchiveError("not a property list");
    plist_t objects = plist_dict_get_item(root, "$objects");
    plist_t top = plist_dict_get_item(root, "$top");
    if (!plist::isType(objects, PLIST_ARRAY) || !plist::isType(top, PLIST_DICT))
        throw ArchiveError("not a keyed archive");
    archive->objects = objects;
    return KeyedDecoder(std::move(archive), top, "", 0);
}

bool KeyedDecoder::contains(const char *key) const
{
    return plist_dict_get_item(dict_, key) != nullptr;
}

plist_t KeyedDecoder::field(const char *key) const
{
    plist_t node = plist_dict_get_item(dict_, key);
    if (!node)
        throw ArchiveError(std::string("missing key ") + key);
    return node;
}

plist_t KeyedDecoder::resolve(plist_t node) const
{
    if (!plist::isType(node, PLIST_UID))
        return node; // a value stored inline
    uint64_t uid = 0;
    plist_get_uid_val(node, &uid);
    if (uid == 0 || uid >= plist_array_get_size(archive_->objects))
        throw ArchiveError("bad object reference");
    return plist_array_get_item(archive_->objects, static_cast<uint32_t>(uid));
}

std::string KeyedDecoder::decodeString(const char *key) const
{
    plist_t node = resolve(field(key));
    if (!plist::isType(node, PLIST_STRING))
        throw ArchiveError(std::string("not a string: ") + key);
    return plist::stringValue(node);
}

bool KeyedDecoder::decodeBool(const char *key, bool fallback) const
{
    plist_t node = plist_dict_get_item(dict_, key);
    if (!node)
        return fallback;
    node = resolve(node);
    if (plist::isType(node, PLIST_BOOLEAN)) {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b != 0;
    }
    if (plist::isType(node, PLIST_UINT)) {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return u != 0;
    }
    throw ArchiveError(std::string("not a Boolean: ") + key);
}

Date KeyedDecoder::decodeDate(const char *key) const
{
    plist_t node = resolve(field(key));
    if (plist::isType(node, PLIST_DATE))
        return plist::dateValue(node);
    if (plist::isType(node, PLIST_DICT)) {
        plist_t time = plist_dict_get_item(node, "NS.time");
        if (plist::isType(time, PLIST_REAL)) {
            double seconds = 0;
            plist_get_real_val(time, &seconds);
            // Far outside any plausible date is a broken file, not a date to convert.
            if (seconds > -1e11 && seconds < 1e11)
                return dateFromReferenceSeconds(seconds);
        }
    }
    throw ArchiveError(std::string("not a date: ") + key);
}

std::vector<plist_t> KeyedDecoder::arrayItems(const char *key) const
{
    plist_t node = resolve(field(key));
    plist_t list = node;
    if (plist::isType(node, PLIST_DICT))
        list = plist_dict_get_item(node, "NS.objects");
    if (!plist::isType(list, PLIST_ARRAY))
        throw ArchiveError(std::string("not an array: ") + key);
    std::vector<plist_t> items;
    const uint32_t n = plist_array_get_size(list);
    items.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        items.push_back(resolve(plist_array_get_item(list, i)));
    return items;
}

std::vector<std::string> KeyedDecoder::decodeStringArray(const char *key) const
{
    std::vector<std::string> values;
    for (plist_t item : arrayItems(key)) {
        if (!plist::isType(item, PLIST_STRING))
            throw ArchiveError(std::string("not an array of strings: ") + key);
        values.push_back(plist::stringValue(item));
    }
    return values;
}

KeyedDecoder KeyedDecoder::objectAt(plist_t node, std::string_view expectedClass) const
{
    if (depth_ + 1 > maxDepth)
        throw ArchiveError("objects nested too deep");
    if (!plist::isType(node, PLIST_DICT))
        throw ArchiveError("not an object");
    plist_t description = resolve(plist_dict_get_item(node, "$class"));
    plist_t name = plist::isType(description, PLIST_DICT) ? plist_dict_get_item(description, "$classname") : nullptr;
    if (!plist::isType(name, PLIST_STRING))
        throw ArchiveError("object without a class");
    std::string className = plist::stringValue(name);
    if (className != expectedClass)
        throw ArchiveError("unexpected class " + className);
    return KeyedDecoder(archive_, node, std::move(className), depth_ + 1);
}

KeyedDecoder KeyedDecoder::decodeObject(const char *key, std::string_view expectedClass) const
{
    return objectAt(resolve(field(key)), expectedClass);
}

std::vector<KeyedDecoder> KeyedDecoder::decodeObjectArray(const char *key, std::string_view expectedClass) const
{
    std::vector<KeyedDecoder> objects;
    for (plist_t item : arrayItems(key))
        objects.push_back(objectAt(item, expectedClass));
    return objects;
}

} // namespace velmora
