#pragma once
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

#include <optional>

class QWindow;

namespace velmora {

// Where the window was when it was last left: its normal (not maximised) frame in the screen's
// logical pixels, and whether it was maximised.
struct SavedWindowGeometry {
    QRect normal;
    bool maximized = false;
};

// The window's first geometry on a screen whose available area (without panels, in logical
// pixels) is `available`: the saved one where there is one, else the phone-sized `preferred`
// size, centred. Either way it fits inside the area: a window taller or wider than the area is
// scaled down (keeping its shape), and one that would stick out is moved in. `decoration` is what
// the window manager's frame adds around the content (the title bar above all).
struct InitialWindowGeometry {
    QRect content;        // the content's rectangle
    bool placed = false;  // the position came from the saved geometry (otherwise the window manager places it)
    bool maximized = false;
    QSize minimum;        // the smallest size the window may be given
};
InitialWindowGeometry initialWindowGeometry(const std::optional<SavedWindowGeometry> &saved, const QRect &available,
                                            QSize preferred, QSize minimum, QMargins decoration = QMargins(4, 32, 4, 4));

// The window's geometry kept between runs in a small file of the program's own state
// ("window.ini"): read once before the window shows, written a moment after the user stops moving
// or resizing it and once more when the program quits.
class WindowGeometryStore : public QObject {
    Q_OBJECT
public:
    explicit WindowGeometryStore(QString file, QObject *parent = nullptr);
    ~WindowGeometryStore() override;

    std::optional<SavedWindowGeometry> load() const;
    bool save(const SavedWindowGeometry &geometry) const;

    // Follows `window` from now on and writes its geometry as it settles.
    void watch(QWindow *window);
    // Writes what is pending now (the program is about to quit).
    void flush();
    const QString &file() const { return file_; }

private:
    void changed();

    QString file_;
    QPointer<QWindow> window_;
    QRect lastNormal_;
    bool maximized_ = false;
    bool pending_ = false;
    QTimer settle_;
};

} // namespace velmora
