#include "Commands.h"

#include "PagePrinter.h"
#include "Session.h"
#include "Text.h"

#include "app/AddCityViewController.h"
#include "app/AppDelegate.h"
#include "app/CityListViewController.h"
#include "app/CityPickerViewController.h"
#include "app/RootViewController.h"
#include "core/SettingsKeys.h"
#include "platform/PrintableText.h"
#include "widget/TodayViewController.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::cli {

namespace {

constexpr std::string_view attribution = "Weather data by Open-Meteo.com";

const char *const mainHelp = R"(usage: velmora-cli <command> [options]

The city pages, the city list and the widget card of Velmora in a terminal and for scripts. It
shares the city list and the settings with the window and the widget (VELMORA_HOME, else the XDG
folders), and asks the weather service they are configured for (VELMORA_PRIMARY_URL, service.conf).

commands:
  show [INDEX]    the page of city INDEX (default 0), refreshed when the window would refresh it
  show --all      every page, in list order
  cities          the city list; cities add | remove | move | widget change it
  widget          the today widget's card

'velmora-cli <command> --help' tells each command's options.

exit codes:
  0  done
  1  refused or not done (the refusal or the reason on stderr)
  2  usage error
  3  the weather service failed or did not answer in time; what was cached is still printed
  4  several cities have that name: choose one with --pick N

Output is coloured on a terminal unless NO_COLOR is set; plain text otherwise. Errors are one line
on stderr; --verbose (any command) adds the program's diagnostic lines.
)";

const char *const showHelp = R"(usage: velmora-cli show [INDEX | --all] [--json] [--at TIME] [--no-refresh] [--timeout SECONDS]

Starts the application as the window does, shows the page of city INDEX (default 0; see
'velmora-cli cities'), waits for its refresh, saves the city list and prints the page.

  --all             every page, in list order (JSON: an array of pages)
  --json            one object per page: every label and image view as "<owner>.<element>"
                    ({text|image, hidden, alpha, color}), "background", "textColor", "particles"
  --at TIME         the page as at an ISO 8601 instant with offset (2016-09-15T20:00:00+08:00):
                    festival, double hour, night; a preview writes nothing to the files
  --no-refresh      the cached weather only; the service is not asked
  --timeout SECONDS how long one request may take (default 10)

A failed refresh prints the error dialog's text on stderr, still prints the cached page and exits 3.
)";

const char *const citiesHelp = R"(usage: velmora-cli cities [--json]
       velmora-cli cities add NAME [--pick N] [--timeout SECONDS]
       velmora-cli cities remove INDEX
       velmora-cli cities move FROM TO
       velmora-cli cities widget INDEX

  (none)   lists the cities: index, name, id, "location" for the current-location city, "widget" for
           the city the widget shows (--json: an array of objects)
  add      searches the weather service for NAME ("北京市" is searched as "北京") and adds the match
           at the end; when several places have the name they are listed (exit 4): run again with
           --pick N
  remove   removes city INDEX; the last city is never removed; when it was the widget's city, the
           first city becomes it
  move     moves city FROM to position TO, the cities between shifting by one
  widget   makes city INDEX the widget's city

Indexes are those 'velmora-cli cities' prints (0 is the first page).
)";

const char *const widgetHelp = R"(usage: velmora-cli widget [--json] [--at TIME] [--timeout SECONDS]

Shows the today widget once, as when it comes into view: the widget city's weather, from the cache
the widget keeps when it is at most 1200 seconds old, else from the weather service. Prints the
city, the temperature, today's range, the icon and the poem picture names.

  --json            {"nameLabel", "tempNowLabel", "tempTodayLabel", "weatherImageView", "poemImageView"}
  --at TIME         as at an ISO 8601 instant with offset (the poem picture follows the month);
                    a preview writes nothing to the files
  --timeout SECONDS how long one request may take (default 10)
)";

// Messages may quote outside text (a city name, an argument): printed as one safe line.
void fail(const std::string &message)
{
    std::fprintf(stderr, "velmora-cli: %s\n", printableText(message).c_str());
}

