#include "QtPage.h"

namespace velmora {

QtPage::QtPage(DataViewController &controller, const QtPictures &pictures, QObject *parent)
    : QObject(parent), controller_(&controller), cityName_(QString::fromStdString(controller.city->cityName)),
      elements_(controller.elements(), pictures, this, "page")
{
}

QStringList QtPage::forecastDays()
{
    QStringList days;
    for (std::size_t i = 1; i <= forecastLength; ++i)
        days.append(QString::fromStdString(DetailCell::ordinal(i)));
    return days;
}

QObject *QtPage::el(const QString &name) const
{
    return elements_.wrapper(name);
}

void QtPage::tapPage()
{
    if (controller_)
        controller_->dismissDialog();
}

void QtPage::tapRow(int row)
{
    if (controller_ && row >= 0 && row < controller_->numberOfRows())
        controller_->tableView.selectRow(row);
}

void QtPage::tapMenu()
{
    if (controller_)
        controller_->menuButton.tap();
}

void QtPage::pull(bool pastThreshold)
{
    if (controller_)
        controller_->header.pull(pastThreshold);
}

void QtPage::release()
{
    if (controller_)
        controller_->header.release();
}

void QtPage::refresh()
{
    if (controller_)
        controller_->header.beginRefreshing();
}

bool QtPage::refreshing() const
{
    return controller_ && controller_->header.isRefreshing();
}

} // namespace velmora
