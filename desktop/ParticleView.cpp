#include "ParticleView.h"

#include "QtPager.h"

#include "platform/qt/QtElement.h"
#include "platform/qt/QtPictures.h"

#include <QPainter>
#include <QQuickWindow>

namespace velmora {

namespace {

// Multiplies the sprite by the cell's colour, as the phone's emitter tints its contents.
QImage tinted(QImage sprite, const Color &color)
{
    if (sprite.isNull() || color == Color::white())
        return sprite;
    sprite = sprite.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < sprite.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(sprite.scanLine(y));
        for (int x = 0; x < sprite.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(static_cast<int>(qRed(p) * color.red), static_cast<int>(qGreen(p) * color.green),
                            static_cast<int>(qBlue(p) * color.blue), static_cast<int>(qAlpha(p) * color.alpha));
        }
    }
    return sprite;
}

} // namespace

ParticleView::ParticleView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

QObject *ParticleView::pager() const
{
    return pager_.data();
}

void ParticleView::setPager(QObject *pager)
{
    auto *typed = qobject_cast<QtPager *>(pager);
    if (typed == pager_)
        return;
    if (pager_)
        disconnect(pager_, nullptr, this, nullptr);
    pager_ = typed;
    if (pager_)
        connect(pager_, &QtPager::particlesChanged, this, &ParticleView::layerChanged);
    Q_EMIT pagerChanged();
    layerChanged();
}

void ParticleView::layerChanged()
{
    QtPager *pager = pager_.data();
    show(pager ? pager->root().particleEngine() : nullptr, pager ? &pager->pictures() : nullptr);
}

void ParticleView::show(ParticleEngine *engine, const QtPictures *pictures)
{
    const bool wasRunning = running();
    engine_ = pictures ? engine : nullptr;
    sprites_.clear();
    drawn_.clear();
    if (engine_ != nullptr) {
        for (const auto &cell : engine_->layer().emitterCells)
            sprites_.push_back(tinted(pictures->image(cell.contents), cell.color));
        drawn_ = engine_->particles();
    }
    sinceLastFrame_.start();
    if (wasRunning != running())
        Q_EMIT runningChanged();
    update(); // one frame to clear the old layer, and the first of the new one
}

bool ParticleView::windowOnScreen() const
{
    const QQuickWindow *w = window();
    if (!w || !w->isVisible() || !w->isExposed())
        return false;
    const auto visibility = w->visibility();
    return visibility != QWindow::Minimized && visibility != QWindow::Hidden;
}

void ParticleView::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange) {
        disconnect(frameConnection_);
        disconnect(visibilityConnection_);
        if (value.window) {
            // The window's frame clock drives the particles: one step per frame it draws.
            frameConnection_ = connect(value.window, &QQuickWindow::afterAnimating, this, &ParticleView::advance);
            visibilityConnection_ = connect(value.window, &QWindow::visibilityChanged, this, [this] {
                if (windowOnScreen())
                    update();
            });
        }
    }
    QQuickPaintedItem::itemChange(change, value);
}

void ParticleView::advance()
{
    if (!engine_ || !isVisible() || !windowOnScreen())
        return;
    // Seconds since the last frame; after a pause the engine catches up in one step.
    const double seconds = static_cast<double>(sinceLastFrame_.restart()) / 1000.0;
    engine_->step(seconds);
    drawn_ = engine_->particles();
    ++frames_;
    Q_EMIT frameAdvanced();
    update(); // asks for the next frame, which steps again
}

void ParticleView::paint(QPainter *painter)
{
    for (const Particle &particle : drawn_) {
        if (particle.cell >= sprites_.size() || sprites_[particle.cell].isNull() || particle.alpha <= 0
            || particle.scale <= 0)
            continue;
        const QImage &sprite = sprites_[particle.cell];
        const double w = sprite.width() * particle.scale;
        const double h = sprite.height() * particle.scale;
        painter->setOpacity(std::min(1.0, particle.alpha));
        painter->drawImage(QRectF(particle.x - w / 2, particle.y - h / 2, w, h), sprite);
    }
}

} // namespace velmora