void print(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

TextStyle terminalStyle()
{
    TextStyle style;
    if (!isatty(STDOUT_FILENO))
        return style; // plain text of a fixed width: the same for every script
    const char *noColor = std::getenv("NO_COLOR");
    style.color = !(noColor && *noColor);
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        style.width = std::min<int>(size.ws_col, 72);
    return style;
}

std::optional<int> parseIndex(std::string_view text)
{
    int value = -1;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// The arguments after the command: positionals, and options of the given names ("--x v" or "--x=v").
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    bool has(const std::string &flag) const { return flags.count(flag) > 0; }
};

std::optional<Arguments> parseArguments(int argc, char **argv, int first, const std::set<std::string> &flags,
                                        const std::set<std::string> &valued)
{
    Arguments out;
    for (int i = first; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--") {
            for (++i; i < argc; ++i)
                out.positional.emplace_back(argv[i]);
            break;
        }
        if (!argument.starts_with("--") || argument.size() == 2) {
            out.positional.push_back(argument);
            continue;
        }
        std::optional<std::string> inlineValue;
        if (const auto eq = argument.find('='); eq != std::string::npos) {
            inlineValue = argument.substr(eq + 1);
            argument.resize(eq);
        }
        if (flags.count(argument) && !inlineValue) {
            out.flags.insert(argument);
        } else if (valued.count(argument)) {
            if (!inlineValue && i + 1 >= argc) {
                fail(argument + " needs a value");
                return std::nullopt;
            }
            out.values[argument] = inlineValue ? *inlineValue : std::string(argv[++i]);
        } else {
            fail("unknown option " + argument + " (see --help)");
            return std::nullopt;
        }
    }
    return out;
}

// --at and --timeout, shared by the commands that take them.
bool readCommon(const Arguments &arguments, Session::Needs &needs)
{
    needs.verbose = arguments.has("--verbose");
    if (auto it = arguments.values.find("--at"); it != arguments.values.end()) {
        const auto instant = parseInstant(it->second);
        if (!instant) {
            fail("--at needs an ISO 8601 instant with offset, e.g. 2016-09-15T20:00:00+08:00 (got \"" + it->second + "\")");
            return false;
        }
        needs.at = *instant;
    }
    if (auto it = arguments.values.find("--timeout"); it != arguments.values.end()) {
        const auto seconds = parseIndex(it->second);
        if (!seconds || *seconds < 1 || *seconds > 600) {
            fail("--timeout needs a whole number of seconds from 1 to 600");
            return false;
        }
        needs.timeout = std::chrono::seconds(*seconds);
    }
    return true;
}

// How long a refresh may take in all: a primary request, then perhaps one to the backup endpoint.
std::chrono::milliseconds exchangeLimit(const Session &session)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(2 * session.timeout() + std::chrono::seconds(2));
}

// One line: a dialog's message may hold a second line with the reason.
std::string alertText(const Alert &alert)
{
    std::string message = alert.message;
    for (std::size_t at; (at = message.find('\n')) != std::string::npos;)
        message.replace(at, 1, "：");
    return alert.title.empty() ? message : alert.title + ": " + message;
}

// Why the last thing failed, as the controllers logged it.
std::string reason(const Session &session)
{
    return session.log().empty() ? std::string("see --verbose") : session.log().back();
}

// The launch sequence, as the window runs it. A list file that could not be read has been moved
// aside, never overwritten: say where it went. False (said on stderr) when what the start wrote —
// the first cities, the flags of a first start — could not be saved.
bool launch(Session &session, AppDelegate &app, RootViewController *root)
{
    app.applicationDidFinishLaunching(root);
    // A preview reads a copy and writes nothing; the real files are left for the next real start.
    if (session.preview())
        return true;
    if (const std::string &aside = app.dataModel().setAsidePath(); !aside.empty())
        fail("the city list could not be read: it was moved to " + aside + " and a new list was started");
    if (app.dataModel().hasUnsavedChanges() && !app.dataModel().saveCitys()) {
        fail("could not save the city list: " + reason(session));
        return false;
    }
    SettingsStore *suite = session.platform().settings.suite(keys::suiteName);
    if (!session.platform().settings.standard().synchronize() || (suite && !suite->synchronize())) {
        fail("could not save the settings: " + reason(session));
        return false;
    }
    return true;
}

enum class SaveResult { saved, failed };

// Brings the list's changes to the file, merged with what other programs saved meanwhile (the
// controllers save as they change it; this catches a save that failed then).
SaveResult saveCityList(DataModel &model)
{
    return model.saveCitys() ? SaveResult::saved : SaveResult::failed;
}

// --- show --------------------------------------------------------------------------------------

