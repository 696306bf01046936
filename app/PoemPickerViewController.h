#pragma once
#include "platform/Platform.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "poetry/PoemKindList.h"

#include <optional>
#include <string>

namespace velmora {

// Edits the poem kinds allowed for the upper or the lower couplet: seventeen rows, a check mark on
// each kind in the list, a tap toggles the kind and stores the list at once.
class PoemPickerViewController : public ViewController, public CheckListDataSource {
public:
    // `isAbove`: the upper couplet's kinds, else the lower one's.
    PoemPickerViewController(const Platform &platform, bool isAbove);

    const bool isAbove;
    TableView tableView;

    static constexpr std::string_view cellIdentifier = "PoemKindCell";

    // Reads the list under its key; an empty list becomes all seventeen kinds, stored.
    void viewDidLoad() override;
    Elements elements() override;
    TableDataSource *tableDataSource() override { return this; }

    // The key being edited ("" before loading).
    std::string key() const;
    std::vector<std::int64_t> poemKindsArray() const;

    int rowCount() const override;
    std::string rowText(int row) const override;
    bool hasCheckmark(int row) const override;
    using CheckListDataSource::didSelectRow;
    void didSelectRow(int row) override;

private:
    SettingsStore &userDefaults_;
    std::optional<PoemKindList> list_;
    Token selection_;
};

} // namespace velmora
