#pragma once
#include "Date.h"
#include "Plist.h"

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
    KeyedEncoder(KeyedArchiver &archiver, plist_t dict) : archiver_(archiver), dict_(dict) {}
    KeyedArchiver &archiver_;
    plist_t dict_;
};

// Writes the platform's keyed-archive layout ("$archiver", "$version", "$top", "$objects" with UID
// references, "$null" at index 0, class descriptions with "$classname"/"$classes") as a binary
// property list that any property-list reader opens.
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
    uint64_t classUid(std::string_view className, std::vector<std::string> chain);
    uint64_t reserve();
    void place(uint64_t uid, plist_t node);
    plist_t finishRoot();

    plist::Node root_;
    plist_t objects_;
    plist_t topDict_;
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
    KeyedDecoder(std::shared_ptr<const Archive> archive, plist_t dict, std::string className, int depth);
    plist_t field(const char *key) const;
    plist_t resolve(plist_t uidNode) const;
    std::vector<plist_t> arrayItems(const char *key) const;
    KeyedDecoder objectAt(plist_t node, std::string_view expectedClass) const;

    std::shared_ptr<const Archive> archive_;
    plist_t dict_;
    std::string className_;
    int depth_;
};

class KeyedUnarchiver {
public:
    // The decoder of "$top"; throws ArchiveError when the bytes are not a keyed archive.
    static KeyedDecoder open(std::string_view bytes);
};

} // namespace velmora
