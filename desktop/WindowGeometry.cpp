#include "WindowGeometry.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora {

InitialWindowGeometry initialWindowGeometry(const std::optional<SavedWindowGeometry> &saved, const QRect &available,
                                            QSize preferred, QSize minimum, QMargins decoration)
{
    // The room the content has once the window manager's frame is around it.
    const QRect room = available.marginsRemoved(decoration);
    const int roomWidth = std::max(1, room.width());
    const int roomHeight = std::max(1, room.height());

    InitialWindowGeometry out;
    // A minimum larger than the screen would force the window past its edges (a small screen at a
    // large scale factor): the minimum gives way.
    out.minimum = QSize(std::clamp(minimum.width(), 1, roomWidth), std::clamp(minimum.height(), 1, roomHeight));

    QSize size;
    QPoint position;
    if (saved && saved->normal.width() > 0 && saved->normal.height() > 0) {
        size = QSize(std::clamp(saved->normal.width(), out.minimum.width(), roomWidth),
                     std::clamp(saved->normal.height(), out.minimum.height(), roomHeight));
        position = saved->normal.topLeft();
        out.maximized = saved->maximized;
    } else {
        // The pages are drawn for a phone's shape: a screen too small for it gets the same shape smaller.
        const double scale = std::min({1.0, static_cast<double>(roomWidth) / std::max(1, preferred.width()),
                                       static_cast<double>(roomHeight) / std::max(1, preferred.height())});
        size = QSize(std::max(out.minimum.width(), static_cast<int>(std::floor(preferred.width() * scale))),
                     std::max(out.minimum.height(), static_cast<int>(std::floor(preferred.height() * scale))));
        size = size.boundedTo(QSize(roomWidth, roomHeight));
        position = QPoint(room.x() + (roomWidth - size.width()) / 2, room.y() + (roomHeight - size.height()) / 2);
    }
    // Moved in where it would stick out (a monitor that has gone, a screen that has shrunk).
    position.setX(std::clamp(position.x(), room.x(), room.x() + roomWidth - size.width()));
    position.setY(std::clamp(position.y(), room.y(), room.y() + roomHeight - size.height()));
    out.content = QRect(position, size);
    return out;
}

WindowGeometryStore::WindowGeometryStore(QString file, QObject *parent) : QObject(parent), file_(std::move(file))
{
    settle_.setSingleShot(true);
    settle_.setInterval(500); // a drag or a resize sends many changes: the last one is written
    connect(&settle_, &QTimer::timeout, this, &WindowGeometryStore::flush);
}

WindowGeometryStore::~WindowGeometryStore()
{
    flush();
}

std::optional<SavedWindowGeometry> WindowGeometryStore::load() const
{
    if (file_.isEmpty() || !QFileInfo::exists(file_))
        return std::nullopt;
    QSettings settings(file_, QSettings::IniFormat);
    bool ok[4] = {};
    const QRect normal(settings.value(QStringLiteral("Window/x")).toInt(&ok[0]), settings.value(QStringLiteral("Window/y")).toInt(&ok[1]),
                       settings.value(QStringLiteral("Window/width")).toInt(&ok[2]),
                       settings.value(QStringLiteral("Window/height")).toInt(&ok[3]));
    // A file that is not ours, or half of one, is the same as none.
    if (settings.status() != QSettings::NoError || !ok[0] || !ok[1] || !ok[2] || !ok[3] || normal.width() <= 0
        || normal.height() <= 0)
        return std::nullopt;
    return SavedWindowGeometry{normal, settings.value(QStringLiteral("Window/maximized")).toBool()};
}

bool WindowGeometryStore::save(const SavedWindowGeometry &geometry) const
{
    if (file_.isEmpty() || !QDir().mkpath(QFileInfo(file_).absolutePath()))
        return false;
    QSettings settings(file_, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Window/x"), geometry.normal.x());
    settings.setValue(QStringLiteral("Window/y"), geometry.normal.y());
    settings.setValue(QStringLiteral("Window/width"), geometry.normal.width());
    settings.setValue(QStringLiteral("Window/height"), geometry.normal.height());
    settings.setValue(QStringLiteral("Window/maximized"), geometry.maximized);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

void WindowGeometryStore::watch(QWindow *window)
{
    window_ = window;
    if (!window)
        return;
    lastNormal_ = window->geometry();
    maximized_ = window->windowStates().testFlag(Qt::WindowMaximized);
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, this, &WindowGeometryStore::changed);
    connect(window, &QWindow::windowStateChanged, this, &WindowGeometryStore::changed);
}

void WindowGeometryStore::changed()
{
    if (!window_ || !window_->isVisible())
        return;
    const Qt::WindowStates states = window_->windowStates();
    // A minimised window keeps what it had; a maximised or full-screen one keeps the normal
    // geometry it will return to.
    if (states.testFlag(Qt::WindowMinimized))
        return;
    maximized_ = states.testFlag(Qt::WindowMaximized) || states.testFlag(Qt::WindowFullScreen);
    if (!maximized_)
        lastNormal_ = window_->geometry();
    pending_ = true;
    settle_.start();
}

void WindowGeometryStore::flush()
{
    settle_.stop();
    if (!std::exchange(pending_, false))
        return;
    if (!save(SavedWindowGeometry{lastNormal_, maximized_}))
        std::fprintf(stderr, "velmora: cannot write the window's place to %s\n", qPrintable(file_));
}

} // namespace velmora
