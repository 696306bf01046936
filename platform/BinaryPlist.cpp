#include "BinaryPlist.h"

#include "Utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace velmora::bplist {

namespace {

constexpr std::string_view magic = "bplist00";
constexpr std::size_t trailerSize = 32;
constexpr char32_t replacement = 0xFFFD;

void appendBigEndian(std::string &out, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = width; i-- > 0;)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::size_t widthFor(std::uint64_t value)
{
    return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFF ? 4 : 8;
}

// A marker with its count: in the low nibble, or 0xF followed by an integer object.
void appendMarker(std::string &out, std::uint8_t high, std::uint64_t count)
{
    if (count < 15) {
        out.push_back(static_cast<char>(high << 4 | count));
        return;
    }
    out.push_back(static_cast<char>(high << 4 | 0xF));
    const std::size_t width = widthFor(count);
    out.push_back(static_cast<char>(0x10 | std::countr_zero(width)));
    appendBigEndian(out, count, width);
}

// UTF-8 to UTF-16 code units; a broken sequence becomes U+FFFD, as a standard reader would show it.
std::vector<char16_t> utf16(std::string_view text)
{
    std::vector<char16_t> units;
    units.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = utf8::decode(text, pos).value_or(replacement);
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

} // namespace

// ---- writing ------------------------------------------------------------------------------------

Writer::Writer()
{
    false_ = add({std::string(1, '\x08'), {}});
    true_ = add({std::string(1, '\x09'), {}});
}

Ref Writer::add(Object object)
{
    objects_.push_back(std::move(object));
    return static_cast<Ref>(objects_.size() - 1);
}

Ref Writer::string(std::string_view utf8)
{
    auto [it, inserted] = strings_.try_emplace(std::string(utf8), 0);
    if (!inserted)
        return it->second;
    Object object;
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        appendMarker(object.bytes, 0x5, utf8.size());
        object.bytes.append(utf8);
    } else {
        const auto units = utf16(utf8);
        appendMarker(object.bytes, 0x6, units.size());
        for (char16_t unit : units)
            appendBigEndian(object.bytes, unit, 2);
    }
    it->second = add(std::move(object));
    return it->second;
}

Ref Writer::integer(std::int64_t value)
{
    auto [it, inserted] = integers_.try_emplace(value, 0);
    if (!inserted)
        return it->second;
    Object object;
    // Negative numbers take the full eight bytes (two's complement), as the format requires.
    const std::size_t width = value < 0 ? 8 : widthFor(static_cast<std::uint64_t>(value));
    object.bytes.push_back(static_cast<char>(0x10 | std::countr_zero(width)));
    appendBigEndian(object.bytes, static_cast<std::uint64_t>(value), width);
    it->second = add(std::move(object));
    return it->second;
}

Ref Writer::real(double value)
{
    Object object;
    object.bytes.push_back('\x23');
    appendBigEndian(object.bytes, std::bit_cast<std::uint64_t>(value), 8);
    return add(std::move(object));
}

Ref Writer::boolean(bool value)
{
    return value ? true_ : false_;
}

Ref Writer::uid(std::uint64_t value)
{
    auto [it, inserted] = uids_.try_emplace(value, 0);
    if (!inserted)
        return it->second;
    Object object;
    const std::size_t width = widthFor(value);
    object.bytes.push_back(static_cast<char>(0x80 | (width - 1)));
    appendBigEndian(object.bytes, value, width);
    it->second = add(std::move(object));
    return it->second;
}

Ref Writer::array(const std::vector<Ref> &items)
{
    Object object;
    appendMarker(object.bytes, 0xA, items.size());
    object.refs = items;
    return add(std::move(object));
}

Ref Writer::dict(const std::vector<std::pair<Ref, Ref>> &entries)
{
    Object object;
    appendMarker(object.bytes, 0xD, entries.size());
    object.refs.reserve(entries.size() * 2);
    for (const auto &entry : entries)
        object.refs.push_back(entry.first);
    for (const auto &entry : entries)
        object.refs.push_back(entry.second);
    return add(std::move(object));
}

std::string Writer::finish(Ref top) const
{
    const std::size_t refSize = widthFor(objects_.size());
    std::size_t total = magic.size();
    for (const auto &object : objects_)
        total += object.bytes.size() + object.refs.size() * refSize;

    std::string out;
    out.reserve(total + objects_.size() * 8 + trailerSize);
    out.append(magic);
    std::vector<std::uint64_t> offsets;
    offsets.reserve(objects_.size());
    for (const auto &object : objects_) {
        offsets.push_back(out.size());
        out.append(object.bytes);
        for (Ref ref : object.refs)
            appendBigEndian(out, ref, refSize);
    }
    const std::uint64_t tableOffset = out.size();
    const std::size_t offsetSize = widthFor(tableOffset);
    for (std::uint64_t offset : offsets)
        appendBigEndian(out, offset, offsetSize);
    out.append(6, '\0');
    out.push_back(static_cast<char>(offsetSize));
    out.push_back(static_cast<char>(refSize));
    appendBigEndian(out, objects_.size(), 8);
    appendBigEndian(out, top, 8);
    appendBigEndian(out, tableOffset, 8);
    return out;
}

