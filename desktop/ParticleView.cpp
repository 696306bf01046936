#include "ParticleView.h"

#include "QtPager.h"

#include "platform/qt/QtElement.h"
#include "platform/qt/QtPictures.h"

#include <QPainter>
#include <QQuickWindow>
#include <QScreen>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGTexture>

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// Multiplies the sprite by the cell's colour, as the phone's emitter tints its contents.
QImage tinted(QImage sprite, const Color &color)
{
    sprite = sprite.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sprite.isNull() || color == Color::white())
        return sprite;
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

// A clear pixel between sprites, so that filtering at a sprite's edge never reaches its neighbour.
constexpr int gutter = 2;

// Where a particle is drawn and how, or nothing when it cannot be seen.
struct Placed {
    QRectF target; // in the item's coordinates
    QRect source;  // in the atlas
    float alpha;
};

// Where the particle's sprite lands; nothing when it shows nowhere in `view` (the item's rect):
// under heavy snow more than half the live flakes are above, beside or below the window, and Qt's
// software renderer pays for every sprite it is handed, drawn or clipped away.
std::optional<Placed> place(const Particle &particle, const std::vector<QRect> &cells, const QRectF &view)
{
    if (particle.cell >= cells.size() || cells[particle.cell].isEmpty() || particle.alpha <= 0
        || particle.scale <= 0)
        return std::nullopt;
    const QRect &source = cells[particle.cell];
    const double w = source.width() * particle.scale;
    const double h = source.height() * particle.scale;
    const QRectF target(particle.x - w / 2, particle.y - h / 2, w, h);
    // A pixel of margin: smooth sampling reaches that far past the sprite's edge.
    if (!target.adjusted(-1, -1, 1, 1).intersects(view))
        return std::nullopt;
    return Placed{target, source, static_cast<float>(std::min(1.0, particle.alpha))};
}

// --- Graphics API: one quad per particle -----------------------------------------------------------

struct SpriteVertex {
    float x, y;
    float u, v;
    float alpha;
};

const QSGGeometry::AttributeSet &spriteAttributes()
{
    static const QSGGeometry::Attribute attributes[] = {
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType, QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 2, QSGGeometry::FloatType, QSGGeometry::TexCoordAttribute),
        QSGGeometry::Attribute::createWithAttributeType(2, 1, QSGGeometry::FloatType, QSGGeometry::UnknownAttribute),
    };
    static const QSGGeometry::AttributeSet set = {3, sizeof(SpriteVertex), attributes};
    return set;
}

class SpriteMaterial final : public QSGMaterial {
public:
    SpriteMaterial() { setFlag(Blending); }
    ~SpriteMaterial() override { delete texture_; }
    SpriteMaterial(const SpriteMaterial &) = delete;
    SpriteMaterial &operator=(const SpriteMaterial &) = delete;

    QSGMaterialType *type() const override
    {
        static QSGMaterialType type;
        return &type;
    }
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    int compare(const QSGMaterial *other) const override
    {
        const auto *them = static_cast<const SpriteMaterial *>(other)->texture_;
        return texture_ == them ? 0 : (texture_ < them ? -1 : 1);
    }

    QSGTexture *texture() const { return texture_; }
    void setTexture(QSGTexture *texture)
    {
        delete texture_;
        texture_ = texture;
    }

private:
    QSGTexture *texture_ = nullptr;
};

class SpriteShader final : public QSGMaterialShader {
public:
    SpriteShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/velmora/shaders/sprite.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/velmora/shaders/sprite.frag.qsb"));
    }

    bool updateUniformData(RenderState &state, QSGMaterial *, QSGMaterial *) override
    {
        QByteArray *buffer = state.uniformData();
        bool changed = false;
        if (state.isMatrixDirty()) {
            const QMatrix4x4 matrix = state.combinedMatrix();
            std::memcpy(buffer->data(), matrix.constData(), 64);
            changed = true;
        }
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(buffer->data() + 64, &opacity, sizeof opacity);
            changed = true;
        }
        return changed;
    }

    void updateSampledImage(RenderState &state, int binding, QSGTexture **texture, QSGMaterial *material,
                            QSGMaterial *) override
    {
        if (binding != 1)
            return;
        QSGTexture *sprites = static_cast<SpriteMaterial *>(material)->texture();
        if (sprites)
            sprites->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        *texture = sprites;
    }
};

QSGMaterialShader *SpriteMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new SpriteShader;
}

class SpriteNode final : public QSGGeometryNode {
public:
    SpriteNode() : geometry_(spriteAttributes(), 0, 0, QSGGeometry::UnsignedIntType)
    {
        geometry_.setDrawingMode(QSGGeometry::DrawTriangles);
        geometry_.setVertexDataPattern(QSGGeometry::StreamPattern);
        geometry_.setIndexDataPattern(QSGGeometry::StreamPattern);
        setGeometry(&geometry_);
        setMaterial(&material_);
    }

