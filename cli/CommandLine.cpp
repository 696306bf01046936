#include "CommandLine.h"

#include "Text.h"

#include "core/SettingsKeys.h"
#include "platform/PrintableText.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace velmora::cli {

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

namespace {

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

} // namespace

std::optional<Arguments> commandArguments(int argc, char **argv, std::set<std::string> flags,
                                          const std::set<std::string> &valued, std::string_view help, int &ended)
{
    flags.insert("--help");
    auto arguments = parseArguments(argc, argv, 2, flags, valued);
    if (!arguments) {
        ended = exitUsage;
        return std::nullopt;
    }
    if (arguments->has("--help")) {
        print(std::string(help));
        ended = exitOk;
        return std::nullopt;
    }
    return arguments;
}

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

std::chrono::milliseconds exchangeLimit(const Session &session)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(2 * session.timeout() + std::chrono::seconds(2));
}

std::string alertText(const Alert &alert)
{
    std::string message = alert.message;
    for (std::size_t at; (at = message.find('\n')) != std::string::npos;)
        message.replace(at, 1, "：");
    return alert.title.empty() ? message : alert.title + ": " + message;
}

std::string reason(const Session &session)
{
    return session.log().empty() ? std::string("see --verbose") : session.log().back();
}

bool launch(Session &session, AppDelegate &app)
{
    app.applicationDidFinishLaunching();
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

SaveResult saveCityList(DataModel &model)
{
    return model.saveCitys() ? SaveResult::saved : SaveResult::failed;
}

} // namespace velmora::cli
