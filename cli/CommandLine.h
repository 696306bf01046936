#pragma once
// What the commands of velmora-cli share: reading their arguments, printing, starting the
// application as the window does, and saving. Each command lives in a file of its own.
#include "Commands.h"
#include "PagePrinter.h"
#include "Session.h"

#include "app/AppDelegate.h"
#include "app/RootViewController.h"
#include "platform/ui/Alert.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::cli {

// Said whenever live weather from Open-Meteo was shown.
inline constexpr std::string_view attribution = "Weather data by Open-Meteo.com";

// The commands: argv[1] is the command's name, its arguments follow.
int show(int &argc, char **argv);
int cities(int &argc, char **argv);
int widget(int &argc, char **argv);

// Messages may quote outside text (a city name, an argument): printed as one safe line.
void fail(const std::string &message);
void print(const std::string &text);

// Colour and width on a terminal; plain text of a fixed width otherwise.
TextStyle terminalStyle();

// A whole number, 0 or more.
std::optional<int> parseIndex(std::string_view text);

// The arguments after the command: positionals, and options of the given names ("--x v" or "--x=v").
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    bool has(const std::string &flag) const { return flags.count(flag) > 0; }
};

// A command's arguments (argv[2] on), with "--help" among its flags. Nothing when the command ends
// here, with `ended` its exit code: its help printed (0), or an unknown option or a missing value
// said on stderr (2).
std::optional<Arguments> commandArguments(int argc, char **argv, std::set<std::string> flags,
                                          const std::set<std::string> &valued, std::string_view help, int &ended);

// --at and --timeout, shared by the commands that take them.
bool readCommon(const Arguments &arguments, Session::Needs &needs);

// How long a refresh may take in all: a primary request, then perhaps one to the backup endpoint.
std::chrono::milliseconds exchangeLimit(const Session &session);

// One line: a dialog's message may hold a second line with the reason.
std::string alertText(const Alert &alert);

// Why the last thing failed, as the controllers logged it.
std::string reason(const Session &session);

// The launch sequence, as the window runs it. A list file that could not be read has been moved
// aside, never overwritten: say where it went. False (said on stderr) when what the start wrote —
// the first cities, the flags of a first start — could not be saved.
bool launch(Session &session, AppDelegate &app);

enum class SaveResult { saved, failed };

// Brings the list's changes to the file, merged with what other programs saved meanwhile (the
// controllers save as they change it; this catches a save that failed then).
SaveResult saveCityList(DataModel &model);

} // namespace velmora::cli
