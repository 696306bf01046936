#include "QtRunLoop.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace velmora {

QtRunLoop::QtRunLoop() = default;
QtRunLoop::~QtRunLoop() = default;

void QtRunLoop::post(Task task)
{
    QMetaObject::invokeMethod(&context_, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

Token QtRunLoop::schedule(Duration delay, bool repeats, Task task)
{
    auto *timer = new QTimer(&context_);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeats);
    timer->setInterval(std::chrono::milliseconds(delay));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, repeats, task = std::move(task)] {
        // The task may cancel its own token, so it must not be destroyed while it runs: a one-shot
        // timer is removed afterwards, from the event loop.
        if (!repeats)
            timer->deleteLater();
        task();
    });
    timer->start();
    QPointer<QTimer> guard(timer);
    return Token([guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
}

} // namespace velmora
