// velmora-cli show: one page or all of them, as the window shows them.
#include "CommandLine.h"

#include "PagePrinter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace velmora::cli {

namespace {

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

} // namespace

int show(int &argc, char **argv)
{
    int ended = exitOk;
    const auto arguments = commandArguments(argc, argv, {"--all", "--json", "--no-refresh", "--verbose"}, {"--at", "--timeout"}, showHelp, ended);
    if (!arguments)
        return ended;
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
    DataModel &model = app.dataModel();
    RootViewController root(platform, host, model);
    if (!launch(session, app))
        return exitFailed;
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

} // namespace velmora::cli
