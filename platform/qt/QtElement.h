#pragma once
#include "platform/Token.h"
#include "platform/ui/View.h"

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QString>
#include <QUrl>

#include <vector>

namespace velmora {

class QtPictures;

// One view element of a controller as QML sees it. The values are copied whenever the element
// announces a change, so a layout that still shows a page the controller has already dropped reads
// the last values and never the dropped element.
//
// `opacity` moves only when the controller sets the alpha outright; a fade leaves it and emits
// `faded`, and the layout animates towards `to` itself.
class QtElement : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(double opacity READ opacity NOTIFY opacitySet)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY changed)
    Q_PROPERTY(QString image READ image NOTIFY changed)
    Q_PROPERTY(QUrl source READ source NOTIFY changed)
    Q_PROPERTY(QColor placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(double rowHeight READ rowHeight NOTIFY changed)

public:
    QtElement(QString name, View &view, const QtPictures *pictures, QObject *parent = nullptr);

    QString kind() const { return kind_; }
    QString name() const { return name_; }
    bool visible() const { return visible_; }
    double opacity() const { return opacity_; }
    QColor background() const { return background_; }
    QString text() const { return text_; }
    QColor color() const { return color_; }
    QString fontFamily() const { return fontFamily_; }
    double fontSize() const { return fontSize_; }
    QString image() const { return image_; }
    QUrl source() const { return source_; }
    QColor placeholder() const { return placeholder_; }
    QString state() const { return state_; }
    double rowHeight() const { return rowHeight_; }

    // When the last fade asked for ends, in milliseconds of a monotonic clock (0: none yet).
    qint64 fadesEndAt() const { return fadesEndAt_; }
    // The fade still under way, for an item made after it was asked (a page's drawing is made
    // after its controller has started its fades): "running", and when it is, "at" (the alpha now),
    // "to", "wait" (ms before it moves) and "left" (ms of moving still to do).
    Q_INVOKABLE QVariantMap fadeInProgress() const;

Q_SIGNALS:
    void changed();
    void opacitySet();
    // Durations and delays in seconds, as the controller gave them.
    void faded(double to, double duration, double delay);
    // kind: "flipFromBottom", "flipFromTop" or "crossDissolve".
    void transitioned(QString kind, double duration);

private:
    void copy(const View &view);

    QString kind_;
    QString name_;
    const QtPictures *pictures_;
    bool visible_ = true;
    double opacity_ = 1;
    QColor background_ = Qt::transparent;
    QString text_;
    QColor color_ = Qt::black;
    QString fontFamily_;
    double fontSize_ = 0;
    QString image_;
    QUrl source_;
    QColor placeholder_ = Qt::transparent;
    QString state_;
    double rowHeight_ = 0;
    qint64 fadesEndAt_ = 0;
    // The last fade: its start and end alpha, when it starts moving and when it ends (ms).
    double fadeFrom_ = 1;
    double fadeTo_ = 1;
    qint64 fadeStart_ = 0;
    qint64 fadeEnd_ = 0;
    std::vector<Token> connections_;
};

QColor toQColor(const Color &color);

// The monotonic clock of fadesEndAt(), in milliseconds.
qint64 elementClockMs();

} // namespace velmora
