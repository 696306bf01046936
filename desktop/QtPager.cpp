#include "QtPager.h"

#include <QTimer>

namespace velmora {

QtPager::QtPager(RootViewController &root, const QtPictures &pictures, QObject *parent)
    : QObject(parent), root_(root), pictures_(pictures)
{
    connections_.push_back(root_.pageCreated.connect([this](DataViewController &page) {
        wrappers_[&page] = new QtPage(page, pictures_, this);
    }));
    connections_.push_back(root_.pagesChanged.connect([this] { sync(); }));
    connections_.push_back(root_.emitterChanged.connect([this] { Q_EMIT particlesChanged(); }));
}

int QtPager::count() const
{
    return static_cast<int>(root_.dataModel.citys.size());
}

QtPage *QtPager::wrapperOf(const DataViewController *page) const
{
    if (!page)
        return nullptr;
    const auto found = wrappers_.find(page);
    return found == wrappers_.end() ? nullptr : found->second;
}

void QtPager::sync()
{
    for (auto it = wrappers_.begin(); it != wrappers_.end();) {
        if (it->first == root_.currentPage() || it->first == root_.pendingPage()) {
            ++it;
            continue;
        }
        // The controller dies on the next turn of the loop; the layout may still draw the wrapper
        // while it takes its item down.
        QtPage *dropped = it->second;
        dropped->detach();
        QTimer::singleShot(1000, dropped, &QObject::deleteLater);
        it = wrappers_.erase(it);
    }
    Q_EMIT pagesChanged();
}

bool QtPager::beginTurn(bool forward)
{
    pendingForward_ = forward;
    return root_.beginPageTurn(forward ? PageDirection::forward : PageDirection::reverse);
}

void QtPager::endTurn(bool completed)
{
    root_.endPageTurn(completed);
}

void QtPager::goToPage(int index)
{
    root_.goToPage(index);
}

} // namespace velmora