int show(int &argc, char **argv)
{
    const auto arguments = parseArguments(argc, argv, 2, {"--all", "--json", "--no-refresh", "--verbose", "--help"}, {"--at", "--timeout"});
    if (!arguments)
        return exitUsage;
    if (arguments->has("--help")) {
        print(showHelp);
        return exitOk;
    }
    const bool all = arguments->has("--all");
    const bool json = arguments->has("--json");
    const bool refresh = !arguments->has("--no-refresh");
    if (arguments->positional.size() > 1 || (all && !arguments->positional.empty())) {
        fail(all ? "show --all takes no INDEX" : "show takes one INDEX");
        return exitUsage;
    }
    int first = 0;
    if (!arguments->positional.empty()) {
        const auto index = parseIndex(arguments->positional.front());
        if (!index) {
            fail("INDEX must be a city's index, 0 or more (see 'velmora-cli cities'), not \"" + arguments->positional.front() + "\"");
            return exitUsage;
        }
        first = *index;
    }
    Session::Needs needs;
    needs.network = refresh;
    if (!readCommon(*arguments, needs))
        return exitUsage;

    Session session(argc, argv, needs);
    const Platform &platform = session.platform();
    TerminalHost &host = session.host();
    AppDelegate app(platform);
    RootViewController root(platform, host);
    if (!launch(session, app, &root))
        return exitFailed;
    DataModel &model = app.dataModel();
    const int count = static_cast<int>(model.citys.size());
    if (first >= count) {
        fail("there is no city " + std::to_string(first) + ": the list has " + std::to_string(count)
             + (count == 1 ? " city" : " cities") + " (see 'velmora-cli cities')");
        return exitUsage;
    }
    // A page is the topmost view once it has appeared; a page only previewed (--no-refresh) never
    // appears, so neither its appearance nor the activation asks the service.
    bool appeared = false;
    host.shownPage = [&](const ViewController &controller) { return appeared && root.isShownPage(controller); };

    std::vector<int> indexes;
    if (all)
        for (int i = 0; i < count; ++i)
            indexes.push_back(i);
    else
        indexes.push_back(first);

    root.viewDidLoad();
    if (indexes.front() != 0)
        root.goToPage(indexes.front());
    // The particles follow the page coming into view, as on a page turn.
    if (root.currentPage())
        root.currentPage()->updateEmitter();
    root.viewWillAppear();
    if (refresh) {
        appeared = true;
        root.viewDidAppear();
    }
    app.applicationDidBecomeActive();

    const TextStyle style = terminalStyle();
    std::vector<std::string> pages;
    std::vector<std::string> errors;
    bool serviceFailed = false;
    std::size_t alertsSeen = 0;
    for (const int index : indexes) {
        if (index != indexes.front()) {
            root.goToPage(index);
            if (root.currentPage())
                root.currentPage()->updateEmitter();
            if (!refresh)
                root.viewWillAppear(); // a page not on screen is laid out but never appears
        }
        DataViewController *page = root.currentPage();
        if (!page)
            continue;
        const bool settled = session.waitUntil(
            [&] { return !page->header.isRefreshing() && session.http().inFlight() == 0; }, exchangeLimit(session));
        const std::string name = page->city->cityName;
        if (!settled) {
            serviceFailed = true;
            errors.push_back(name + ": the weather service did not answer within "
                             + std::to_string(exchangeLimit(session).count() / 1000) + " s");
        }
        std::set<std::string> said;
        for (; alertsSeen < host.alerts.size(); ++alertsSeen) {
            serviceFailed = true;
            if (said.insert(alertText(host.alerts[alertsSeen])).second)
                errors.push_back(name + ": " + alertText(host.alerts[alertsSeen]));
        }
        pages.push_back(json ? pageJson(*page, root.emitterLayer()) : pageText(*page, root.emitterLayer(), style));
    }

    // The save point. A preview's stamps belong to another moment and are never written.
    bool saveFailed = false;
    if (!session.preview()) {
        if (saveCityList(model) == SaveResult::failed) {
            saveFailed = true;
            errors.push_back("could not save the city list: " + reason(session));
        }
    }

    if (json && all) {
        std::string out = "[\n";
        for (std::size_t i = 0; i < pages.size(); ++i)
            out += pages[i].substr(0, pages[i].size() - 1) + (i + 1 < pages.size() ? ",\n" : "\n");
        print(out + "]\n");
    } else {
        for (std::size_t i = 0; i < pages.size(); ++i)
            print((i ? "\n" : "") + pages[i]);
    }
    if (session.http().liveData()) {
        // Open-Meteo's data is used under CC BY 4.0: credited wherever it is shown. JSON stays one
        // value on stdout, so there the credit goes beside it.
        if (json)
            std::fprintf(stderr, "%.*s\n", static_cast<int>(attribution.size()), attribution.data());
        else
            print("\n" + std::string(attribution) + "\n");
    }
    std::fflush(stdout);
    for (const auto &error : errors)
        fail(error);
    if (serviceFailed)
        return exitService;
    return saveFailed ? exitFailed : exitOk;
}

