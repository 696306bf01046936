#include "Plist.h"

#include <cstdlib>
#include <limits>

namespace velmora::plist {

plist_t newDate(Date date)
{
    // Property-list dates count from 2001-01-01 in whole seconds plus microseconds (0 ≤ usec < 10⁶).
    const long long micros = (date.time_since_epoch() - referenceDateOffset).count();
    long long seconds = micros / 1000000;
    long long rest = micros % 1000000;
    if (rest < 0) {
        rest += 1000000;
        --seconds;
    }
    return plist_new_date(static_cast<int32_t>(seconds), static_cast<int32_t>(rest));
}

Date dateValue(plist_t node)
{
    int32_t seconds = 0;
    int32_t micros = 0;
    plist_get_date_val(node, &seconds, &micros);
    return Date(referenceDateOffset + std::chrono::microseconds(static_cast<long long>(seconds) * 1000000 + micros));
}

std::string toBinary(plist_t node)
{
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::string out(bytes ? bytes : "", bytes ? length : 0);
    plist_to_bin_free(bytes);
    return out;
}

std::string toXml(plist_t node)
{
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &bytes, &length);
    std::string out(bytes ? bytes : "", bytes ? length : 0);
    plist_to_xml_free(bytes);
    return out;
}

Node parse(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    return Node(root);
}

bool isType(plist_t node, plist_type type)
{
    return node && plist_get_node_type(node) == type;
}

std::string stringValue(plist_t node)
{
    // Not plist_get_string_val: it asserts (aborting the program) on a string holding a NUL, which
    // an XML file can spell as a character reference.
    uint64_t length = 0;
    const char *value = plist_get_string_ptr(node, &length);
    return value ? std::string(value, static_cast<std::size_t>(length)) : std::string();
}

} // namespace velmora::plist
