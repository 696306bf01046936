#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The binary property-list format ("bplist00") written and read directly, for the city list's keyed
// archive: a general tree library built its file in time quadratic in the number of objects (a
// 1,000-city list took a third of a second). Only what archives need: strings, integers, reals,
// Booleans, dates, UIDs, arrays and dictionaries (dictionary keys in the order given).
namespace velmora::bplist {

using Ref = std::uint32_t; // index of an object in the file's object table

// Collects objects bottom-up (children before the collection that holds them) and writes the file.
// Equal strings, integers and UIDs are stored once, as standard writers do.
class Writer {
public:
    Writer();
    Ref string(std::string_view utf8);
    Ref integer(std::int64_t value);
    Ref real(double value);
    Ref boolean(bool value);
    Ref uid(std::uint64_t value);
    Ref array(const std::vector<Ref> &items);
    Ref dict(const std::vector<std::pair<Ref, Ref>> &entries);

    std::string finish(Ref top) const;

private:
    struct Object {
        std::string bytes;     // the encoded object, or for collections the marker and count only
        std::vector<Ref> refs; // collections: item refs, or keys then values
    };
    Ref add(Object object);
    std::vector<Object> objects_;
    std::unordered_map<std::string, Ref> strings_;
    std::unordered_map<std::int64_t, Ref> integers_;
    std::unordered_map<std::uint64_t, Ref> uids_;
    Ref false_ = 0;
    Ref true_ = 0;
};

enum class Type { invalid, boolean, integer, real, date, string, uid, array, dict, other };

// A parsed-on-demand view of a binary property list. Construction checks the trailer and the offset
// table; each object is decoded when asked for, and every offset, length and reference is checked
// against the file, so arbitrary bytes never read outside it. Nothing here recurses.
class Document {
public:
    // Nothing when the bytes are not a binary property list with a sound trailer and offset table.
    static std::optional<Document> open(std::string bytes);

    Ref top() const { return top_; }
    Type type(Ref ref) const;

    std::optional<bool> boolean(Ref ref) const;
    std::optional<std::int64_t> integer(Ref ref) const;
    std::optional<double> real(Ref ref) const;          // reals only
    std::optional<double> date(Ref ref) const;          // seconds since 2001-01-01
    std::optional<std::uint64_t> uid(Ref ref) const;
    std::optional<std::string> string(Ref ref) const;   // as UTF-8 (broken UTF-16 becomes U+FFFD)
    bool stringEquals(Ref ref, std::string_view ascii) const;
    // Items of an array; nothing for anything else or a broken reference.
    std::optional<std::vector<Ref>> array(Ref ref) const;
    std::size_t arraySize(Ref ref) const;
    std::optional<Ref> arrayItem(Ref ref, std::size_t index) const;
    // Keys and values of a dictionary in file order; nothing for anything else or a broken reference.
    std::optional<std::vector<std::pair<Ref, Ref>>> dictEntries(Ref ref) const;
    // The value under an ASCII key of a dictionary (the first one), nothing when absent.
    std::optional<Ref> dictValue(Ref ref, std::string_view key) const;

private:
    struct Header {
        Type type = Type::invalid;
        std::uint8_t marker = 0;
        std::uint64_t count = 0; // length, or collection size
        std::size_t payload = 0; // offset of the bytes after the marker (and its count)
    };
    Document() = default;
    Header header(Ref ref) const;
    std::optional<Ref> refAt(std::size_t offset) const;

    std::string bytes_;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    std::uint64_t count_ = 0;
    std::size_t tableOffset_ = 0;
    Ref top_ = 0;
};

} // namespace velmora::bplist
