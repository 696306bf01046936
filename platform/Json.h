#pragma once
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

// A read-only JSON value: a position inside a parsed document whose ownership it shares, so copies
// are cheap and a value stays valid for as long as anyone holds it. Objects keep the document's key
// order (and duplicate keys). Accessors never throw: asking a value for something it is not answers
// "absent" (an empty optional, an empty range), which is how outside data of the wrong type is told
// apart from data that is there.
class JsonValue {
public:
    enum class Type { null, boolean, number, string, array, object };

    // The value of a whole JSON text (any top-level value), or nothing when the bytes are not JSON
    // (including invalid UTF-8 and nesting deeper than the parser's limit).
    static std::optional<JsonValue> parse(std::string_view bytes);

    Type type() const;
    bool isNull() const { return type() == Type::null; }
    bool isObject() const { return type() == Type::object; }
    bool isArray() const { return type() == Type::array; }
    bool isString() const { return type() == Type::string; }

    // Views into the document; valid while this value (or any copy of it) lives.
    std::optional<std::string_view> string() const;
    std::optional<bool> boolean() const;
    std::optional<std::int64_t> integer() const; // only for numbers that are whole and fit
    std::optional<double> number() const;

    // Object member (the first one of that name) or array element; absent on the wrong type.
    std::optional<JsonValue> operator[](std::string_view key) const;
    std::optional<JsonValue> operator[](std::size_t index) const;
    // The string at `key`; absent when missing or not a string.
    std::optional<std::string_view> string(std::string_view key) const;

    // Elements of an array or members of an object; 0 for anything else.
    std::size_t size() const;

    // Array elements in order; empty for anything but an array.
    class ElementRange;
    ElementRange elements() const;
    // Object members in the document's key order; empty for anything but an object.
    class MemberRange;
    MemberRange members() const;

    // The value as compact JSON text (for logs and test messages).
    std::string toJson() const;

private:
    struct Document;
    JsonValue(std::shared_ptr<const Document> document, simdjson::dom::element element)
        : document_(std::move(document)), element_(element)
    {
    }

    std::shared_ptr<const Document> document_;
    simdjson::dom::element element_;
};

class JsonValue::ElementRange {
public:
    class iterator {
    public:
        JsonValue operator*() const { return JsonValue(document_, *it_); }
        iterator &operator++()
        {
            ++it_;
            return *this;
        }
        bool operator!=(const iterator &other) const { return it_ != other.it_; }
        bool operator==(const iterator &other) const { return !(*this != other); }

    private:
        friend class ElementRange;
        iterator(const std::shared_ptr<const Document> &document, simdjson::dom::array::iterator it)
            : document_(document), it_(it)
        {
        }
        const std::shared_ptr<const Document> &document_;
        simdjson::dom::array::iterator it_;
    };
    iterator begin() const { return {document_, valid_ ? array_.begin() : simdjson::dom::array::iterator()}; }
    iterator end() const { return {document_, valid_ ? array_.end() : simdjson::dom::array::iterator()}; }
    bool empty() const { return !(begin() != end()); }

private:
    friend class JsonValue;
    ElementRange() = default;
    ElementRange(std::shared_ptr<const Document> document, simdjson::dom::array array)
        : document_(std::move(document)), array_(array), valid_(true)
    {
    }
    std::shared_ptr<const Document> document_;
    simdjson::dom::array array_;
    bool valid_ = false;
};

class JsonValue::MemberRange {
public:
    struct Member {
        std::string_view key;
        JsonValue value;
    };
    class iterator {
    public:
        Member operator*() const { return {it_.key(), JsonValue(document_, it_.value())}; }
        iterator &operator++()
        {
            ++it_;
            return *this;
        }
        bool operator!=(const iterator &other) const { return it_ != other.it_; }
        bool operator==(const iterator &other) const { return !(*this != other); }

    private:
        friend class MemberRange;
        iterator(const std::shared_ptr<const Document> &document, simdjson::dom::object::iterator it)
            : document_(document), it_(it)
        {
        }
        const std::shared_ptr<const Document> &document_;
        simdjson::dom::object::iterator it_;
    };
    iterator begin() const { return {document_, valid_ ? object_.begin() : simdjson::dom::object::iterator()}; }
    iterator end() const { return {document_, valid_ ? object_.end() : simdjson::dom::object::iterator()}; }
    bool empty() const { return !(begin() != end()); }

private:
    friend class JsonValue;
    MemberRange() = default;
    MemberRange(std::shared_ptr<const Document> document, simdjson::dom::object object)
        : document_(std::move(document)), object_(object), valid_(true)
    {
    }
    std::shared_ptr<const Document> document_;
    simdjson::dom::object object_;
    bool valid_ = false;
};

} // namespace velmora
