#include "QtScreens.h"

#include "app/AddCityViewController.h"
#include "app/CityListViewController.h"
#include "app/CityPickerViewController.h"
#include "app/OpenSourceViewController.h"
#include "app/PoemPickerViewController.h"
#include "app/SettingViewController.h"
#include "platform/Log.h"
#include "platform/qt/QtHost.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

#include <QDebug>
#include <QTimer>
#include <QUrl>

namespace velmora {

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariantMap rowValue(int section, int row, const char *type, const std::string &text)
{
    return QVariantMap{{QStringLiteral("section"), section},
                       {QStringLiteral("row"), row},
                       {QStringLiteral("type"), QString::fromLatin1(type)},
                       {QStringLiteral("text"), fromStd(text)},
                       {QStringLiteral("detail"), QString()},
                       {QStringLiteral("checked"), false},
                       {QStringLiteral("selectable"), true},
                       {QStringLiteral("name"), QString()}};
}

// The settings' rows that are switches, and the element each one shows.
const char *switchOf(SettingViewController::Row row)
{
    switch (row) {
    case SettingViewController::Row::customPoem:
        return "customPoemSwitch";
    case SettingViewController::Row::aqiDisplay:
        return "aqiDisplaySwitch";
    default:
        return nullptr;
    }
}

template <typename Element>
Element *elementNamed(ViewController &controller, const QString &name)
{
    const std::string wanted = name.toStdString();
    for (const auto &[elementName, view] : controller.elements())
        if (elementName == wanted)
            return dynamic_cast<Element *>(view);
    return nullptr;
}

// Screens without a gradient of their own share the settings' one.
Gradient settingsGradient(Size size)
{
    return colorWithGradientStyle(GradientStyle::topToBottom, Rect{{0, 0}, size}, flatNavyBlueColorDark(),
                                  flatBlackColor());
}

} // namespace

// --- One screen ----------------------------------------------------------------------------------

QtScreen::QtScreen(QtScreens &screens, QString kind, QString title, bool pushed,
                   std::unique_ptr<ViewController> controller, const QtPictures &pictures)
    : QObject(&screens), screens_(screens), kind_(std::move(kind)), title_(std::move(title)), pushed_(pushed),
      controller_(std::move(controller))
{
    controller_->setHost(*this);
    for (const auto &[name, view] : controller_->elements()) {
        const QString key = fromStd(name);
        elements_.insert(key, new QtElement(key, *view, &pictures, this));
    }
}

QtScreen::~QtScreen()
{
    // The wrappers listen to the controller's elements: they go first.
    connections_.clear();
    qDeleteAll(elements_);
    elements_.clear();
    controller_.reset();
}

