#pragma once
#include "app/ParticleEngine.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

#include <vector>

namespace velmora {

class QtPager;
class QtPictures;

// The one particle layer above all pages: the root controller's particle engine, advanced once per
// frame of the window and drawn as sprites. It asks for the next frame only while it has particles
// to move and the window is on screen, so a page without rain, snow or stars, or a hidden or
// minimised window, costs no frames at all.
//
// The particles go to the scene graph as they are: with a graphics API, one node whose geometry
// holds a textured quad per live particle, every sprite in one texture, so a frame is one draw
// call and no picture is painted on the processor; with Qt's software renderer, a node that paints
// the sprites straight into the window.
class ParticleView : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QObject *pager READ pager WRITE setPager NOTIFY pagerChanged)
    Q_PROPERTY(int particleCount READ particleCount NOTIFY frameAdvanced)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit ParticleView(QQuickItem *parent = nullptr);

    QObject *pager() const;
    void setPager(QObject *pager);
    int particleCount() const { return static_cast<int>(drawn_.size()); }
    bool running() const { return engine_ != nullptr; }
    qint64 framesAdvanced() const { return frames_; }

    // Draws `engine`'s particles with the sprites of `pictures` from now on, or nothing with a null
    // engine. The pager's layer comes this way; so can a layer its caller steps itself.
    void show(ParticleEngine *engine, const QtPictures *pictures);

Q_SIGNALS:
    void pagerChanged();
    void frameAdvanced();
    void runningChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;

private:
    void layerChanged();
    void advance();
    bool windowOnScreen() const;
    void requestFrame();
    void watchWindow(QQuickWindow *window);

    QPointer<QtPager> pager_;
    ParticleEngine *engine_ = nullptr;
    QImage atlas_;                // every emitter cell's tinted sprite, side by side
    std::vector<QRect> cells_;    // each cell's sprite in the atlas
    bool atlasChanged_ = false;   // the node has yet to take the new atlas
    std::vector<Particle> drawn_; // what the next frame draws
    QElapsedTimer sinceLastFrame_;
    QTimer pace_;          // holds back the next frame where the display would draw faster than it shows
    QElapsedTimer clock_;  // since the view was made
    qint64 lastRequest_ = 0; // on clock_, when the last frame was asked for (ns)
    QMetaObject::Connection frameConnection_;
    QMetaObject::Connection visibilityConnection_;
    qint64 frames_ = 0;
};

} // namespace velmora
