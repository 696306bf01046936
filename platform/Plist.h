#pragma once
#include "Date.h"

#include <plist/plist.h>

#include <memory>
#include <string>
#include <string_view>

namespace velmora::plist {

// Owns a libplist node tree.
struct NodeDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

plist_t newDate(Date date);
Date dateValue(plist_t node);

std::string toBinary(plist_t node);
std::string toXml(plist_t node);
// Binary or XML, told apart by the content; null when unreadable.
Node parse(std::string_view bytes);

bool isType(plist_t node, plist_type type);
std::string stringValue(plist_t node);

} // namespace velmora::plist
