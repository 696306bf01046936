#pragma once
#include "QtPage.h"

#include "app/RootViewController.h"

#include <QObject>

#include <map>

namespace velmora {

class QtPictures;

// The page container as the window sees it: the page on screen, the page being turned to (with its
// side), and the turns and jumps the user asks for, passed on to the root controller. A page the
// controller drops is cut off at once and its wrapper deleted a little later, after the layout has
// let go of it.
class QtPager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *current READ current NOTIFY pagesChanged)
    Q_PROPERTY(QObject *pending READ pending NOTIFY pagesChanged)
    Q_PROPERTY(bool pendingForward READ pendingForward NOTIFY pagesChanged)
    Q_PROPERTY(int count READ count NOTIFY pagesChanged)

public:
    QtPager(RootViewController &root, const QtPictures &pictures, QObject *parent = nullptr);

    QtPage *current() const { return wrapperOf(root_.currentPage()); }
    QtPage *pending() const { return wrapperOf(root_.pendingPage()); }
    bool pendingForward() const { return pendingForward_; }
    int count() const;

    // The user starts dragging towards the next (forward) or previous page; false when there is none.
    Q_INVOKABLE bool beginTurn(bool forward);
    // The drag's animation ended on the new page (completed) or back on the old one.
    Q_INVOKABLE void endTurn(bool completed);
    Q_INVOKABLE void goToPage(int index);
    Q_INVOKABLE void goToLastPage() { goToPage(count() - 1); }

    RootViewController &root() const { return root_; }
    const QtPictures &pictures() const { return pictures_; }

Q_SIGNALS:
    void pagesChanged();
    void particlesChanged();

private:
    QtPage *wrapperOf(const DataViewController *page) const;
    void sync();

    RootViewController &root_;
    const QtPictures &pictures_;
    std::map<const DataViewController *, QtPage *> wrappers_;
    bool pendingForward_ = true;
    std::vector<Token> connections_;
};

} // namespace velmora
