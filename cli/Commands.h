#pragma once

namespace velmora::cli {

// Exit codes of velmora-cli.
enum Exit : int {
    exitOk = 0,
    exitFailed = 1,    // refused (the controller's message) or not done (the reason)
    exitUsage = 2,
    exitService = 3,   // the weather service failed; what was cached is still printed
    exitAmbiguous = 4, // several cities answer to the name: choose one with --pick N
};

// The whole program: parses the command line, runs the command, answers the exit code.
int run(int argc, char **argv);

} // namespace velmora::cli