void QtScreen::load()
{
    ViewController &controller = *controller_;
    controller.viewDidLoad();

    Gradient gradient = settingsGradient(screenSize());
    if (auto *list = dynamic_cast<CityListViewController *>(&controller)) {
        gradient = list->background;
        rowColor_ = toQColor(list->textColor);
    } else if (auto *search = dynamic_cast<AddCityViewController *>(&controller)) {
        gradient = search->background;
        rowColor_ = toQColor(search->separatorColor);
    } else if (auto *settings = dynamic_cast<SettingViewController *>(&controller)) {
        gradient = settings->background;
        rowColor_ = toQColor(settings->cellTextColor);
    }
    gradientTop_ = toQColor(gradient.top);
    gradientBottom_ = toQColor(gradient.bottom);

    // Rows follow every change of the screen's elements and every reload of its table.
    for (const auto &[name, view] : controller.elements()) {
        connections_.push_back(view->changed.connect([this] { refresh(); }));
        if (auto *table = dynamic_cast<TableView *>(view))
            connections_.push_back(table->reloaded.connect([this] { refresh(); }));
        if (auto *bar = dynamic_cast<SearchBar *>(view))
            connections_.push_back(bar->changed.connect([this] { Q_EMIT searchChanged(); }));
    }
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
    QtElement *element = elements_.value(name);
    if (!element)
        qWarning() << "no screen element" << name;
    return element;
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
    ViewController &controller = *controller_;
    if (auto *list = dynamic_cast<CityListViewController *>(&controller)) {
        const int count = list->rowCount(0);
        for (int row = 0; row < count; ++row) {
            CityListCell cell;
            list->configureCell(cell, row);
            QVariantMap value = rowValue(0, row, "city", cell.cityNameLabel.text());
            value.insert(QStringLiteral("color"), toQColor(cell.cityNameLabel.textColor()));
            rows << value;
        }
        QVariantMap edit = rowValue(1, 0, "edit", list->editCell.editButton.title());
        edit.insert(QStringLiteral("selectable"), false);
        edit.insert(QStringLiteral("name"), QStringLiteral("editCell.editButton"));
        rows << edit;
    } else if (auto *search = dynamic_cast<AddCityViewController *>(&controller)) {
        for (int row = 0; row < search->rowCount(); ++row) {
            const bool loading = search->cellIdentifier(row) == AddCityViewController::loadingCellIdentifier;
            QVariantMap value = rowValue(0, row, loading ? "loading" : "result", search->rowText(row));
            value.insert(QStringLiteral("selectable"), search->canSelectRow(row));
            rows << value;
        }
    } else if (auto *settings = dynamic_cast<SettingViewController *>(&controller)) {
        for (int section = 0; section < settings->numberOfSections(); ++section)
            for (int row = 0; row < settings->rowCount(section); ++row) {
                const auto which = settings->row(section, row);
                const char *switchName = which ? switchOf(*which) : nullptr;
                const bool selectable = settings->canSelectRow(section, row);
                QVariantMap value = rowValue(section, row, switchName ? "switch" : (selectable ? "link" : "info"),
                                             settings->rowTitle(section, row));
                value.insert(QStringLiteral("detail"), fromStd(settings->rowDetail(section, row)));
                value.insert(QStringLiteral("selectable"), selectable && !switchName);
                if (switchName)
                    value.insert(QStringLiteral("name"), QString::fromLatin1(switchName));
                rows << value;
            }
    } else if (auto *kinds = dynamic_cast<PoemPickerViewController *>(&controller)) {
        for (int row = 0; row < kinds->rowCount(); ++row) {
            QVariantMap value = rowValue(0, row, "check", kinds->rowText(row));
            value.insert(QStringLiteral("checked"), kinds->hasCheckmark(row));
            rows << value;
        }
    } else if (auto *cities = dynamic_cast<CityPickerViewController *>(&controller)) {
        for (int row = 0; row < cities->rowCount(); ++row) {
            QVariantMap value = rowValue(0, row, "check", cities->rowText(row));
            value.insert(QStringLiteral("checked"), cities->hasCheckmark(row));
            rows << value;
        }
    }
    return rows;
}

bool QtScreen::editing() const
{
    auto *table = elementNamed<TableView>(*controller_, QStringLiteral("tableView"));
    return table && table->editing();
}

QVariantMap QtScreen::switches() const
{
    QVariantMap states;
    for (const auto &[name, view] : controller_->elements())
        if (auto *control = dynamic_cast<Switch *>(view))
            states.insert(fromStd(name), control->on());
    return states;
}

QString QtScreen::searchText() const
{
    auto *bar = elementNamed<SearchBar>(*controller_, QStringLiteral("searchBar"));
    return bar ? fromStd(bar->text()) : QString();
}

QString QtScreen::placeholder() const
{
    auto *bar = elementNamed<SearchBar>(*controller_, QStringLiteral("searchBar"));
    return bar ? fromStd(bar->placeholder()) : QString();
}

bool QtScreen::searchFocus() const
{
    auto *bar = elementNamed<SearchBar>(*controller_, QStringLiteral("searchBar"));
    return bar && bar->isFirstResponder();
}

QString QtScreen::html() const
{
    auto *page = dynamic_cast<OpenSourceViewController *>(controller_.get());
    return page && page->webView.page() ? fromStd(page->webView.page()->data) : QString();
}

// --- User events ---------------------------------------------------------------------------------

void QtScreen::tapRow(int section, int row)
{
    if (detached_ || row < 0)
        return;
    ViewController &controller = *controller_;
    if (auto *settings = dynamic_cast<SettingViewController *>(&controller)) {
        settings->didSelectRow(section, row);
    } else if (auto *table = elementNamed<TableView>(controller, QStringLiteral("tableView"))) {
        // Only the city list has a second section, its edit row, which is not selected.
        if (section == 0)
            table->selectRow(row);
    }
    refresh();
}

