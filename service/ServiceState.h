#pragma once
#include "platform/Clock.h"
#include "platform/Date.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::service {

// The two paths of the protocol: "/x3/weather" with the key in the query, and the gateway's
// "/heweather/pro/weather" with the key in the "apikey" header.
enum class Endpoint { primary, backup };
std::string_view endpointName(Endpoint endpoint);
std::optional<Endpoint> endpointNamed(std::string_view name);

enum class FaultKind {
    delay,      // answer normally after a pause
    drop,       // close the connection after the headers, before any body byte
    nonJson,    // an HTML error page with status 200
    httpError,  // the normal answer with an HTTP error status (500 unless told)
    wrongTypes, // the normal answer with its numbers written as JSON numbers
    reset,      // the normal answer's length announced, half its body sent, then the connection closed
    drip,       // the normal answer a few bytes at a time, `delay` between them
    huge,       // a valid JSON answer of 50 MiB, its length not announced (chunked)
};
std::string_view faultName(FaultKind kind);
std::optional<FaultKind> faultNamed(std::string_view name);

struct Fault {
    FaultKind kind = FaultKind::delay;
    int remaining = 1;                       // requests it still applies to
    std::chrono::milliseconds delay{0};      // delay only
    int httpStatus = 500;                    // httpError only
    std::optional<Endpoint> endpoint;        // both paths when empty
};

// What the service starts with and what /control/reset returns to.
struct ServiceSettings {
    std::string primaryKey = "3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95";
    std::string backupKey = "b6e1d4a8c2f7095e3d1a6b4c8f2e7d03";
    std::optional<long long> primaryAllowance; // unlimited when empty
    std::optional<long long> backupAllowance;
    bool english = false;
    std::optional<Date> pinnedNow;
    std::map<std::string, int> forcedConditions; // city code (nine digits) → condition code
};

// One weather request as the request log keeps it. Only the service's own user may read the log, but
// it ends up in test output and bug reports, so it never holds a key: record() replaces them.
struct RequestRecord {
    std::string endpoint; // "primary", "backup" or "other"
    std::string target;   // path and query as sent, but only the protocol's parameters shown (redactTarget)
    std::string apikey;   // "REDACTED" when the "apikey" header was sent, empty when absent
    std::string key;      // the key the path reads: "right", "wrong" or "missing"; empty for other paths
};

// The target as the request log shows it: the path and the parameters the protocol defines, as sent,
// except that the value of `key` (its name as the server reads it, after percent-decoding) is
// "REDACTED", and so is a `cityid` that is no city code and a `city` holding "=", ";" or "&". Every
// other parameter, name and value, is "REDACTED", and so is anything after a ";" in the path: a
// misspelt key parameter ("k+ey=…", ";key=…") is as likely there as anything else.
std::string redactTarget(std::string_view target);

enum class Admission { ok, invalidKey, exhausted };

// Everything a test or demo can change while the service runs. Requests arrive on several threads,
// so every member is guarded by one lock.
class ServiceState {
public:
    ServiceState(ServiceSettings startup, const Clock &systemClock);

    // Checks the key of the endpoint and takes one request from its allowance.
    Admission admit(Endpoint endpoint, std::string_view key);
    // "right", "wrong" or "missing" for the request log.
    std::string keyVerdict(Endpoint endpoint, std::string_view key) const;
    void setAllowance(Endpoint endpoint, std::optional<long long> remaining);

    void arm(const Fault &fault);
    void clearFaults();
    // The first armed fault for this endpoint, used once.
    std::optional<Fault> takeFault(Endpoint endpoint);

    void force(const std::string &cityCode, int conditionCode);
    void unforce(const std::string &cityCode);
    std::optional<int> forcedCondition(const std::string &cityCode) const;

    bool english() const;
    void setEnglish(bool english);

    Date now() const;
    void pinClock(std::optional<Date> instant);

    // Keeps the request, its keys redacted; the last 200.
    void record(RequestRecord request);
    std::vector<RequestRecord> requests() const;

    // Back to the start-up settings; counters, faults and the request log emptied.
    void reset();
    // A snapshot for /control/state (keys left out).
    nlohmann::ordered_json describe() const;

    // Waits, unless the service stops first; false when it did.
    bool pause(std::chrono::milliseconds duration);
    void stop();

private:
    struct KeyUse {
        std::optional<long long> remaining;
        long long served = 0;
        long long refused = 0;
    };
    KeyUse &use(Endpoint endpoint) { return endpoint == Endpoint::primary ? primary_ : backup_; }

    const ServiceSettings startup_;
    const Clock &systemClock_;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    KeyUse primary_;
    KeyUse backup_;
    std::deque<Fault> faults_;
    std::map<std::string, int> forced_;
    bool english_ = false;
    std::optional<Date> pinnedNow_;
    std::deque<RequestRecord> requests_;
};

} // namespace velmora::service
