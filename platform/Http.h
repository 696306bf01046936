#pragma once
#include "Json.h"
#include "Token.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

// Header fields of a request, in the order they are sent.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// GET a URL and read the answer as JSON. The callers only ever tell "a JSON value" from "nothing":
// nothing stands for every transport failure (no connection, time-out, unreachable host, an answer too
// large) and for every body that is not JSON. The HTTP status is not examined.
//
// Contract for implementations: get() returns at once; the completion then runs exactly once, on the
// main run loop and never inside get(), unless the returned token is cancelled (or destroyed) first,
// after which it never runs. A request that is never completed leaves its caller stuck forever.
class HttpClient {
public:
    using Completion = std::function<void(std::optional<JsonValue>)>;

    virtual ~HttpClient() = default;
    // `url` is complete (query included) and sent as it stands.
    virtual Token get(const std::string &url, const HttpHeaders &headers, Completion completion) = 0;
    // Why the latest request that failed did so, in words a user can act on ("没有网络连接"); empty
    // when not known or when the latest request succeeded.
    virtual std::string lastFailure() const { return {}; }
};

} // namespace velmora
