#include "service/ServiceState.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace velmora::service {

namespace {

// Enough for any test's exchange; older entries fall off.
constexpr std::size_t requestLogLength = 200;

constexpr std::pair<FaultKind, std::string_view> faultNames[] = {
    {FaultKind::delay, "delay"},         {FaultKind::drop, "drop"},
    {FaultKind::nonJson, "nonjson"},     {FaultKind::httpError, "http500"},
    {FaultKind::wrongTypes, "wrongtypes"}, {FaultKind::reset, "reset"},
    {FaultKind::drip, "drip"},           {FaultKind::huge, "huge"},
};

} // namespace

std::string_view endpointName(Endpoint endpoint) { return endpoint == Endpoint::primary ? "primary" : "backup"; }

std::optional<Endpoint> endpointNamed(std::string_view name)
{
    if (name == "primary")
        return Endpoint::primary;
    if (name == "backup")
        return Endpoint::backup;
    return std::nullopt;
}

std::string_view faultName(FaultKind kind)
{
    for (const auto &[k, name] : faultNames)
        if (k == kind)
            return name;
    return "?";
}

std::optional<FaultKind> faultNamed(std::string_view name)
{
    for (const auto &[kind, n] : faultNames)
        if (n == name)
            return kind;
    return std::nullopt;
}

ServiceState::ServiceState(ServiceSettings startup, const Clock &systemClock)
    : startup_(std::move(startup)), systemClock_(systemClock)
{
    reset();
}

Admission ServiceState::admit(Endpoint endpoint, std::string_view key)
{
    const std::lock_guard lock(mutex_);
    const std::string &expected = endpoint == Endpoint::primary ? startup_.primaryKey : startup_.backupKey;
    if (key != expected)
        return Admission::invalidKey;
    KeyUse &keyUse = use(endpoint);
    if (keyUse.remaining && *keyUse.remaining <= 0) {
        ++keyUse.refused;
        return Admission::exhausted;
    }
    if (keyUse.remaining)
        --*keyUse.remaining;
    ++keyUse.served;
    return Admission::ok;
}

void ServiceState::setAllowance(Endpoint endpoint, std::optional<long long> remaining)
{
    const std::lock_guard lock(mutex_);
    use(endpoint).remaining = remaining;
}

void ServiceState::arm(const Fault &fault)
{
    const std::lock_guard lock(mutex_);
    if (fault.remaining > 0)
        faults_.push_back(fault);
}

void ServiceState::clearFaults()
{
    const std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> ServiceState::takeFault(Endpoint endpoint)
{
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(faults_.begin(), faults_.end(), [endpoint](const Fault &fault) {
        return !fault.endpoint || *fault.endpoint == endpoint;
    });
    if (found == faults_.end())
        return std::nullopt;
    Fault taken = *found;
    if (--found->remaining <= 0)
        faults_.erase(found);
    return taken;
}

void ServiceState::force(const std::string &cityCode, int conditionCode)
{
    const std::lock_guard lock(mutex_);
    forced_[cityCode] = conditionCode;
}

void ServiceState::unforce(const std::string &cityCode)
{
    const std::lock_guard lock(mutex_);
    forced_.erase(cityCode);
}

std::optional<int> ServiceState::forcedCondition(const std::string &cityCode) const
{
    const std::lock_guard lock(mutex_);
    const auto found = forced_.find(cityCode);
    if (found == forced_.end())
        return std::nullopt;
    return found->second;
}

bool ServiceState::english() const
{
    const std::lock_guard lock(mutex_);
    return english_;
}

void ServiceState::setEnglish(bool english)
{
    const std::lock_guard lock(mutex_);
    english_ = english;
}

Date ServiceState::now() const
{
    const std::lock_guard lock(mutex_);
    return pinnedNow_ ? *pinnedNow_ : systemClock_.now();
}

void ServiceState::pinClock(std::optional<Date> instant)
{
    const std::lock_guard lock(mutex_);
    pinnedNow_ = instant;
}

namespace {

// A query parameter's name or value as the server reads it: percent-escapes decoded, '+' a blank.
std::string decoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            unsigned value = 0;
            const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
            if (error == std::errc() && end == text.data() + i + 3) {
                c = static_cast<char>(value);
                i += 2;
            }
        } else if (c == '+') {
            c = ' ';
        }
        out.push_back(c);
    }
    return out;
}