void QtScreen::deleteRow(int row)
{
    if (detached_)
        return;
    if (auto *list = dynamic_cast<CityListViewController *>(controller_.get()))
        list->tableView.deleteRow(row);
    refresh();
}

void QtScreen::moveRow(int from, int to)
{
    if (detached_)
        return;
    if (auto *list = dynamic_cast<CityListViewController *>(controller_.get()))
        list->tableView.moveRow(from, to);
    // The layout moved the row already; the rows are read again either way.
    refresh();
    Q_EMIT rowsChanged();
}

void QtScreen::longPress()
{
    if (detached_)
        return;
    if (auto *list = dynamic_cast<CityListViewController *>(controller_.get()))
        list->tableView.longPress();
    refresh();
}

void QtScreen::tapButton(const QString &name)
{
    if (detached_)
        return;
    if (auto *button = elementNamed<Button>(*controller_, name))
        button->tap();
    refresh();
}

void QtScreen::toggle(const QString &name, bool on)
{
    if (detached_)
        return;
    if (auto *control = elementNamed<Switch>(*controller_, name))
        control->toggle(on);
    refresh();
    // The controller may have put the switch back (a refusal): the layout follows it.
    Q_EMIT rowsChanged();
}

void QtScreen::editSearchText(const QString &text)
{
    if (detached_)
        return;
    if (auto *bar = elementNamed<SearchBar>(*controller_, QStringLiteral("searchBar")))
        bar->enterText(text.toStdString());
}

void QtScreen::search()
{
    if (detached_)
        return;
    if (auto *bar = elementNamed<SearchBar>(*controller_, QStringLiteral("searchBar")))
        bar->pressSearch();
    refresh();
}

void QtScreen::cancelSearch()
{
    if (detached_)
        return;
    if (auto *bar = elementNamed<SearchBar>(*controller_, QStringLiteral("searchBar")))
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
    if (pushed_)
        back();
    else if (kind_ == QLatin1String("AddCity"))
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

bool QtScreens::performSegue(ViewController &from, const std::string &identifier)
{
    QtScreen *source = find(from);
    // Only the screen on top (or a page while nothing covers it) opens another: a second tap on the
    // same button before the first screen is up opens nothing more.
    if (source ? source != top() : anyOpen()) {
        logLine("transition " + identifier + " ignored: its screen is covered");
        return false;
    }
    if (identifier == CityPickerViewController::pickedCitySegue) {
        if (source)
            back(*source);
        return true;
    }

    std::unique_ptr<ViewController> destination;
    QString kind;
    QString title;
    bool pushed = false;
    if (identifier == "CityList") {
        destination = std::make_unique<CityListViewController>(platform_);
        kind = QStringLiteral("CityList");
        title = QStringLiteral("城市管理");
    } else if (identifier == CityListViewController::addCitySegue) {
        destination = std::make_unique<AddCityViewController>(platform_);
        kind = QStringLiteral("AddCity");
        title = QStringLiteral("添加城市");
    } else if (identifier == CityListViewController::settingSegue) {
        auto settings = std::make_unique<SettingViewController>(platform_);
        settings->resourceDirectory = resourceDirectory_;
        destination = std::move(settings);
        kind = QStringLiteral("Setting");
        title = QStringLiteral("设置");
    } else if (identifier == SettingViewController::aboveSegue || identifier == SettingViewController::bottomSegue) {
        destination = std::make_unique<PoemPickerViewController>(platform_);
        kind = QStringLiteral("PoemPicker");
        title = identifier == SettingViewController::aboveSegue ? QStringLiteral("上联诗词") : QStringLiteral("下联诗词");
        pushed = true;
    } else if (identifier == SettingViewController::pickCitySegue) {
        destination = std::make_unique<CityPickerViewController>(platform_);
        kind = QStringLiteral("CityPicker");
        title = QStringLiteral("小组件城市");
        pushed = true;
    } else if (identifier == SettingViewController::openSourceSegue) {
        destination = std::make_unique<OpenSourceViewController>(platform_);
        kind = QStringLiteral("OpenSource");
        title = QStringLiteral("开源组件");
    } else {
        logLine("no screen for the transition " + identifier);
        return false;
    }

    from.prepareForSegue(identifier, *destination);
    auto *screen = new QtScreen(*this, kind, title, pushed, std::move(destination), pictures_);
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
        listClosed = listClosed || closing->kind() == QLatin1String("CityList");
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
