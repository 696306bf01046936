#include "PoemPickerViewController.h"

namespace velmora {

PoemPickerViewController::PoemPickerViewController(const Platform &platform, bool above)
    : isAbove(above), userDefaults_(platform.settings.standard())
{
}

void PoemPickerViewController::viewDidLoad()
{
    list_.emplace(userDefaults_, isAbove);
    list_->load();
    selection_ = tableView.rowSelected.connect([this](int row) { didSelectRow(row); });
}

ViewController::Elements PoemPickerViewController::elements()
{
    return {{"tableView", &tableView}};
}

std::string PoemPickerViewController::key() const
{
    return list_ ? list_->key() : std::string();
}

std::vector<std::int64_t> PoemPickerViewController::poemKindsArray() const
{
    return list_ ? list_->poemKindsArray() : std::vector<std::int64_t>{};
}

int PoemPickerViewController::rowCount() const
{
    return list_ ? list_->rowCount() : 0;
}

std::string PoemPickerViewController::rowText(int row) const
{
    return list_ ? list_->title(row) : std::string();
}

bool PoemPickerViewController::hasCheckmark(int row) const
{
    return list_ && list_->isChecked(row);
}

void PoemPickerViewController::didSelectRow(int row)
{
    if (!list_ || row < 0 || row >= rowCount())
        return;
    tableView.deselectRow(row);
    list_->toggle(row);
    tableView.reloadData();
}

} // namespace velmora
