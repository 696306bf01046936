#pragma once
#include "platform/PlistSettingsStore.h"

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <filesystem>
#include <optional>
#include <string_view>

class QWindow;

namespace velmora {

// Where the user left the card on the desktop, kept between runs in a file of the card's own (in the
// state folder: nothing another program reads). The card writes it a moment after every move and
// when it closes; on the next start it opens there, unless that place is no longer on any screen (a
// monitor unplugged, a smaller resolution), where the window system places it as for a first start.
// Wayland lets no program place its windows: there the file is written but changes nothing.
class CardPosition final : public QObject {
    Q_OBJECT
public:
    static constexpr std::string_view key = "CardPosition"; // [x, y] in desktop pixels
    // How much of the card must lie on one screen's free area for the place to count.
    static constexpr int visibleEnough = 48;

    CardPosition(QWindow &window, std::filesystem::path file, QObject *parent = nullptr);

    // Before the window is shown: moves it to the kept place when there is one on a screen; whether
    // it did.
    bool restore();
    // Writes the window's place now, when it differs from the one kept.
    void save();
    // The place the file keeps, if any.
    std::optional<QPoint> kept() const;

private:
    QWindow &window_;
    PlistSettingsStore store_;
    QTimer settle_;
};

} // namespace velmora
