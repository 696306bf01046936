// velmora-cli cities: the city list, and the changes the city list screen and the search make to it.
#include "CommandLine.h"

#include "Text.h"

#include "app/AddCityViewController.h"
#include "app/CityListViewController.h"
#include "app/CityPickerViewController.h"
#include "core/SettingsKeys.h"
#include "platform/PrintableText.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace velmora::cli {

namespace {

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

// One change of the list, made through the screens of the started application.
struct ListChange {
    Session &session;
    const Platform &platform;
    TerminalHost &host;
    DataModel &model;
    const TextStyle &style;

    // cities widget INDEX: the picker's row, as a tap in the settings makes it.
    int chooseWidgetCity(CityPickerViewController &picker, const std::vector<std::string> &operands)
    {
        const auto index = cityIndex(operands[0], model);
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

    // cities remove INDEX: the list screen's delete.
    int removeCity(CityListViewController &list, const std::vector<std::string> &operands)
    {
        const auto index = cityIndex(operands[0], model);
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

    // cities move FROM TO: the list screen's reordering.
    int moveCity(CityListViewController &list, const std::vector<std::string> &operands)
    {
        const auto from = cityIndex(operands[0], model);
        const auto to = from ? cityIndex(operands[1], model) : std::nullopt;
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

    // cities add NAME [--pick N]: the search screen, opened from the list, which appends the city picked.
    int addCity(CityListViewController &list, const std::vector<std::string> &operands, std::optional<int> pick)
    {
        AddCityViewController search(platform, &list);
        search.setHost(host);
        search.viewDidLoad();
        search.searchBar.enterText(operands[0]);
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
            fail(std::string(AddCityViewController::noCityText) + ": the weather service knows no city named \"" + operands[0] + "\"");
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
            fail(std::to_string(matches) + " places are named \"" + operands[0] + "\": choose one with --pick N");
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
};

} // namespace

int cities(int &argc, char **argv)
{
    int ended = exitOk;
    const auto arguments = commandArguments(argc, argv, {"--json", "--verbose"}, {"--pick", "--timeout"}, citiesHelp, ended);
    if (!arguments)
        return ended;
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
    if (!launch(session, app))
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
    ListChange change{session, platform, host, model, style};
    const std::vector<std::string> given(positional.begin() + 1, positional.end());
    if (action == "widget")
        return change.chooseWidgetCity(picker, given);

    // The city list screen, opened over no page: nothing to move to after a change.
    CityListViewController list(platform, model);
    list.setHost(host);
    list.viewDidLoad();
    if (action == "remove")
        return change.removeCity(list, given);
    if (action == "move")
        return change.moveCity(list, given);
    return change.addCity(list, given, pick);
}

} // namespace velmora::cli
