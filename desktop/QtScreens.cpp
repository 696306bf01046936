#include "QtScreens.h"

#include "platform/Log.h"
#include "platform/qt/QtHost.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"

#include <QTimer>
#include <QUrl>

namespace velmora {

namespace {

QString fromStd(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The row kinds by the names the layouts test for.
QString typeName(TableRow::Kind kind)
{
    switch (kind) {
    case TableRow::Kind::text:
        return QStringLiteral("text");
    case TableRow::Kind::loading:
        return QStringLiteral("loading");
    case TableRow::Kind::check:
        return QStringLiteral("check");
    case TableRow::Kind::link:
        return QStringLiteral("link");
    case TableRow::Kind::toggle:
        return QStringLiteral("switch");
    case TableRow::Kind::info:
        return QStringLiteral("info");
    case TableRow::Kind::button:
        return QStringLiteral("button");
    }
    return QStringLiteral("text");
}

// Screens without a gradient of their own share the settings' one.
Gradient settingsGradient(Size size)
{
    return colorWithGradientStyle(GradientStyle::topToBottom, Rect{{0, 0}, size}, flatNavyBlueColorDark(),
                                  flatBlackColor());
}

constexpr std::string_view tableName = "tableView";
constexpr std::string_view searchBarName = "searchBar";

} // namespace

// --- One screen ----------------------------------------------------------------------------------

QtScreen::QtScreen(QtScreens &screens, const ScreenEntry &entry, std::unique_ptr<ViewController> controller,
                   const QtPictures &pictures)
    : QObject(&screens), screens_(screens), kind_(fromStd(entry.kind)), title_(fromStd(entry.title)),
      pushed_(entry.pushed), editsCityList_(entry.editsCityList), controller_(std::move(controller)),
      source_(controller_->tableDataSource()), elements_(controller_->elements(), pictures, this, "screen")
{
    controller_->setHost(*this);
}

QtScreen::~QtScreen()
{
    // The wrappers listen to the controller's elements: they go first.
    connections_.clear();
    elements_.clear();
    controller_.reset();
}

void QtScreen::load()
{
    ViewController &controller = *controller_;
    controller.viewDidLoad();

    const Gradient gradient = controller.backgroundGradient().value_or(settingsGradient(screenSize()));
    gradientTop_ = toQColor(gradient.top);
    gradientBottom_ = toQColor(gradient.bottom);
    if (source_)
        rowColor_ = toQColor(source_->rowColor());

    // Rows follow every change of the screen's elements and every reload of its table.
    for (const auto &[name, view] : elements_.views())
        connections_.push_back(view->changed.connect([this] { refresh(); }));
    if (auto *table = elements_.view<TableView>(tableName))
        connections_.push_back(table->reloaded.connect([this] { refresh(); }));
    if (auto *bar = elements_.view<SearchBar>(searchBarName))
        connections_.push_back(bar->changed.connect([this] { Q_EMIT searchChanged(); }));
    rows_ = computeRows();
    controller.viewWillAppear();
    controller.viewDidAppear();
}

void QtScreen::detach()
{
    if (detached_)
        return;
    detached_ = true;
    connections_.clear();
}

QObject *QtScreen::el(const QString &name) const
{
    return elements_.wrapper(name);
}

void QtScreen::refresh()
{
    if (detached_)
        return;
    QVariantList rows = computeRows();
    // Editing and the switches change without a row changing with them.
    const QVariantList shown{editing(), switches()};
    if (rows == rows_ && shown == shown_)
        return;
    rows_ = std::move(rows);
    shown_ = shown;
    Q_EMIT rowsChanged();
}

QVariantList QtScreen::computeRows() const
{
    QVariantList rows;
    if (!source_)
        return rows;
    for (int section = 0; section < source_->numberOfSections(); ++section)
        for (int row = 0; row < source_->numberOfRows(section); ++row) {
            const TableRow shown = source_->rowAt(section, row);
            rows << QVariantMap{{QStringLiteral("section"), section},
                                {QStringLiteral("row"), row},
                                {QStringLiteral("type"), typeName(shown.kind)},
                                {QStringLiteral("text"), fromStd(shown.text)},
                                {QStringLiteral("detail"), fromStd(shown.detail)},
                                {QStringLiteral("color"), shown.textColor ? toQColor(*shown.textColor) : rowColor_},
                                {QStringLiteral("checked"), shown.checked},
                                {QStringLiteral("selectable"), shown.selectable},
                                {QStringLiteral("name"), fromStd(shown.element)}};
        }
    return rows;
}

bool QtScreen::editing() const
{
    return source_ && source_->isEditing();
}

QVariantMap QtScreen::switches() const
{
    QVariantMap states;
    for (const auto &[name, view] : elements_.views())
        if (auto *control = elements_.view<Switch>(name))
            states.insert(fromStd(name), control->on());
    return states;
}

QString QtScreen::searchText() const
{
    auto *bar = elements_.view<SearchBar>(searchBarName);
    return bar ? fromStd(bar->text()) : QString();
}

QString QtScreen::placeholder() const
{
    auto *bar = elements_.view<SearchBar>(searchBarName);
    return bar ? fromStd(bar->placeholder()) : QString();
}

bool QtScreen::searchFocus() const
{
    auto *bar = elements_.view<SearchBar>(searchBarName);
    return bar && bar->isFirstResponder();
}

QString QtScreen::html() const
{
    auto *web = elements_.view<WebView>("webView");
    return web && web->page() ? fromStd(web->page()->data) : QString();
}

// --- User events ---------------------------------------------------------------------------------

void QtScreen::tapRow(int section, int row)
{
    if (detached_ || row < 0)
        return;
    if (source_)
        source_->didSelectRow(section, row);
    refresh();
}

void QtScreen::deleteRow(int row)
{
    if (detached_)
        return;
    if (source_)
        source_->commitDelete(0, row);
    refresh();
}

void QtScreen::moveRow(int from, int to)
{
    if (detached_)
        return;
    if (source_)
        source_->moveRow(0, from, 0, to);
    // The layout moved the row already; the rows are read again either way.
    refresh();
    Q_EMIT rowsChanged();
}

void QtScreen::longPress()
{
    if (detached_)
        return;
    if (source_)
        source_->didLongPress();
    refresh();
}

void QtScreen::tapButton(const QString &name)
{
    if (detached_)
        return;
    if (auto *button = elements_.view<Button>(name.toStdString()))
        button->tap();
    refresh();
}

void QtScreen::toggle(const QString &name, bool on)
{
    if (detached_)
        return;
    if (auto *control = elements_.view<Switch>(name.toStdString()))
        control->toggle(on);
    refresh();
    // The controller may have put the switch back (a refusal): the layout follows it.
    Q_EMIT rowsChanged();
}

void QtScreen::editSearchText(const QString &text)
{
    if (detached_)
        return;
    if (auto *bar = elements_.view<SearchBar>(searchBarName))
        bar->enterText(text.toStdString());
}

void QtScreen::search()
{
    if (detached_)
        return;
    if (auto *bar = elements_.view<SearchBar>(searchBarName))
        bar->pressSearch();
    refresh();
}

void QtScreen::cancelSearch()
{
    if (detached_)
        return;
    if (auto *bar = elements_.view<SearchBar>(searchBarName))
        bar->pressCancel();
}

void QtScreen::back()
{
    if (!detached_ && pushed_)
        screens_.back(*this);
}

void QtScreen::escape()
{
    if (detached_)
        return;
    // Back from a pushed screen; a search is cancelled; anything else closes as its close button does.
    if (pushed_)
        back();
    else if (elements_.view<SearchBar>(searchBarName))
        cancelSearch();
    else
        tapButton(QStringLiteral("closeButton"));
}

void QtScreen::openLink(const QString &url)
{
    // Only the web and mail leave the program from a page of notices.
    const QUrl link(url);
    const QString scheme = link.scheme().toLower();
    if (!link.isValid() || !(scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto"))) {
        logLine("link not opened: " + url.toStdString());
        return;
    }
    if (screens_.platform().urlOpener)
        screens_.platform().urlOpener->open(link.toString(QUrl::FullyEncoded).toStdString());
}

// --- Host ----------------------------------------------------------------------------------------

void QtScreen::present(const Alert &alert)
{
    // A screen that has closed says nothing more (an answer arriving after the search was cancelled).
    if (!detached_)
        screens_.host().present(alert);
}

void QtScreen::performSegue(ViewController &from, const std::string &identifier)
{
    if (!detached_)
        screens_.performSegue(from, identifier);
}

bool QtScreen::isTopViewInWindow(const ViewController &controller) const
{
    return !detached_ && &controller == controller_.get() && screens_.top() == this && !screens_.host().alertShown();
}

void QtScreen::dismiss(bool)
{
    if (!detached_)
        screens_.dismiss(*this);
}

Size QtScreen::screenSize() const
{
    return screens_.host().screenSize();
}

// --- The stack -----------------------------------------------------------------------------------

QtScreens::QtScreens(const Platform &platform, QtHost &host, const QtPictures &pictures, QObject *parent)
    : QObject(parent), platform_(platform), host_(host), pictures_(pictures)
{
}

QtScreens::~QtScreens()
{
    // Top first: a screen may point at the one below it (the search at the list).
    while (!open_.empty()) {
        delete open_.back();
        open_.pop_back();
    }
}

QList<QObject *> QtScreens::screenObjects() const
{
    QList<QObject *> out;
    for (QtScreen *screen : open_)
        out << screen;
    return out;
}

QtScreen *QtScreens::find(const ViewController &controller) const
{
    for (QtScreen *screen : open_)
        if (screen->controller() == &controller)
            return screen;
    return nullptr;
}

QStringList QtScreens::kinds() const
{
    QStringList out;
    for (const ScreenEntry &entry : screenTable())
        if (!entry.kind.empty() && !out.contains(fromStd(entry.kind)))
            out << fromStd(entry.kind);
    return out;
}

bool QtScreens::performSegue(ViewController &from, const std::string &identifier)
{
    QtScreen *source = find(from);
    // Only the screen on top (or a page while nothing covers it) opens another: a second tap on the
    // same button before the first screen is up opens nothing more.
    if (source ? source != top() : anyOpen()) {
        logLine("transition " + identifier + " ignored: its screen is covered");
        return false;
    }
    const ScreenEntry *entry = screenForSegue(identifier);
    if (entry && entry->returns) {
        if (source)
            back(*source);
        return true;
    }
    std::unique_ptr<ViewController> destination = entry ? from.destinationForSegue(identifier) : nullptr;
    if (!destination) {
        logLine("no screen for the transition " + identifier);
        return false;
    }

    auto *screen = new QtScreen(*this, *entry, std::move(destination), pictures_);
    const bool covering = open_.empty();
    open_.push_back(screen);
    if (covering && covered_)
        covered_(true);
    screen->load();
    Q_EMIT screensChanged();
    return true;
}

void QtScreens::dismiss(QtScreen &screen)
{
    const auto found = std::find(open_.begin(), open_.end(), &screen);
    if (found == open_.end())
        return;
    std::size_t index = static_cast<std::size_t>(found - open_.begin());
    // A pushed screen goes with the navigation stack it sits on.
    while (index > 0 && open_[index]->pushed())
        --index;
    closeFrom(index);
}

void QtScreens::back(QtScreen &screen)
{
    if (screen.pushed() && top() == &screen)
        closeFrom(open_.size() - 1);
}

void QtScreens::closeFrom(std::size_t index)
{
    bool listClosed = false;
    while (open_.size() > index) {
        QtScreen *closing = open_.back();
        open_.pop_back();
        listClosed = listClosed || closing->editsCityList();
        closing->detach();
        // The controller may be the caller; the layout may still draw the screen while it leaves.
        QTimer::singleShot(1000, closing, &QObject::deleteLater);
    }
    Q_EMIT screensChanged();
    if (listClosed && listClosed_)
        listClosed_();
    if (open_.empty() && covered_)
        covered_(false);
}

} // namespace velmora