// ---- reading ------------------------------------------------------------------------------------

namespace {
std::uint64_t readBigEndian(const std::string &bytes, std::size_t offset, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}
} // namespace

std::optional<Document> Document::open(std::string bytes)
{
    if (bytes.size() < magic.size() + trailerSize || bytes.compare(0, 7, magic.substr(0, 7)) != 0)
        return std::nullopt;
    Document document;
    const std::size_t trailer = bytes.size() - trailerSize;
    document.offsetSize_ = static_cast<unsigned char>(bytes[trailer + 6]);
    document.refSize_ = static_cast<unsigned char>(bytes[trailer + 7]);
    document.count_ = readBigEndian(bytes, trailer + 8, 8);
    const std::uint64_t top = readBigEndian(bytes, trailer + 16, 8);
    const std::uint64_t tableOffset = readBigEndian(bytes, trailer + 24, 8);
    if (document.offsetSize_ < 1 || document.offsetSize_ > 8 || document.refSize_ < 1 || document.refSize_ > 8)
        return std::nullopt;
    // Every object takes at least one byte, so there cannot be more of them than bytes.
    if (document.count_ == 0 || document.count_ > trailer || top >= document.count_ || tableOffset < magic.size()
        || tableOffset > trailer || (trailer - tableOffset) / document.offsetSize_ < document.count_)
        return std::nullopt;
    document.tableOffset_ = static_cast<std::size_t>(tableOffset);
    document.top_ = static_cast<Ref>(top);
    document.bytes_ = std::move(bytes);
    return document;
}

Document::Header Document::header(Ref ref) const
{
    Header h;
    if (ref >= count_)
        return h;
    const std::uint64_t offset = readBigEndian(bytes_, tableOffset_ + std::size_t{ref} * offsetSize_, offsetSize_);
    if (offset < magic.size() || offset >= tableOffset_)
        return h;
    const std::size_t end = tableOffset_; // an object never runs into the offset table
    std::size_t at = static_cast<std::size_t>(offset);
    const auto marker = static_cast<std::uint8_t>(bytes_[at++]);
    const std::uint8_t high = marker >> 4;
    const std::uint8_t low = marker & 0xF;
    h.marker = marker;

    std::uint64_t count = low;
    const bool counted = high == 0x4 || high == 0x5 || high == 0x6 || high == 0xA || high == 0xC || high == 0xD;
    if (counted && low == 0xF) {
        if (at >= end)
            return h;
        const auto countMarker = static_cast<std::uint8_t>(bytes_[at++]);
        const std::size_t width = std::size_t{1} << (countMarker & 0xF);
        if ((countMarker >> 4) != 0x1 || width > 8 || end - at < width)
            return h;
        count = readBigEndian(bytes_, at, width);
        at += width;
    }

    std::size_t unit = 0; // bytes per counted element
    Type type = Type::other;
    switch (high) {
    case 0x0:
        type = marker == 0x08 || marker == 0x09 ? Type::boolean : Type::other;
        count = 0;
        break;
    case 0x1:
        if (low > 4)
            return h;
        type = Type::integer;
        count = std::uint64_t{1} << low;
        unit = 1;
        break;
    case 0x2:
        if (low != 2 && low != 3)
            return h;
        type = Type::real;
        count = std::uint64_t{1} << low;
        unit = 1;
        break;
    case 0x3:
        if (marker != 0x33)
            return h;
        type = Type::date;
        count = 8;
        unit = 1;
        break;
    case 0x4:
        unit = 1;
        break;
    case 0x5:
        type = Type::string;
        unit = 1;
        break;
    case 0x6:
        type = Type::string;
        unit = 2;
        break;
    case 0x8:
        type = Type::uid;
        count = std::uint64_t{low} + 1;
        if (count > 8)
            return h;
        unit = 1;
        break;
    case 0xA:
    case 0xC:
        type = high == 0xA ? Type::array : Type::other;
        unit = refSize_;
        break;
    case 0xD:
        type = Type::dict;
        unit = 2 * refSize_;
        break;
    default:
        return h;
    }
    if (unit > 0 && count > (end - at) / unit)
        return h;
    h.type = type;
    h.count = count;
    h.payload = at;
    return h;
}

Type Document::type(Ref ref) const
{
    return header(ref).type;
}

std::optional<Ref> Document::refAt(std::size_t offset) const
{
    const std::uint64_t ref = readBigEndian(bytes_, offset, refSize_);
    if (ref >= count_)
        return std::nullopt;
    return static_cast<Ref>(ref);
}

std::optional<bool> Document::boolean(Ref ref) const
{
    const Header h = header(ref);
    if (h.type != Type::boolean)
        return std::nullopt;
    return h.marker == 0x09;
}

