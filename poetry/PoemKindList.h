#pragma once
#include "platform/SettingsStore.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// The list behind the poem kind picker: seventeen rows, one per kind, checked when the kind is in the
// stored list for the upper ("AbovePoemKindsArray") or the lower couplet ("BottomPoemKindsArray").
// Every toggle writes the whole list through and flushes, so leaving the picker needs no save step.
class PoemKindList {
public:
    PoemKindList(SettingsStore &store, bool isAbove);

    // Reads the stored list; an empty one becomes 0 … 16, stored and flushed.
    void load();

    const std::string &key() const { return key_; }
    const std::vector<std::int64_t> &poemKindsArray() const { return kinds_; }

    int rowCount() const;
    const std::string &title(int row) const;
    bool isChecked(int row) const;

    // A checked kind loses its first occurrence (the others keep their order); an unchecked one is
    // appended. Every kind may be unchecked: the empty list is stored like any other. Rows outside
    // 0 … 16 are ignored.
    void toggle(int row);

private:
    SettingsStore &store_;
    std::string key_;
    std::vector<std::int64_t> kinds_;
};

} // namespace velmora
