#pragma once
#include "BinaryPlist.h"
#include "Date.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class KeyedEncoder;

// A record that archives itself under fixed keys and a fixed class name.
class KeyedCodable {
public:
    virtual ~KeyedCodable() = default;
    virtual std::string_view archiveClassName() const = 0;
    virtual void encodeWithCoder(KeyedEncoder &coder) const = 0;
};

class KeyedArchiver;

// Writes the fields of one object (or of the archive's top level).
class KeyedEncoder {
public:
    void encodeString(const char *key, const std::string &value);
    void encodeBool(const char *key, bool value);
    void encodeDate(const char *key, Date value);
    void encodeStringArray(const char *key, const std::vector<std::string> &values);
    void encodeObject(const char *key, const KeyedCodable &object);
    void encodeObjectArray(const char *key, const std::vector<const KeyedCodable *> &objects);

private:
    friend class KeyedArchiver;
    using Entries = std::vector<std::pair<bplist::Ref, bplist::Ref>>;
    KeyedEncoder(KeyedArchiver &archiver, Entries &entries) : archiver_(archiver), entries_(entries) {}
    void add(const char *key, bplist::Ref value);
    KeyedArchiver &archiver_;
    Entries &entries_; // the object's keys and values in the order encoded
};

// Writes the platform's keyed-archive layout ("$archiver", "$version", "$top", "$objects" with UID
// references, "$null" at index 0, class descriptions with "$classname"/"$classes") as a binary
// property list that any property-list reader opens. Written directly in the binary format: the time
// grows in step with the number of objects.
class KeyedArchiver {
public:
    KeyedArchiver();
    KeyedEncoder &top() { return top_; }
    // Finishes encoding; the archiver is spent afterwards.
    std::string finishBinary();
    std::string finishXml();

private:
    friend class KeyedEncoder;
    uint64_t addString(const std::string &value);
    uint64_t addObject(const KeyedCodable &object);
    uint64_t addStringArray(const std::vector<std::string> &values);
    uint64_t addObjectArray(const std::vector<const KeyedCodable *> &objects);
    uint64_t addDate(Date value);
    uint64_t classUid(std::string_view className, const std::vector<std::string_view> &chain);
    uint64_t reserve();
    void place(uint64_t uid, bplist::Ref node) { objects_[uid] = node; }
    uint64_t append(bplist::Ref node);
    bplist::Ref dict(const std::vector<std::pair<const char *, bplist::Ref>> &entries);

    bplist::Writer writer_;
    std::vector<bplist::Ref> objects_; // "$objects": index = UID
    KeyedEncoder::Entries topEntries_;
    KeyedEncoder top_;
    std::map<std::string, uint64_t, std::less<>> strings_;
    std::map<std::string, uint64_t, std::less<>> classes_;
};

struct ArchiveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads an object of a keyed archive. Every accessor throws ArchiveError when the key is missing or
// holds another type, unless it takes a fallback.
class KeyedDecoder {
public:
    std::string_view className() const { return className_; }
    bool contains(const char *key) const;

    std::string decodeString(const char *key) const;
    bool decodeBool(const char *key, bool fallback) const;
    Date decodeDate(const char *key) const;
    std::vector<std::string> decodeStringArray(const char *key) const;
    KeyedDecoder decodeObject(const char *key, std::string_view expectedClass) const;
    std::vector<KeyedDecoder> decodeObjectArray(const char *key, std::string_view expectedClass) const;

private:
    friend class KeyedUnarchiver;
    struct Archive;
    KeyedDecoder(std::shared_ptr<const Archive> archive, bplist::Ref dict, std::string className, int depth);
    const bplist::Document &document() const;
    bplist::Ref field(const char *key) const;
    bplist::Ref resolve(bplist::Ref node) const;
    std::vector<bplist::Ref> arrayItems(const char *key) const;
    KeyedDecoder objectAt(bplist::Ref node, std::string_view expectedClass) const;

    std::shared_ptr<const Archive> archive_;
    bplist::Ref dict_;
    std::string className_;
    int depth_;
};

class KeyedUnarchiver {
public:
    // The decoder of "$top"; throws ArchiveError when the bytes are not a keyed archive.
    static KeyedDecoder open(std::string_view bytes);
};

} // namespace velmora
