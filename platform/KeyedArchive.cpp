#include "KeyedArchive.h"

#include "Plist.h"

namespace velmora {

namespace {
constexpr int maxDepth = 32; // archives of ours nest three deep; deeper is hostile or broken
} // namespace

// ---- writing ------------------------------------------------------------------------------------

KeyedArchiver::KeyedArchiver()
    : top_(*this, topEntries_)
{
    objects_.push_back(writer_.string("$null"));
}

uint64_t KeyedArchiver::append(bplist::Ref node)
{
    objects_.push_back(node);
    return objects_.size() - 1;
}

uint64_t KeyedArchiver::reserve()
{
    return append(objects_.front()); // "$null" until placed
}

bplist::Ref KeyedArchiver::dict(const std::vector<std::pair<const char *, bplist::Ref>> &entries)
{
    KeyedEncoder::Entries refs;
    refs.reserve(entries.size());
    for (const auto &[key, value] : entries)
        refs.emplace_back(writer_.string(key), value);
    return writer_.dict(refs);
}

uint64_t KeyedArchiver::addString(const std::string &value)
{
    // Equal strings share one entry, as the platform's archiver does for equal constants.
    if (auto it = strings_.find(value); it != strings_.end())
        return it->second;
    const uint64_t uid = append(writer_.string(value));
    strings_.emplace(value, uid);
    return uid;
}

uint64_t KeyedArchiver::classUid(std::string_view className, const std::vector<std::string_view> &chain)
{
    if (auto it = classes_.find(className); it != classes_.end())
        return it->second;
    std::vector<bplist::Ref> names;
    for (std::string_view name : chain)
        names.push_back(writer_.string(name));
    const bplist::Ref classes = writer_.array(names);
    const uint64_t uid = append(dict({{"$classes", classes}, {"$classname", writer_.string(className)}}));
    classes_.emplace(std::string(className), uid);
    return uid;
}

uint64_t KeyedArchiver::addObject(const KeyedCodable &object)
{
    const uint64_t uid = reserve();
    const std::string_view className = object.archiveClassName();
    const uint64_t classRef = classUid(className, {className, "NSObject"});
    KeyedEncoder::Entries entries;
    KeyedEncoder encoder(*this, entries);
    object.encodeWithCoder(encoder);
    encoder.add("$class", writer_.uid(classRef));
    place(uid, writer_.dict(entries));
    return uid;
}

uint64_t KeyedArchiver::addStringArray(const std::vector<std::string> &values)
{
    const uint64_t uid = reserve();
    std::vector<bplist::Ref> refs;
    refs.reserve(values.size());
    for (const auto &value : values)
        refs.push_back(writer_.uid(addString(value)));
    const bplist::Ref items = writer_.array(refs);
    place(uid, dict({{"NS.objects", items}, {"$class", writer_.uid(classUid("NSArray", {"NSArray", "NSObject"}))}}));
    return uid;
}

uint64_t KeyedArchiver::addObjectArray(const std::vector<const KeyedCodable *> &objects)
{
    const uint64_t uid = reserve();
    std::vector<bplist::Ref> refs;
    refs.reserve(objects.size());
    for (const auto *object : objects)
        refs.push_back(writer_.uid(addObject(*object)));
    const bplist::Ref items = writer_.array(refs);
    place(uid, dict({{"NS.objects", items}, {"$class", writer_.uid(classUid("NSArray", {"NSArray", "NSObject"}))}}));
    return uid;
}

uint64_t KeyedArchiver::addDate(Date value)
{
    const uint64_t uid = reserve();
    const bplist::Ref time = writer_.real(secondsSinceReferenceDate(value));
    place(uid, dict({{"NS.time", time}, {"$class", writer_.uid(classUid("NSDate", {"NSDate", "NSObject"}))}}));
    return uid;
}

std::string KeyedArchiver::finishBinary()
{
    const bplist::Ref archiver = writer_.string("NSKeyedArchiver");
    const bplist::Ref version = writer_.integer(100000);
    const bplist::Ref top = writer_.dict(topEntries_);
    const bplist::Ref objects = writer_.array(objects_);
    return writer_.finish(dict({{"$archiver", archiver}, {"$version", version}, {"$top", top}, {"$objects", objects}}));
}

std::string KeyedArchiver::finishXml()
{
    const std::string binary = finishBinary();
    return plist::toXml(plist::parse(binary).get());
}

void KeyedEncoder::add(const char *key, bplist::Ref value)
{
    entries_.emplace_back(archiver_.writer_.string(key), value);
}

void KeyedEncoder::encodeString(const char *key, const std::string &value)
{
    add(key, archiver_.writer_.uid(archiver_.addString(value)));
}

void KeyedEncoder::encodeBool(const char *key, bool value)
{
    add(key, archiver_.writer_.boolean(value));
}

void KeyedEncoder::encodeDate(const char *key, Date value)
{
    add(key, archiver_.writer_.uid(archiver_.addDate(value)));
}

void KeyedEncoder::encodeStringArray(const char *key, const std::vector<std::string> &values)
{
    add(key, archiver_.writer_.uid(archiver_.addStringArray(values)));
}

void KeyedEncoder::encodeObject(const char *key, const KeyedCodable &object)
{
    add(key, archiver_.writer_.uid(archiver_.addObject(object)));
}

void KeyedEncoder::encodeObjectArray(const char *key, const std::vector<const KeyedCodable *> &objects)
{
    add(key, archiver_.writer_.uid(archiver_.addObjectArray(objects)));
}

// ---- reading ------------------------------------------------------------------------------------

struct KeyedDecoder::Archive {
    bplist::Document document;
    bplist::Ref objects = 0;
};

KeyedDecoder::KeyedDecoder(std::shared_ptr<const Archive> archive, bplist::Ref dict, std::string className, int depth)
    : archive_(std::move(archive))
    , dict_(dict)
    , className_(std::move(className))
    , depth_(depth)
{
}

const bplist::Document &KeyedDecoder::document() const
{
    return archive_->document;
}

KeyedDecoder KeyedUnarchiver::open(std::string_view bytes)
{
    std::string binary;
    if (bytes.starts_with("bplist")) {
        binary = std::string(bytes);
    } else {
        // Another form of property list (XML): the general library reads it, ours reads the result.
        const auto node = plist::parse(bytes);
        if (!node)
            throw ArchiveError("not a property list");
        binary = plist::toBinary(node.get());
    }
    auto document = bplist::Document::open(std::move(binary));
    if (!document)
        throw ArchiveError("not a property list");
    const bplist::Ref root = document->top();
    if (document->type(root) != bplist::Type::dict)
        throw ArchiveError("not a property list");
    const auto objects = document->dictValue(root, "$objects");
    const auto top = document->dictValue(root, "$top");
    if (!objects || !top || document->type(*objects) != bplist::Type::array
        || document->type(*top) != bplist::Type::dict)
        throw ArchiveError("not a keyed archive");
    auto archive = std::make_shared<KeyedDecoder::Archive>(KeyedDecoder::Archive{std::move(*document), *objects});
    return KeyedDecoder(std::move(archive), *top, "", 0);
}

bool KeyedDecoder::contains(const char *key) const
{
    return document().dictValue(dict_, key).has_value();
}

bplist::Ref KeyedDecoder::field(const char *key) const
{
    const auto node = document().dictValue(dict_, key);
    if (!node)
        throw ArchiveError(std::string("missing key ") + key);
    return *node;
}

bplist::Ref KeyedDecoder::resolve(bplist::Ref node) const
{
    auto uid = document().uid(node);
    // XML has no UID type: there a reference is a dictionary {"CF$UID": n}.
    if (!uid && document().type(node) == bplist::Type::dict)
        if (const auto inner = document().dictValue(node, "CF$UID"))
            if (const auto n = document().integer(*inner); n && *n >= 0)
                uid = static_cast<std::uint64_t>(*n);
    if (!uid)
        return node; // a value stored inline
    if (*uid == 0 || *uid >= document().arraySize(archive_->objects))
        throw ArchiveError("bad object reference");
    const auto item = document().arrayItem(archive_->objects, static_cast<std::size_t>(*uid));
    if (!item)
        throw ArchiveError("bad object reference");
    return *item;
}

std::string KeyedDecoder::decodeString(const char *key) const
{
    auto value = document().string(resolve(field(key)));
    if (!value)
        throw ArchiveError(std::string("not a string: ") + key);
    return std::move(*value);
}

bool KeyedDecoder::decodeBool(const char *key, bool fallback) const
{
    const auto found = document().dictValue(dict_, key);
    if (!found)
        return fallback;
    const bplist::Ref node = resolve(*found);
    if (const auto b = document().boolean(node))
        return *b;
    if (const auto i = document().integer(node))
        return *i != 0;
    throw ArchiveError(std::string("not a Boolean: ") + key);
}

Date KeyedDecoder::decodeDate(const char *key) const
{
    const bplist::Ref node = resolve(field(key));
    std::optional<double> seconds = document().date(node);
    if (!seconds && document().type(node) == bplist::Type::dict)
        if (const auto time = document().dictValue(node, "NS.time"))
            seconds = document().real(*time);
    // Far outside any plausible date (or not a number) is a broken file, not a date to convert.
    if (seconds && *seconds > -1e11 && *seconds < 1e11)
        return dateFromReferenceSeconds(*seconds);
    throw ArchiveError(std::string("not a date: ") + key);
}

std::vector<bplist::Ref> KeyedDecoder::arrayItems(const char *key) const
{
    bplist::Ref list = resolve(field(key));
    if (document().type(list) == bplist::Type::dict) {
        const auto inner = document().dictValue(list, "NS.objects");
        if (!inner)
            throw ArchiveError(std::string("not an array: ") + key);
        list = *inner;
    }
    auto items = document().array(list);
    if (!items)
        throw ArchiveError(std::string("not an array: ") + key);
    for (auto &item : *items)
        item = resolve(item);
    return std::move(*items);
}

std::vector<std::string> KeyedDecoder::decodeStringArray(const char *key) const
{
    std::vector<std::string> values;
    for (bplist::Ref item : arrayItems(key)) {
        auto value = document().string(item);
        if (!value)
            throw ArchiveError(std::string("not an array of strings: ") + key);
        values.push_back(std::move(*value));
    }
    return values;
}

KeyedDecoder KeyedDecoder::objectAt(bplist::Ref node, std::string_view expectedClass) const
{
    if (depth_ + 1 > maxDepth)
        throw ArchiveError("objects nested too deep");
    if (document().type(node) != bplist::Type::dict)
        throw ArchiveError("not an object");
    const auto classRef = document().dictValue(node, "$class");
    if (!classRef)
        throw ArchiveError("object without a class");
    const bplist::Ref description = resolve(*classRef);
    const auto name = document().type(description) == bplist::Type::dict
        ? document().dictValue(description, "$classname")
        : std::nullopt;
    auto className = name ? document().string(*name) : std::nullopt;
    if (!className)
        throw ArchiveError("object without a class");
    if (*className != expectedClass)
        throw ArchiveError("unexpected class " + *className);
    return KeyedDecoder(archive_, node, std::move(*className), depth_ + 1);
}

KeyedDecoder KeyedDecoder::decodeObject(const char *key, std::string_view expectedClass) const
{
    return objectAt(resolve(field(key)), expectedClass);
}

std::vector<KeyedDecoder> KeyedDecoder::decodeObjectArray(const char *key, std::string_view expectedClass) const
{
    std::vector<KeyedDecoder> objects;
    for (bplist::Ref item : arrayItems(key))
        objects.push_back(objectAt(item, expectedClass));
    return objects;
}

} // namespace velmora