    void setAtlas(QQuickWindow *window, const QImage &atlas)
    {
        QSGTexture *texture = atlas.isNull() ? nullptr
                                             : window->createTextureFromImage(atlas, QQuickWindow::TextureHasAlphaChannel);
        if (texture)
            texture->setFiltering(QSGTexture::Linear);
        material_.setTexture(texture);
        atlasSize_ = atlas.size();
        markDirty(DirtyMaterial);
    }

    void setParticles(const std::vector<Particle> &particles, const std::vector<QRect> &cells, const QRectF &view)
    {
        std::vector<Placed> placed;
        placed.reserve(particles.size());
        if (material_.texture())
            for (const Particle &particle : particles)
                if (auto p = place(particle, cells, view))
                    placed.push_back(*p);
        const int quads = static_cast<int>(placed.size());
        // Never an empty geometry: Qt's renderer leaves a node without vertices out of its batches
        // and does not look at it again when only its geometry changes, so a layer whose first
        // frame had no particle yet (every layer just made) would never be drawn. One quad of no
        // size stands in for the particles while there are none.
        const int allocated = std::max(quads, 1);
        if (geometry_.vertexCount() != allocated * 4)
            geometry_.allocate(allocated * 4, allocated * 6);
        if (quads == 0) {
            std::memset(geometry_.vertexData(), 0, static_cast<std::size_t>(geometry_.sizeOfVertex()) * 4);
            std::memset(geometry_.indexData(), 0, sizeof(quint32) * 6);
        }
        auto *vertex = static_cast<SpriteVertex *>(geometry_.vertexData());
        auto *index = geometry_.indexDataAsUInt();
        const float sw = static_cast<float>(atlasSize_.width());
        const float sh = static_cast<float>(atlasSize_.height());
        for (int i = 0; i < quads; ++i) {
            const Placed &p = placed[static_cast<std::size_t>(i)];
            const auto l = static_cast<float>(p.target.left()), r = static_cast<float>(p.target.right());
            const auto t = static_cast<float>(p.target.top()), b = static_cast<float>(p.target.bottom());
            const float u0 = static_cast<float>(p.source.x()) / sw;
            const float u1 = static_cast<float>(p.source.x() + p.source.width()) / sw;
            const float v0 = static_cast<float>(p.source.y()) / sh;
            const float v1 = static_cast<float>(p.source.y() + p.source.height()) / sh;
            *vertex++ = {l, t, u0, v0, p.alpha};
            *vertex++ = {r, t, u1, v0, p.alpha};
            *vertex++ = {l, b, u0, v1, p.alpha};
            *vertex++ = {r, b, u1, v1, p.alpha};
            const auto first = static_cast<quint32>(i * 4);
            for (quint32 corner : {0u, 1u, 2u, 2u, 1u, 3u})
                *index++ = first + corner;
        }
        markDirty(DirtyGeometry);
    }

private:
    QSGGeometry geometry_;
    SpriteMaterial material_;
    QSize atlasSize_;
};

// --- Qt's software renderer: the sprites painted straight into the window --------------------------

class PaintedSpritesNode final : public QSGRenderNode {
public:
    explicit PaintedSpritesNode(QQuickWindow *window) : window_(window) {}

    void setAtlas(const QImage &atlas) { atlas_ = atlas; }
    void setParticles(const std::vector<Particle> &particles, const std::vector<QRect> &cells, QRectF bounds)
    {
        placed_.clear();
        placed_.reserve(particles.size());
        if (!atlas_.isNull())
            for (const Particle &particle : particles)
                if (auto p = place(particle, cells, bounds))
                    placed_.push_back(*p);
        bounds_ = bounds;
        markDirty(DirtyMaterial);
    }

    void render(const RenderState *state) override
    {
        auto *painter = static_cast<QPainter *>(
            window_->rendererInterface()->getResource(window_, QSGRendererInterface::PainterResource));
        if (!painter || placed_.empty())
            return;
        painter->save();
        const QRegion *clip = state->clipRegion();
        if (clip && !clip->isEmpty())
            painter->setClipRegion(*clip, Qt::ReplaceClip); // before the transform: it is in window pixels
        painter->setTransform(matrix()->toTransform());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const double opacity = inheritedOpacity();
        for (const Placed &p : placed_) {
            painter->setOpacity(opacity * p.alpha);
            painter->drawImage(p.target, atlas_, p.source);
        }
        painter->restore();
    }

    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return bounds_; }

private:
    QQuickWindow *window_;
    QImage atlas_;
    std::vector<Placed> placed_;
    QRectF bounds_;
};

} // namespace

