#include "CardPosition.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace velmora {

namespace {
// A drag moves the window many times a second: write once it has rested a moment.
constexpr int settleMs = 400;
} // namespace

CardPosition::CardPosition(QWindow &window, std::filesystem::path file, QObject *parent)
    : QObject(parent), window_(window), store_(std::move(file))
{
    settle_.setInterval(settleMs);
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &CardPosition::save);
    const auto moved = [this] {
        if (window_.isVisible())
            settle_.start();
    };
    connect(&window_, &QWindow::xChanged, this, moved);
    connect(&window_, &QWindow::yChanged, this, moved);
}

std::optional<QPoint> CardPosition::kept() const
{
    const auto stored = store_.integerArrayForKey(key);
    constexpr std::int64_t limit = 1'000'000; // far beyond any desktop; a damaged value is ignored
    if (stored.size() != 2 || std::abs(stored[0]) > limit || std::abs(stored[1]) > limit)
        return std::nullopt;
    return QPoint(static_cast<int>(stored[0]), static_cast<int>(stored[1]));
}

bool CardPosition::restore()
{
    const auto place = kept();
    if (!place)
        return false;
    const QRect card(*place, window_.size());
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect shown = card.intersected(screen->availableGeometry());
        if (shown.width() >= std::min(visibleEnough, card.width()) && shown.height() >= std::min(visibleEnough, card.height())) {
            window_.setPosition(*place);
            return true;
        }
    }
    return false;
}

void CardPosition::save()
{
    settle_.stop();
    const QPoint place = window_.position();
    if (kept() == place)
        return;
    store_.setIntegerArray(key, {place.x(), place.y()});
}

} // namespace velmora