// --- cities ------------------------------------------------------------------------------------

bool holdsLocationCity(const DataModel &model)
{
    return std::ranges::any_of(model.citys, [](const CityRef &city) { return city->isLocation; });
}

std::optional<int> cityIndex(const std::string &text, const DataModel &model)
{
    const auto index = parseIndex(text);
    const int count = static_cast<int>(model.citys.size());
    if (!index) {
        fail("a city's index is a number, 0 or more (see 'velmora-cli cities'), not \"" + text + "\"");
        return std::nullopt;
    }
    if (*index >= count) {
        fail("there is no city " + text + ": the list has " + std::to_string(count) + (count == 1 ? " city" : " cities"));
        return std::nullopt;
    }
    return index;
}

// The city list screen's row for a list index: the current-location city is its location row, not
// a row of the table.
std::optional<int> rowOf(int index, const DataModel &model)
{
    const int offset = holdsLocationCity(model) ? 1 : 0;
    if (index < offset) {
        fail("city " + std::to_string(index) + " is the current-location city: it follows the location setting");
        return std::nullopt;
    }
    return index - offset;
}

std::string listText(CityPickerViewController &picker, const DataModel &model, const TextStyle &style)
{
    int nameWidth = 0;
    for (std::size_t i = 0; i < model.citys.size(); ++i)
        nameWidth = std::max(nameWidth, displayWidth(printableText(picker.rowText(static_cast<int>(i)))));
    const int indexWidth = static_cast<int>(std::to_string(model.citys.size()).size());
    std::string out;
    for (std::size_t i = 0; i < model.citys.size(); ++i) {
        const City &city = *model.citys[i];
        std::string row = padRight(std::to_string(i), indexWidth) + "  "
            + padRight(printableText(picker.rowText(static_cast<int>(i))), nameWidth) + "  " + printableText(city.cityID);
        if (city.isLocation)
            row += "  location";
        if (picker.hasCheckmark(static_cast<int>(i)))
            row += style.color ? "  \x1b[1mwidget\x1b[0m" : "  widget";
        out += row + "\n";
    }
    return out;
}

std::string listJson(CityPickerViewController &picker, const DataModel &model)
{
    std::string out = "[";
    for (std::size_t i = 0; i < model.citys.size(); ++i) {
        const City &city = *model.citys[i];
        out += std::string(i ? ",\n " : "\n ") + "{\"index\": " + std::to_string(i) + ", \"name\": " + jsonString(city.cityName)
            + ", \"label\": " + jsonString(picker.rowText(static_cast<int>(i))) + ", \"id\": " + jsonString(city.cityID) + ", \"location\": " + (city.isLocation ? "true" : "false")
            + ", \"widget\": " + (picker.hasCheckmark(static_cast<int>(i)) ? "true" : "false") + "}";
    }
    return out + "\n]\n";
}

std::optional<std::string> widgetCityID(const Platform &platform)
{
    SettingsStore *suite = platform.settings.suite(keys::suiteName);
    return suite ? suite->stringForKey(keys::displayCityID) : std::nullopt;
}

int reportSave(const Session &session, SaveResult result)
{
    switch (result) {
    case SaveResult::saved:
        return exitOk;
    case SaveResult::failed:
        fail("could not save the city list, nothing was changed: " + reason(session));
        return exitFailed;
    }
    return exitFailed;
}