ParticleView::ParticleView(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    pace_.setSingleShot(true);
    pace_.setTimerType(Qt::PreciseTimer);
    connect(&pace_, &QTimer::timeout, this, &ParticleView::requestFrame);
    clock_.start();
    // Made straight into a window's items, the view had its window before it could hear of it.
    watchWindow(window());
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
    atlas_ = QImage();
    cells_.clear();
    drawn_.clear();
    if (engine_ != nullptr) {
        // Every cell's sprite, tinted, in one row: one texture for the whole layer.
        std::vector<QImage> sprites;
        QSize size(0, 0);
        for (const auto &cell : engine_->layer().emitterCells) {
            sprites.push_back(tinted(pictures->image(cell.contents), cell.color));
            size = QSize(size.width() + sprites.back().width() + gutter,
                         std::max(size.height(), sprites.back().height() + 2 * gutter));
        }
        if (!size.isEmpty()) {
            atlas_ = QImage(size.width() + gutter, size.height(), QImage::Format_ARGB32_Premultiplied);
            atlas_.fill(Qt::transparent);
        }
        int x = gutter;
        for (const QImage &sprite : sprites) {
            cells_.emplace_back(x, gutter, sprite.width(), sprite.height());
            for (int y = 0; y < sprite.height(); ++y)
                std::memcpy(atlas_.scanLine(y + gutter) + x * 4, sprite.constScanLine(y),
                            static_cast<std::size_t>(sprite.width()) * 4);
            x += sprite.width() + gutter;
        }
        drawn_ = engine_->particles();
    }
    atlasChanged_ = true;
    pace_.stop();
    sinceLastFrame_.start();
    if (wasRunning != running())
        Q_EMIT runningChanged();
    update(); // one frame to clear the old layer, and the first of the new one
}

void ParticleView::requestFrame()
{
    lastRequest_ = clock_.nsecsElapsed();
    update();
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
    if (change == ItemSceneChange)
        watchWindow(value.window);
    QQuickItem::itemChange(change, value);
}

void ParticleView::watchWindow(QQuickWindow *window)
{
    disconnect(frameConnection_);
    disconnect(visibilityConnection_);
    atlasChanged_ = true; // a new window makes its own nodes
    if (window) {
        // The window's frame clock drives the particles: one step per frame it draws.
        frameConnection_ = connect(window, &QQuickWindow::afterAnimating, this, &ParticleView::advance);
        visibilityConnection_ = connect(window, &QWindow::visibilityChanged, this, [this] {
            if (windowOnScreen())
                update();
        });
    }
}

void ParticleView::advance()
{
    if (!engine_ || !isVisible() || !windowOnScreen())
        return;
    // Seconds since the last frame; after a pause the engine catches up in one step.
    const qint64 sinceLast = sinceLastFrame_.nsecsElapsed();
    sinceLastFrame_.restart();
    engine_->step(static_cast<double>(sinceLast) / 1e9);
    drawn_ = engine_->particles();
    ++frames_;
    Q_EMIT frameAdvanced();
    // Asks for the next frame, which steps again, no sooner than a screen's refresh after the last.
    // A display that waits for the refresh paces the frames itself and the request goes at once;
    // one that does not (an X server without vsync: Xvfb, many remote desktops) would otherwise
    // draw frames as fast as the processor allows, more than the screen can show.
    const QScreen *screen = window()->screen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
    // Always through the timer, at least once round the event loop: an update asked here, inside
    // the frame, is taken into this very frame and asks for no next one, so the particles would
    // stop wherever nothing else on the page moves (a layer made anew after a resize).
    const qint64 wait = lastRequest_ + static_cast<qint64>(1e9 / rate) - clock_.nsecsElapsed();
    pace_.start(wait > 2'000'000 ? static_cast<int>(wait / 1'000'000) : 0);
}

// On the render thread, while the window's thread waits: the particles go into the node as they stand.
QSGNode *ParticleView::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QQuickWindow *w = window();
    if (!engine_ || !w || atlas_.isNull()) {
        delete old;
        return nullptr;
    }
    const bool painted = !QSGRendererInterface::isApiRhiBased(w->rendererInterface()->graphicsApi());
    if (painted) {
        auto *node = old && old->type() == QSGNode::RenderNodeType ? static_cast<PaintedSpritesNode *>(old) : nullptr;
        if (!node) {
            delete old;
            node = new PaintedSpritesNode(w);
            atlasChanged_ = true;
        }
        if (atlasChanged_)
            node->setAtlas(atlas_);
        atlasChanged_ = false;
        node->setParticles(drawn_, cells_, boundingRect());
        return node;
    }
    auto *node = old && old->type() == QSGNode::GeometryNodeType ? static_cast<SpriteNode *>(old) : nullptr;
    if (!node) {
        delete old;
        node = new SpriteNode;
        atlasChanged_ = true;
    }
    if (atlasChanged_)
        node->setAtlas(w, atlas_);
    atlasChanged_ = false;
    node->setParticles(drawn_, cells_, boundingRect());
    return node;
}

} // namespace velmora
