#pragma once
#include "Color.h"

#include <optional>
#include <string>
#include <utility>

namespace velmora {

// One row of a table as a host draws it.
struct TableRow {
    // What the row is drawn as; a layout picks its look by this alone.
    enum class Kind {
        text,    // a line of text
        loading, // work under way (a search): dimmed, with a spinner
        check,   // a choice, with a check mark while `checked`
        link,    // leads to another screen or an action: a disclosure mark
        toggle,  // shows the switch element `element` at its trailing edge
        info,    // information only, with its `detail`
        button,  // the button element `element`, across the row
    };

    TableRow() = default;
    TableRow(Kind shownAs, std::string shownText) : kind(shownAs), text(std::move(shownText)) {}
    // A row of a list of choices.
    static TableRow choice(std::string text, bool checked)
    {
        TableRow row(Kind::check, std::move(text));
        row.checked = checked;
        return row;
    }

    Kind kind = Kind::text;
    std::string text;
    std::string detail;             // at the trailing edge
    std::optional<Color> textColor; // none: the table's row colour
    bool checked = false;
    bool selectable = true;         // a tap reaches didSelectRow
    std::string element;            // the controller's element the row shows, by name

    bool operator==(const TableRow &) const = default;
};

// The rows of a screen that lists things (cities, search results, settings, choices), and the user's
// edits of them. Every host reads a table through this alone: the window draws it, the terminal
// prints it, tests read it, and a new list screen needs no host of its own.
class TableDataSource {
public:
    virtual int numberOfSections() const { return 1; }
    virtual int numberOfRows(int section) const = 0;
    // A row outside the table is an empty text row.
    virtual TableRow rowAt(int section, int row) const = 0;
    // The colour of the rows' texts and separators.
    virtual Color rowColor() const { return Color::white(); }
    // Whether rows may be deleted and moved now (the table is in editing mode).
    virtual bool isEditing() const { return false; }

    // User events, as the host reports them. A row outside the table, or one that cannot be
    // selected, deleted or moved, changes nothing.
    virtual void didSelectRow(int section, int row) = 0;
    virtual void commitDelete(int section, int row)
    {
        (void)section;
        (void)row;
    }
    virtual void moveRow(int fromSection, int fromRow, int toSection, int toRow)
    {
        (void)fromSection;
        (void)fromRow;
        (void)toSection;
        (void)toRow;
    }
    virtual void didLongPress() {}

protected:
    ~TableDataSource() = default;
};

// One section of choices with check marks (the pickers): the rows follow from four calls.
class CheckListDataSource : public TableDataSource {
public:
    virtual int rowCount() const = 0;
    virtual std::string rowText(int row) const = 0;
    virtual bool hasCheckmark(int row) const = 0;
    virtual void didSelectRow(int row) = 0;

    int numberOfRows(int section) const final { return section == 0 ? rowCount() : 0; }
    TableRow rowAt(int section, int row) const final
    {
        if (section != 0 || row < 0 || row >= rowCount())
            return {};
        return TableRow::choice(rowText(row), hasCheckmark(row));
    }
    void didSelectRow(int section, int row) final
    {
        if (section == 0)
            didSelectRow(row);
    }

protected:
    ~CheckListDataSource() = default;
};

} // namespace velmora