int cities(int &argc, char **argv)
{
    const auto arguments = parseArguments(argc, argv, 2, {"--json", "--verbose", "--help"}, {"--pick", "--timeout"});
    if (!arguments)
        return exitUsage;
    if (arguments->has("--help")) {
        print(citiesHelp);
        return exitOk;
    }
    const auto &positional = arguments->positional;
    const std::string action = positional.empty() ? "" : positional.front();
    static const std::map<std::string, std::size_t> operands = {{"", 0}, {"add", 1}, {"remove", 1}, {"move", 2}, {"widget", 1}};
    const auto expected = operands.find(action);
    if (expected == operands.end()) {
        fail("unknown cities action \"" + action + "\" (add, remove, move, widget; see --help)");
        return exitUsage;
    }
    if (positional.size() != expected->second + (action.empty() ? 0 : 1)) {
        fail(action.empty() ? "cities takes no operand (see --help)"
                            : "cities " + action + " takes " + std::to_string(expected->second) + " operand"
                                  + (expected->second == 1 ? "" : "s") + " (see --help)");
        return exitUsage;
    }
    if (arguments->values.count("--pick") && action != "add") {
        fail("--pick belongs to 'cities add'");
        return exitUsage;
    }
    if (arguments->has("--json") && !action.empty()) {
        fail("--json belongs to the list itself ('velmora-cli cities --json')");
        return exitUsage;
    }
    std::optional<int> pick;
    if (auto it = arguments->values.find("--pick"); it != arguments->values.end()) {
        pick = parseIndex(it->second);
        if (!pick) {
            fail("--pick needs the number of a match, 0 or more");
            return exitUsage;
        }
    }
    if (action == "add" && positional[1].empty()) {
        fail("cities add needs a city name");
        return exitUsage;
    }

    Session::Needs needs;
    needs.network = action == "add";
    if (!readCommon(*arguments, needs))
        return exitUsage;
    Session session(argc, argv, needs);
    const Platform &platform = session.platform();
    TerminalHost &host = session.host();
    AppDelegate app(platform);
    if (!launch(session, app, nullptr))
        return exitFailed;
    app.applicationDidBecomeActive();
    DataModel &model = app.dataModel();

    CityPickerViewController picker(platform, model);
    picker.setHost(host);
    picker.viewDidLoad();
    const TextStyle style = terminalStyle();

    if (action.empty()) {
        print(arguments->has("--json") ? listJson(picker, model) : listText(picker, model, style));
        return exitOk;
    }

    if (action == "widget") {
        const auto index = cityIndex(positional[1], model);
        if (!index)
            return exitUsage;
        const City &city = *model.citys[static_cast<std::size_t>(*index)];
        picker.didSelectRow(*index);
        // The store keeps a change it could not write in memory: only a synchronised suite is saved.
        SettingsStore *suite = platform.settings.suite(keys::suiteName);
        if (!suite || !suite->synchronize() || widgetCityID(platform) != city.cityID) {
            fail("could not save the widget city: " + reason(session));
            return exitFailed;
        }
        print("the widget shows " + printableText(city.cityName) + " (" + printableText(city.cityID) + ")\n");
        return exitOk;
    }

    // The city list screen, opened over no page: nothing to move to after a change.
    CityListViewController list(platform, model);
    list.setHost(host);
    list.viewDidLoad();

    if (action == "remove") {
        const auto index = cityIndex(positional[1], model);
        if (!index)
            return exitUsage;
        const auto row = rowOf(*index, model);
        if (!row)
            return exitFailed;
        const CityRef city = model.citys[static_cast<std::size_t>(*index)];
        const auto widgetBefore = widgetCityID(platform);
        list.commitDelete(0, *row);
        if (!host.alerts.empty()) {
            fail(alertText(host.alerts.front()));
            return exitFailed;
        }
        if (const int code = reportSave(session, saveCityList(model)); code != exitOk)
            return code;
        if (std::ranges::find(model.citys, city) != model.citys.end() || model.keptRemovedCities()) {
            fail("city " + printableText(city->cityName)
                 + " was not removed: another program removed the other cities meanwhile, and the last city is never removed");
            return exitFailed;
        }
        std::string out = "removed " + printableText(city->cityName) + " (" + printableText(city->cityID) + ")\n";
        if (widgetCityID(platform) != widgetBefore && !model.citys.empty())
            out += "the widget now shows " + printableText(model.citys.front()->cityName) + "\n";
        print(out);
        return exitOk;
    }

    if (action == "move") {
        const auto from = cityIndex(positional[1], model);
        const auto to = from ? cityIndex(positional[2], model) : std::nullopt;
        if (!from || !to)
            return exitUsage;
        const auto fromRow = rowOf(*from, model);
        const auto toRow = fromRow ? rowOf(*to, model) : std::nullopt;
        if (!fromRow || !toRow)
            return exitFailed;
        list.moveRow(0, *fromRow, 0, *toRow);
        if (const int code = reportSave(session, saveCityList(model)); code != exitOk)
            return code;
        // The picker marked a row before the move; the mark goes on the city the settings name.
        CityPickerViewController moved(platform, model);
        moved.setHost(host);
        moved.viewDidLoad();
        print(listText(moved, model, style));
        return exitOk;
    }

    // add: the search screen, opened from the list, which appends the city picked.
    AddCityViewController search(platform, &list);
    search.setHost(host);
    search.viewDidLoad();
    search.searchBar.enterText(positional[1]);
    search.searchBar.pressSearch();
    const bool settled = session.waitUntil([&] { return !search.isLoading && session.http().inFlight() == 0; },
                                           exchangeLimit(session));
    if (!host.alerts.empty()) {
        fail(alertText(host.alerts.front()));
        return exitService;
    }
    if (!settled) {
        fail("the weather service did not answer within " + std::to_string(exchangeLimit(session).count() / 1000) + " s");
        return exitService;
    }
    const int matches = static_cast<int>(search.citys.size());
    if (matches == 0) {
        fail(std::string(AddCityViewController::noCityText) + ": the weather service knows no city named \"" + positional[1] + "\"");
        return exitFailed;
    }
    if (pick && *pick >= matches) {
        fail("--pick " + std::to_string(*pick) + ": there " + (matches == 1 ? "is 1 match" : "are " + std::to_string(matches) + " matches")
             + " (0 to " + std::to_string(matches - 1) + ")");
        return exitUsage;
    }
    if (!pick && matches > 1) {
        std::string out;
        for (int row = 0; row < matches; ++row)
            out += std::to_string(row) + "  " + printableText(search.rowText(row)) + "  "
                + printableText(search.citys[static_cast<std::size_t>(row)]->cityID) + "\n";
        print(out);
        std::fflush(stdout);
        fail(std::to_string(matches) + " places are named \"" + positional[1] + "\": choose one with --pick N");
        return exitAmbiguous;
    }
    const int row = pick.value_or(0);
    const std::string label = search.rowText(row);
    const CityRef added = search.citys[static_cast<std::size_t>(row)];
    const std::string id = added->cityID;
    search.didSelectRow(row);
    if (const int code = reportSave(session, saveCityList(model)); code != exitOk)
        return code;
    // Where it stands in the list as saved (others may have added theirs meanwhile); the same city
    // added meanwhile by another program is that one.
    auto at = std::ranges::find(model.citys, added);
    if (at == model.citys.end())
        at = std::ranges::find_if(model.citys, [&](const CityRef &city) { return !city->isLocation && city->cityID == id; });
    print("added " + printableText(label) + " (" + printableText(id) + ") as city " + std::to_string(at - model.citys.begin())
          + "\n");
    return exitOk;
}

