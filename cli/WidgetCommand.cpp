// velmora-cli widget: the today widget's card, once.
#include "CommandLine.h"

#include "PagePrinter.h"

#include "widget/TodayViewController.h"

#include <cstdio>
#include <string>

namespace velmora::cli {

namespace {

const char *const widgetHelp = R"(usage: velmora-cli widget [--json] [--at TIME] [--timeout SECONDS]

Shows the today widget once, as when it comes into view: the widget city's weather, from the cache
the widget keeps when it is at most 1200 seconds old, else from the weather service. Prints the
city, the temperature, today's range, the icon and the poem picture names.

  --json            {"nameLabel", "tempNowLabel", "tempTodayLabel", "weatherImageView", "poemImageView"}
  --at TIME         as at an ISO 8601 instant with offset (the poem picture follows the month);
                    a preview writes nothing to the files
  --timeout SECONDS how long one request may take (default 10)
)";

} // namespace

int widget(int &argc, char **argv)
{
    int ended = exitOk;
    const auto arguments = commandArguments(argc, argv, {"--json", "--verbose"}, {"--at", "--timeout"}, widgetHelp, ended);
    if (!arguments)
        return ended;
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

} // namespace velmora::cli