std::optional<std::int64_t> Document::integer(Ref ref) const
{
    const Header h = header(ref);
    if (h.type != Type::integer)
        return std::nullopt;
    // Sixteen-byte integers keep their low eight bytes; eight-byte ones are signed.
    const std::size_t width = std::min<std::size_t>(h.count, 8);
    return static_cast<std::int64_t>(readBigEndian(bytes_, h.payload + (h.count - width), width));
}

std::optional<double> Document::real(Ref ref) const
{
    const Header h = header(ref);
    if (h.type != Type::real)
        return std::nullopt;
    if (h.count == 4)
        return std::bit_cast<float>(static_cast<std::uint32_t>(readBigEndian(bytes_, h.payload, 4)));
    return std::bit_cast<double>(readBigEndian(bytes_, h.payload, 8));
}

std::optional<double> Document::date(Ref ref) const
{
    const Header h = header(ref);
    if (h.type != Type::date)
        return std::nullopt;
    return std::bit_cast<double>(readBigEndian(bytes_, h.payload, 8));
}

std::optional<std::uint64_t> Document::uid(Ref ref) const
{
    const Header h = header(ref);
    if (h.type != Type::uid)
        return std::nullopt;
    return readBigEndian(bytes_, h.payload, static_cast<std::size_t>(h.count));
}

std::optional<std::string> Document::string(Ref ref) const
{
    const Header h = header(ref);
    if (h.type != Type::string)
        return std::nullopt;
    std::string out;
    if ((h.marker >> 4) == 0x5) {
        const std::string_view raw(bytes_.data() + h.payload, static_cast<std::size_t>(h.count));
        out.reserve(raw.size());
        // Strictly ASCII; a stray high byte is read as the Latin-1 character of that number.
        for (char c : raw)
            utf8::append(out, static_cast<unsigned char>(c));
        return out;
    }
    out.reserve(static_cast<std::size_t>(h.count) * 3);
    for (std::size_t i = 0; i < h.count; ++i) {
        char32_t c = static_cast<char32_t>(readBigEndian(bytes_, h.payload + 2 * i, 2));
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < h.count) {
            const auto next = static_cast<char32_t>(readBigEndian(bytes_, h.payload + 2 * (i + 1), 2));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF)
            c = replacement; // half of a pair
        utf8::append(out, c);
    }
    return out;
}

bool Document::stringEquals(Ref ref, std::string_view ascii) const
{
    const Header h = header(ref);
    if (h.type != Type::string || h.count != ascii.size())
        return false;
    if ((h.marker >> 4) == 0x5)
        return std::memcmp(bytes_.data() + h.payload, ascii.data(), ascii.size()) == 0;
    for (std::size_t i = 0; i < ascii.size(); ++i)
        if (readBigEndian(bytes_, h.payload + 2 * i, 2) != static_cast<unsigned char>(ascii[i]))
            return false;
    return true;
}

std::optional<std::vector<Ref>> Document::array(Ref ref) const
{
    const Header h = header(ref);
    if (h.type != Type::array)
        return std::nullopt;
    std::vector<Ref> items;
    items.reserve(static_cast<std::size_t>(h.count));
    for (std::size_t i = 0; i < h.count; ++i) {
        const auto item = refAt(h.payload + i * refSize_);
        if (!item)
            return std::nullopt;
        items.push_back(*item);
    }
    return items;
}

std::size_t Document::arraySize(Ref ref) const
{
    const Header h = header(ref);
    return h.type == Type::array ? static_cast<std::size_t>(h.count) : 0;
}

std::optional<Ref> Document::arrayItem(Ref ref, std::size_t index) const
{
    const Header h = header(ref);
    if (h.type != Type::array || index >= h.count)
        return std::nullopt;
    return refAt(h.payload + index * refSize_);
}

std::optional<std::vector<std::pair<Ref, Ref>>> Document::dictEntries(Ref ref) const
{
    const Header h = header(ref);
    if (h.type != Type::dict)
        return std::nullopt;
    std::vector<std::pair<Ref, Ref>> entries;
    entries.reserve(static_cast<std::size_t>(h.count));
    for (std::size_t i = 0; i < h.count; ++i) {
        const auto key = refAt(h.payload + i * refSize_);
        const auto value = refAt(h.payload + (h.count + i) * refSize_);
        if (!key || !value)
            return std::nullopt;
        entries.emplace_back(*key, *value);
    }
    return entries;
}

std::optional<Ref> Document::dictValue(Ref ref, std::string_view key) const
{
    const Header h = header(ref);
    if (h.type != Type::dict)
        return std::nullopt;
    for (std::size_t i = 0; i < h.count; ++i) {
        const auto keyRef = refAt(h.payload + i * refSize_);
        if (keyRef && stringEquals(*keyRef, key))
            return refAt(h.payload + (h.count + i) * refSize_);
    }
    return std::nullopt;
}

} // namespace velmora::bplist
