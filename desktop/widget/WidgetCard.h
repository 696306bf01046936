#pragma once
#include "platform/Platform.h"
#include "platform/qt/QtElements.h"
#include "platform/qt/QtPictures.h"
#include "widget/TodayViewController.h"

#include <QObject>
#include <QUrl>

namespace velmora {

// The today card as its layout sees it: the controller's elements by name, the temperature and
// today's range in degrees, the poem picture's address, the size and margins the controller asked
// for, the texts of its close control and menu, and the events of a card: it came into view, it
// stayed in view, it was tapped, the user closed it.
class WidgetCard final : public QObject, public WidgetHost {
    Q_OBJECT
    Q_PROPERTY(QString temperature READ temperature NOTIFY shownChanged)
    // "-11°/1°"; "-/-" before any weather.
    Q_PROPERTY(QString range READ range NOTIFY shownChanged)
    Q_PROPERTY(QUrl poemSource READ poemSource NOTIFY shownChanged)
    // Why the latest refresh brought no weather; empty when it did.
    Q_PROPERTY(QString problem READ problem NOTIFY shownChanged)
    Q_PROPERTY(int preferredHeight READ preferredHeight NOTIFY preferredSizeChanged)
    Q_PROPERTY(int preferredWidth READ preferredWidth NOTIFY preferredSizeChanged)
    Q_PROPERTY(int marginTop READ marginTop CONSTANT)
    Q_PROPERTY(int marginLeft READ marginLeft CONSTANT)
    Q_PROPERTY(int marginBottom READ marginBottom CONSTANT)
    Q_PROPERTY(int marginRight READ marginRight CONSTANT)
    Q_PROPERTY(QString songFamily READ songFamily CONSTANT)
    Q_PROPERTY(QString openText READ openText CONSTANT)
    Q_PROPERTY(QString closeText READ closeText CONSTANT)

public:
    // Width the card takes when the controller leaves it to the host (a width of 0).
    static constexpr int defaultWidth = 360;
    // Margins a desktop would keep round a card; the controller decides what is used.
    static constexpr EdgeInsets proposedMargins{8, 8, 8, 8};
    // The card's menu: what a tap does, and closing the card (also the close control's name).
    static constexpr std::string_view openMenuText = "打开澄岚";
    static constexpr std::string_view closeMenuText = "关闭";

    WidgetCard(const Platform &platform, const QtPictures &pictures, QString songFamily, QObject *parent = nullptr);
    ~WidgetCard() override;

    void setPreferredContentSize(Size size) override;

    Q_INVOKABLE QObject *el(const QString &name) const;
    // The card came into view (shown, restored, or raised after being covered).
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void tap();
    // The card stayed on screen: a timer, a resume or a settings change asks whether to refresh.
    void stillInView();
    // The shared settings file changed: refreshes at once when it names another widget city.
    void settingsChanged();
    // The close control, the menu's close, Escape.
    Q_INVOKABLE void close();

    QString temperature() const;
    QString range() const;
    static QString openText() { return QString::fromUtf8(openMenuText.data(), static_cast<qsizetype>(openMenuText.size())); }
    static QString closeText() { return QString::fromUtf8(closeMenuText.data(), static_cast<qsizetype>(closeMenuText.size())); }
    QString problem() const;
    QUrl poemSource() const;
    int preferredHeight() const { return preferredHeight_; }
    int preferredWidth() const { return preferredWidth_; }
    int marginTop() const { return static_cast<int>(margins_.top); }
    int marginLeft() const { return static_cast<int>(margins_.left); }
    int marginBottom() const { return static_cast<int>(margins_.bottom); }
    int marginRight() const { return static_cast<int>(margins_.right); }
    QString songFamily() const { return songFamily_; }

    TodayViewController &controller() { return controller_; }

    // "Noto Serif CJK SC" or another Song face the system has; "serif" otherwise.
    static QString installedSongFamily();

Q_SIGNALS:
    void shownChanged();
    void preferredSizeChanged();
    void closeRequested();

private:
    int preferredHeight_ = 120;
    int preferredWidth_ = defaultWidth;
    QString songFamily_;
    TodayViewController controller_;
    EdgeInsets margins_;
    QtElements elements_;
    std::vector<Token> watches_;
};

} // namespace velmora