// --- widget ------------------------------------------------------------------------------------

int widget(int &argc, char **argv)
{
    const auto arguments = parseArguments(argc, argv, 2, {"--json", "--verbose", "--help"}, {"--at", "--timeout"});
    if (!arguments)
        return exitUsage;
    if (arguments->has("--help")) {
        print(widgetHelp);
        return exitOk;
    }
    if (!arguments->positional.empty()) {
        fail("widget takes no operand (see --help)");
        return exitUsage;
    }
    Session::Needs needs;
    needs.network = true;
    if (!readCommon(*arguments, needs))
        return exitUsage;
    Session session(argc, argv, needs);
    TodayViewController card(session.platform(), session.host());
    card.viewDidLoad();
    card.viewWillAppear();
    const bool settled = session.waitUntil([&] { return session.http().inFlight() == 0; }, exchangeLimit(session));

    print(arguments->has("--json") ? widgetJson(card) : widgetText(card, terminalStyle()));
    if (session.http().liveData()) {
        if (arguments->has("--json"))
            std::fprintf(stderr, "%.*s\n", static_cast<int>(attribution.size()), attribution.data());
        else
            print(std::string(attribution) + "\n");
    }
    std::fflush(stdout);
    if (!settled) {
        fail("the weather service did not answer within " + std::to_string(exchangeLimit(session).count() / 1000) + " s");
        return exitService;
    }
    // The card has no error dialog: a request that brought no weather leaves "--" on it.
    if (session.http().sent() > 0 && (session.http().failures() > 0 || card.tempNowLabel.text() == "--")) {
        fail("the weather service did not give the widget city's weather");
        return exitService;
    }
    return exitOk;
}

} // namespace

int run(int argc, char **argv)
{
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h" || command == "help") {
        print(mainHelp);
        return exitOk;
    }
    if (command == "show")
        return show(argc, argv);
    if (command == "cities")
        return cities(argc, argv);
    if (command == "widget")
        return widget(argc, argv);
    fail(command.empty() ? "which command? show, cities or widget (see --help)"
                         : "unknown command \"" + std::string(command) + "\" (show, cities, widget; see --help)");
    return exitUsage;
}

} // namespace velmora::cli
