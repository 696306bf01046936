#include "Exec.h"

#include <unistd.h>

namespace velmora::test {

void execProgram(const std::string &program, const std::vector<std::string> &arguments)
{
    // execv wants writable strings; the child's copies are thrown away with it.
    std::vector<std::string> copies{program};
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (auto &copy : copies)
        argv.push_back(copy.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

} // namespace velmora::test
