#pragma once
#include "app/DataViewController.h"
#include "platform/qt/QtElements.h"

#include <QObject>
#include <QStringList>

namespace velmora {

class QtPictures;

// One city page as its layout sees it: its elements by name ("placeLabel",
// "weatherCell.tempNowLabel", "header.stateLabel", …) and the user's events, passed on as calls on
// the page's controller. Once the pager drops the controller, events are ignored and the elements
// keep their last values until the layout lets go of the page.
class QtPage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cityName READ cityName CONSTANT)
    // The forecast's days by their element names' ordinals ("1st", "2nd", …): the forecast row has a
    // column for each.
    Q_PROPERTY(QStringList forecastDays READ forecastDays CONSTANT)

public:
    QtPage(DataViewController &controller, const QtPictures &pictures, QObject *parent = nullptr);

    QString cityName() const { return cityName_; }
    static QStringList forecastDays();
    Q_INVOKABLE QObject *el(const QString &name) const;

    // User events.
    Q_INVOKABLE void tapPage();          // any tap on the page
    Q_INVOKABLE void tapRow(int row);
    Q_INVOKABLE void tapMenu();
    Q_INVOKABLE void pull(bool pastThreshold);
    Q_INVOKABLE void release();
    Q_INVOKABLE void refresh();          // F5, Ctrl+R

    DataViewController *controller() const { return controller_; }
    void detach() { controller_ = nullptr; }
    bool refreshing() const;
    // When the last fade asked of any element ends (monotonic milliseconds).
    qint64 fadesEndAt() const { return elements_.fadesEndAt(); }

private:
    DataViewController *controller_;
    QString cityName_;
    QtElements elements_;
};

} // namespace velmora
