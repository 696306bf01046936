#pragma once
#include "platform/ui/Host.h"

#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>

namespace velmora {

// The window as the controllers see it. Alerts queue up and show one at a time in the window's
// dialog; a page counts as the topmost view only while it is the page on screen and no alert covers
// it, so returning to the window while an error dialog is open does not pile up a second one.
class QtHost final : public QObject, public Host {
    Q_OBJECT
    Q_PROPERTY(bool alertShown READ alertShown NOTIFY alertChanged)
    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY alertChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertChanged)
    Q_PROPERTY(QStringList alertButtons READ alertButtons NOTIFY alertChanged)

public:
    // `isShownPage` tells whether a controller is the page on screen (the pager knows).
    using ShownPage = std::function<bool(const ViewController &)>;
    QtHost(Size screenSize, ShownPage isShownPage, QObject *parent = nullptr);

    void setShownPage(ShownPage isShownPage) { isShownPage_ = std::move(isShownPage); }
    // Opens the screen a page's transition leads to; false when there is none.
    using SegueHandler = std::function<bool(ViewController &from, const std::string &identifier)>;
    void setSegueHandler(SegueHandler handler) { segueHandler_ = std::move(handler); }

    void present(const Alert &alert) override;
    void performSegue(ViewController &from, const std::string &identifier) override;
    bool isTopViewInWindow(const ViewController &controller) const override;
    void dismiss(bool animated) override;
    Size screenSize() const override { return screenSize_; }
    // The window was resized: what is laid out from now on uses the new size.
    void setScreenSize(Size size) { screenSize_ = size; }

    bool alertShown() const { return !alerts_.empty(); }
    QString alertTitle() const;
    QString alertMessage() const;
    QStringList alertButtons() const;
    // The user pressed button `index` of the alert on screen: it closes, then the button's handler runs.
    Q_INVOKABLE void alertButtonTapped(int index);

Q_SIGNALS:
    void alertChanged();
    // A transition no screen answered.
    void segueRequested(QString identifier);
    void dismissRequested(bool animated);

private:
    Size screenSize_;
    ShownPage isShownPage_;
    SegueHandler segueHandler_;
    std::deque<Alert> alerts_;
};

} // namespace velmora
