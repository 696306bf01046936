#pragma once
#include "View.h"

namespace velmora {

// What the controllers need of a table: a host re-reads the rows on reload and reports the user's
// row taps, deletions and moves back as events the controller commits.
class TableView : public View {
public:
    const char *kind() const override { return "table"; }

    void reloadData() { reloaded.emit(); }
    Signal<> reloaded;

    bool editing() const { return editing_; }
    void setEditing(bool editing) { assign(editing_, editing); }

    bool showsVerticalScrollIndicator() const { return scrollIndicator_; }
    void setShowsVerticalScrollIndicator(bool shows) { assign(scrollIndicator_, shows); }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { assign(rowHeight_, height); }

    // User events (hosts and tests call these).
    void selectRow(int row) { rowSelected.emit(row); }
    void deleteRow(int row) { rowDeleted.emit(row); }
    void moveRow(int from, int to) { rowMoved.emit(from, to); }
    void longPress() { longPressed.emit(); }

    Signal<int> rowSelected;
    Signal<int> rowDeleted;
    Signal<int, int> rowMoved;
    Signal<> longPressed;

    // Deselecting after a tap is the controller's decision; hosts draw it.
    void deselectRow(int row) { deselected.emit(row); }
    Signal<int> deselected;

private:
    bool editing_ = false;
    bool scrollIndicator_ = true;
    double rowHeight_ = 0;
};

} // namespace velmora
