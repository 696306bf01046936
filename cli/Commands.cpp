#include "Commands.h"

#include "CommandLine.h"

#include <string>
#include <string_view>

namespace velmora::cli {

namespace {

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
