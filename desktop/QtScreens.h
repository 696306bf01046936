#pragma once
#include "app/Screens.h"
#include "platform/Platform.h"
#include "platform/qt/QtElements.h"
#include "platform/ui/Host.h"
#include "platform/ui/ViewController.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class QtHost;
class QtPictures;
class QtScreens;

// One screen opened above the pages (the city list, the search, the settings and what they open) as
// its layout sees it: the elements by name, the table's rows as plain values, and the user's events,
// passed on as calls on the controller. Every screen is handled alike, through its controller's
// elements and table data source. Once the screen closes, events are ignored and the values stay as
// they were until the layout lets go.
class QtScreen : public QObject, public Host {
    Q_OBJECT
    // The name of its layout, from the screen table ("CityList" is drawn by CityListView.qml).
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    // Pushed onto the settings' navigation stack (a back button), rather than presented over the rest.
    Q_PROPERTY(bool pushed READ pushed CONSTANT)
    Q_PROPERTY(QColor gradientTop READ gradientTop CONSTANT)
    Q_PROPERTY(QColor gradientBottom READ gradientBottom CONSTANT)
    Q_PROPERTY(QColor rowColor READ rowColor CONSTANT)
    // Every row: {section, row, type, text, detail, color, checked, selectable, name}; type is "text",
    // "loading", "check", "link", "switch", "info" or "button"; name is the element the row shows.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY rowsChanged)
    // Switch states by element name.
    Q_PROPERTY(QVariantMap switches READ switches NOTIFY rowsChanged)
    // The search field.
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY searchChanged)
    Q_PROPERTY(bool searchFocus READ searchFocus NOTIFY searchChanged)
    // The open-source page, as rich text.
    Q_PROPERTY(QString html READ html NOTIFY rowsChanged)

public:
    QtScreen(QtScreens &screens, const ScreenEntry &entry, std::unique_ptr<ViewController> controller,
             const QtPictures &pictures);
    ~QtScreen() override;

    QString kind() const { return kind_; }
    QString title() const { return title_; }
    bool pushed() const { return pushed_; }
    bool editsCityList() const { return editsCityList_; }
    QColor gradientTop() const { return gradientTop_; }
    QColor gradientBottom() const { return gradientBottom_; }
    QColor rowColor() const { return rowColor_; }
    QVariantList rows() const { return rows_; }
    bool editing() const;
    QVariantMap switches() const;
    QString searchText() const;
    QString placeholder() const;
    bool searchFocus() const;
    QString html() const;

    Q_INVOKABLE QObject *el(const QString &name) const;

    // User events.
    Q_INVOKABLE void tapRow(int section, int row);
    Q_INVOKABLE void deleteRow(int row);
    Q_INVOKABLE void moveRow(int from, int to);
    Q_INVOKABLE void longPress();
    Q_INVOKABLE void tapButton(const QString &name); // a Button element
    Q_INVOKABLE void toggle(const QString &name, bool on); // a Switch element
    Q_INVOKABLE void editSearchText(const QString &text);
    Q_INVOKABLE void search();
    Q_INVOKABLE void cancelSearch();
    Q_INVOKABLE void back();   // the navigation bar's back button of a pushed screen
    Q_INVOKABLE void escape(); // Escape: whatever closes this screen
    Q_INVOKABLE void openLink(const QString &url);

    ViewController *controller() const { return controller_.get(); }
    // The screen has closed: nothing more reaches the controller.
    void detach();
    bool detached() const { return detached_; }
    void load();

    // Host, for the controller: alerts go to the window's dialog; transitions and closing to the stack.
    void present(const Alert &alert) override;
    void performSegue(ViewController &from, const std::string &identifier) override;
    bool isTopViewInWindow(const ViewController &controller) const override;
    void dismiss(bool animated) override;
    Size screenSize() const override;

Q_SIGNALS:
    void rowsChanged();
    void searchChanged();

private:
    void refresh();
    QVariantList computeRows() const;

    QtScreens &screens_;
    QString kind_;
    QString title_;
    bool pushed_;
    bool editsCityList_;
    std::unique_ptr<ViewController> controller_;
    TableDataSource *source_; // the controller's rows, if it lists any
    bool detached_ = false;
    QColor gradientTop_;
    QColor gradientBottom_;
    QColor rowColor_ = Qt::white;
    QVariantList rows_;
    QVariantList shown_;
    QtElements elements_;
    std::vector<Token> connections_;
};

// The screens opened above the pages, bottom to top. The city list is presented over the page that
// asked for it; the search and the settings over the list; the settings push the pickers onto their
// own navigation stack and present the open-source notices. A screen that closes takes every screen
// above it along; its controller lives a little longer, until the layout has let go of it.
class QtScreens : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<QObject *> screens READ screenObjects NOTIFY screensChanged)
    Q_PROPERTY(QObject *top READ top NOTIFY screensChanged)
    Q_PROPERTY(int count READ count NOTIFY screensChanged)
    // Every screen's layout name, once each.
    Q_PROPERTY(QStringList kinds READ kinds CONSTANT)

public:
    QtScreens(const Platform &platform, QtHost &host, const QtPictures &pictures, QObject *parent = nullptr);
    ~QtScreens() override;

    // Runs whenever the city list closes: the list's changes are written then, not only when the
    // window goes away.
    void setListClosed(std::function<void()> listClosed) { listClosed_ = std::move(listClosed); }
    // Runs when the first screen covers the pages (true) and when the last one leaves them (false).
    void setCovered(std::function<void(bool)> covered) { covered_ = std::move(covered); }

    // The transition `identifier` from `from` (a page or a screen): opens the screen `from` makes for
    // it, shown as the screen table says, or for a return transition closes `from`. False for a
    // transition with no screen.
    bool performSegue(ViewController &from, const std::string &identifier);
    // Closes `screen` and every screen above it; a pushed screen closes with its whole stack.
    void dismiss(QtScreen &screen);
    // Pops the top screen when it was pushed.
    void back(QtScreen &screen);

    QList<QObject *> screenObjects() const;
    QtScreen *top() const { return open_.empty() ? nullptr : open_.back(); }
    int count() const { return static_cast<int>(open_.size()); }
    QStringList kinds() const;
    bool anyOpen() const { return !open_.empty(); }
    QtScreen *find(const ViewController &controller) const;

    QtHost &host() const { return host_; }
    const Platform &platform() const { return platform_; }

Q_SIGNALS:
    void screensChanged();

private:
    void closeFrom(std::size_t index);

    const Platform &platform_;
    QtHost &host_;
    const QtPictures &pictures_;
    std::function<void()> listClosed_;
    std::function<void(bool)> covered_;
    std::vector<QtScreen *> open_;
};

} // namespace velmora