// A city code as the protocol has them: an optional two-letter region and digits.
bool looksLikeCityId(std::string_view value)
{
    std::size_t letters = 0;
    while (letters < value.size() && letters < 2 && std::isalpha(static_cast<unsigned char>(value[letters])))
        ++letters;
    const std::string_view digits = value.substr(letters);
    return !digits.empty() && digits.size() <= 12
        && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string redactTarget(std::string_view target)
{
    const auto question = target.find('?');
    std::string_view path = target.substr(0, question);
    std::string out;
    // Parameters in the path ("/x3/weather;key=…") are nothing the protocol reads.
    if (const auto semicolon = path.find(';'); semicolon != std::string_view::npos)
        out.append(path.substr(0, semicolon)).append(";REDACTED");
    else
        out.append(path);
    if (question == std::string_view::npos)
        return out;
    out.push_back('?');
    std::string_view query = target.substr(question + 1);
    for (bool first = true;; first = false) {
        const auto amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        if (!first)
            out.push_back('&');
        const auto equals = part.find('=');
        const std::string_view name = part.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : part.substr(equals + 1);
        const std::string readName = decoded(name);
        if (part.empty()) {
            // "?" alone, or "&&": nothing to hide.
        } else if (readName == "key") {
            out.append(name).append("=REDACTED");
        } else if (readName == "cityid") {
            out.append(name).append("=").append(looksLikeCityId(decoded(value)) ? std::string(value) : "REDACTED");
        } else if (readName == "city") {
            // A name; a misspelt key parameter run into it ("北京;key=…") is not shown.
            const std::string readValue = decoded(value);
            out.append(name).append("=").append(readValue.find_first_of("=;&") == std::string::npos ? std::string(value)
                                                                                                     : "REDACTED");
        } else {
            // Not the protocol's: a misspelt key ("k+ey=", ";key=") as likely as anything else, so
            // neither its name nor its value is shown.
            out.append("REDACTED");
        }
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return out;
}

std::string ServiceState::keyVerdict(Endpoint endpoint, std::string_view key) const
{
    const std::lock_guard lock(mutex_);
    if (key.empty())
        return "missing";
    return key == (endpoint == Endpoint::primary ? startup_.primaryKey : startup_.backupKey) ? "right" : "wrong";
}

void ServiceState::record(RequestRecord request)
{
    request.target = redactTarget(request.target);
    if (!request.apikey.empty())
        request.apikey = "REDACTED";
    const std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
    while (requests_.size() > requestLogLength)
        requests_.pop_front();
}

std::vector<RequestRecord> ServiceState::requests() const
{
    const std::lock_guard lock(mutex_);
    return {requests_.begin(), requests_.end()};
}

void ServiceState::reset()
{
    const std::lock_guard lock(mutex_);
    primary_ = KeyUse{startup_.primaryAllowance};
    backup_ = KeyUse{startup_.backupAllowance};
    faults_.clear();
    forced_ = startup_.forcedConditions;
    english_ = startup_.english;
    pinnedNow_ = startup_.pinnedNow;
    requests_.clear();
}

nlohmann::ordered_json ServiceState::describe() const
{
    const std::lock_guard lock(mutex_);
    nlohmann::ordered_json state;
    const auto keyState = [](const KeyUse &keyUse) {
        nlohmann::ordered_json entry;
        entry["remaining"] = keyUse.remaining ? nlohmann::ordered_json(*keyUse.remaining) : nlohmann::ordered_json("unlimited");
        entry["served"] = keyUse.served;
        entry["refused"] = keyUse.refused;
        return entry;
    };
    state["primary"] = keyState(primary_);
    state["backup"] = keyState(backup_);
    nlohmann::ordered_json faults = nlohmann::ordered_json::array();
    for (const Fault &fault : faults_) {
        nlohmann::ordered_json entry;
        entry["kind"] = faultName(fault.kind);
        entry["count"] = fault.remaining;
        if (fault.kind == FaultKind::delay || fault.kind == FaultKind::drip)
            entry["ms"] = fault.delay.count();
        if (fault.kind == FaultKind::httpError)
            entry["status"] = fault.httpStatus;
        entry["endpoint"] = fault.endpoint ? endpointName(*fault.endpoint) : "any";
        faults.push_back(std::move(entry));
    }
    state["faults"] = std::move(faults);
    nlohmann::ordered_json forced = nlohmann::ordered_json::object();
    for (const auto &[code, condition] : forced_)
        forced["CN" + code] = std::to_string(condition);
    state["forced"] = std::move(forced);
    state["english"] = english_;
    state["pinned"] = pinnedNow_.has_value();
    state["requests"] = requests_.size();
    return state;
}

bool ServiceState::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, duration, [this] { return stopping_; });
}

void ServiceState::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
}

} // namespace velmora::service
