#pragma once
// The velmora-service program built beside these tests, with its stderr kept for the checks.
#include "tests/support/ServiceProcess.h"

namespace velmora::service {

struct ServiceProcess : test::ServiceProcess {
    explicit ServiceProcess(std::vector<std::string> arguments, int listeningFd = -1,
                            std::vector<std::pair<std::string, std::string>> environment = {})
        : test::ServiceProcess(VELMORA_SERVICE_BINARY, std::move(arguments), {listeningFd, true, std::move(environment)})
    {
    }
};

} // namespace velmora::service
