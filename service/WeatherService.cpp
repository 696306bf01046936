#include "service/WeatherService.h"

#include "service/AnswerWriter.h"
#include "service/LocalTime.h"

#include <charconv>

namespace velmora::service {

using nlohmann::ordered_json;

namespace {

std::string param(const Request &request, const std::string &name)
{
    const auto found = request.params.find(name);
    return found == request.params.end() ? std::string() : found->second;
}

bool hasParam(const Request &request, const std::string &name) { return request.params.count(name) > 0; }

std::optional<long long> parseCount(std::string_view text)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

Reply jsonReply(int status, const ordered_json &body)
{
    Reply reply;
    reply.status = status;
    reply.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return reply;
}

Reply controlError(const std::string &message)
{
    ordered_json body;
    body["ok"] = false;
    body["error"] = message;
    return jsonReply(400, body);
}

Reply notFound()
{
    Reply reply;
    reply.status = 404;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = "not found\n";
    return reply;
}

// The live upstream failed: an HTTP error whose body is not JSON, so clients treat it as a failed
// exchange (their error dialog) and keep the weather they have.
Reply upstreamFailure(int status, std::string_view what)
{
    Reply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = std::string(what) + "\n";
    return reply;
}

Reply limitedReply()
{
    Reply reply;
    reply.body = answerText({statusElement(status::noMoreRequests)});
    return reply;
}

// What a misconfigured gateway in front of the service sends.
constexpr std::string_view nonJsonBody =
    "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n<center><h1>502 Bad Gateway</h1></center>\r\n"
    "</body>\r\n</html>\r\n";

// The faults that break the transfer itself keep the normal answer and change only how it goes out.
void setDelivery(const Fault &fault, Reply &reply)
{
    switch (fault.kind) {
    case FaultKind::reset:
        reply.delivery = Reply::Delivery::halfThenClose;
        break;
    case FaultKind::drip:
        reply.delivery = Reply::Delivery::drip;
        reply.dripInterval = fault.delay;
        break;
    case FaultKind::huge:
        reply.delivery = Reply::Delivery::huge;
        break;
    default:
        break;
    }
}

} // namespace

WeatherService::WeatherService(const CityTable &cities, const WeatherTerms &terms, const WeatherSource &source,
                               ServiceState &state)
    : cities_(cities), terms_(terms), source_(source), state_(state)
{
}

std::vector<const CityRecord *> WeatherService::citiesNamed(std::string_view nameOrId) const
{
    if (const CityRecord *city = cities_.byId(nameOrId))
        return {city};
    return cities_.byName(nameOrId);
}

Reply WeatherService::handle(const Request &request) const
{
    if (request.path == primaryPath || request.path == backupPath) {
        const Endpoint endpoint = request.path == primaryPath ? Endpoint::primary : Endpoint::backup;
        const std::string key = endpoint == Endpoint::primary ? param(request, "key") : request.apikey;
        state_.record({std::string(endpointName(endpoint)), request.target, request.apikey, state_.keyVerdict(endpoint, key)});
        return weather(endpoint, request);
    }
    if (request.path.starts_with(controlPrefix)) {
        // The control paths show what others asked and change what they get: only the service's own
        // user may use them.
        if (!request.fromLoopback || !request.fromOwner) {
            Reply reply = notFound();
            reply.status = 403;
            reply.body = request.fromLoopback ? "control is answered to the service's own user only\n"
                                              : "control is answered on loopback only\n";
            return reply;
        }
        return control(request);
    }
    state_.record({"other", request.target, request.apikey, {}});
    return notFound();
}

Reply WeatherService::weather(Endpoint endpoint, const Request &request) const
{
    // Faults stand for trouble between client and service: a dropped or garbled exchange never reaches
    // the service, so it uses up nothing of the key's allowance.
    const std::optional<Fault> fault = state_.takeFault(endpoint);
    if (fault) {
        switch (fault->kind) {
        case FaultKind::delay:
            if (!state_.pause(fault->delay)) {
                Reply dropped;
                dropped.dropConnection = true;
                return dropped;
            }
            break;
        case FaultKind::drop: {
            Reply dropped;
            dropped.dropConnection = true;
            return dropped;
        }
        case FaultKind::nonJson: {
            Reply page;
            page.contentType = "text/html";
            page.body = nonJsonBody;
            return page;
        }
        case FaultKind::httpError:
        case FaultKind::wrongTypes:
        case FaultKind::reset:
        case FaultKind::drip:
        case FaultKind::huge:
            break;
        }
    }

    std::vector<ordered_json> elements;
    const std::string key = endpoint == Endpoint::primary ? param(request, "key") : request.apikey;
    switch (state_.admit(endpoint, key)) {
    case Admission::invalidKey:
        elements.push_back(statusElement(status::invalidKey));
        break;
    case Admission::exhausted:
        elements.push_back(statusElement(status::noMoreRequests));
        break;
    case Admission::ok: {
        std::vector<const CityRecord *> found;
        if (hasParam(request, "cityid"))
            found = cities_.byId(param(request, "cityid")) ? std::vector{cities_.byId(param(request, "cityid"))}
                                                           : std::vector<const CityRecord *>{};
        else if (hasParam(request, "city"))
            found = cities_.search(param(request, "city"));
        else {
            elements.push_back(statusElement(status::paramInvalid));
            break;
        }
        const Date now = state_.now();
        const AnswerStyle style{state_.english()};
        for (const CityRecord *city : found) {
            SourceAnswer answer = source_.lookUp(*city, now);
            switch (answer.outcome) {
            case SourceOutcome::ok:
                break;
            case SourceOutcome::unknownCity:
                continue;
            case SourceOutcome::upstreamLimited:
                // The primary path says so in the protocol, and the clients turn to the backup path.
                // Behind the backup there is the same upstream, so the backup fails the way an
                // unreachable service does: the clients keep the weather they have.
                if (endpoint == Endpoint::primary)
                    return limitedReply();
                return upstreamFailure(503, "the upstream weather service's request limit is used up");
            case SourceOutcome::upstreamFailed:
                // Never a half answer and never made-up weather: an error the clients show as such.
                return upstreamFailure(502, "the upstream weather service did not answer usably");
            }
            std::optional<CityWeather> &weather = answer.weather;
            if (!weather)
                continue;
            if (const std::optional<int> forced = source_.live() ? std::nullopt : state_.forcedCondition(city->code)) {
                weather->now.conditionCode = *forced;
                weather->days[0].codeDay = *forced;
                weather->days[0].codeNight = *forced;
            }
            elements.push_back(cityElement(*city, *weather, terms_, style));
        }
        if (elements.empty())
            elements.push_back(statusElement(status::unknownCity));
        break;
    }
    }

    Reply reply;
    if (fault && fault->kind == FaultKind::wrongTypes) {
        for (ordered_json &element : elements)
            numbersAsNumbers(element);
    }
    reply.body = answerText(elements);
    if (fault && fault->kind == FaultKind::httpError)
        reply.status = fault->httpStatus;
    if (fault)
        setDelivery(*fault, reply);
    return reply;
}

Reply WeatherService::control(const Request &request) const
{
    const std::string command = request.path.substr(controlPrefix.size());
    ordered_json body;
    body["ok"] = true;

    if (command == "reset") {
        state_.reset();
    } else if (command == "state") {
        // Answered below.
    } else if (command == "requests") {
        ordered_json log = ordered_json::array();
        for (const RequestRecord &record : state_.requests()) {
            ordered_json entry;
            entry["endpoint"] = record.endpoint;
            entry["target"] = record.target;
            entry["apikey"] = record.apikey;
            if (!record.key.empty())
                entry["key"] = record.key;
            log.push_back(std::move(entry));
        }
        body["requests"] = std::move(log);
        return jsonReply(200, body);
    } else if (command == "allowance") {
        const std::string which = hasParam(request, "endpoint") ? param(request, "endpoint") : "primary";
        const std::optional<Endpoint> endpoint = endpointNamed(which);
        if (!endpoint)
            return controlError("endpoint must be primary or backup");
        const std::string remaining = param(request, "remaining");
        if (remaining == "unlimited") {
            state_.setAllowance(*endpoint, std::nullopt);
        } else if (const auto count = parseCount(remaining)) {
            state_.setAllowance(*endpoint, *count);
        } else {
            return controlError("remaining must be a count or \"unlimited\"");
        }
    } else if (command == "fault") {
        const std::string kindName = param(request, "kind");
        if (kindName == "none") {
            state_.clearFaults();
        } else {
            const std::optional<FaultKind> kind = faultNamed(kindName);
            if (!kind)
                return controlError("kind must be delay, drop, nonjson, http500, wrongtypes, reset, drip, huge or none");
            Fault fault;
            fault.kind = *kind;
            const auto count = hasParam(request, "count") ? parseCount(param(request, "count")) : std::optional<long long>(1);
            if (!count || *count < 1 || *count > 1'000'000)
                return controlError("count must be a whole number from 1");
            fault.remaining = static_cast<int>(*count);
            if (hasParam(request, "ms")) {
                const auto ms = parseCount(param(request, "ms"));
                if (!ms || *ms > 600'000)
                    return controlError("ms must be a whole number of milliseconds up to 600000");
                fault.delay = std::chrono::milliseconds(*ms);
            } else if (fault.kind == FaultKind::delay) {
                fault.delay = std::chrono::milliseconds(1000);
            } else if (fault.kind == FaultKind::drip) {
                fault.delay = std::chrono::milliseconds(100);
            }
            if (hasParam(request, "status")) {
                const auto code = parseCount(param(request, "status"));
                if (!code || *code < 400 || *code > 599)
                    return controlError("status must be an HTTP error status, 400 to 599");
                fault.httpStatus = static_cast<int>(*code);
            }
            if (hasParam(request, "endpoint") && param(request, "endpoint") != "any") {
                fault.endpoint = endpointNamed(param(request, "endpoint"));
                if (!fault.endpoint)
                    return controlError("endpoint must be primary, backup or any");
            }
            state_.arm(fault);
        }
    } else if (command == "weather") {
        const std::vector<const CityRecord *> found = citiesNamed(param(request, "city"));
        if (found.empty())
            return controlError("no city \"" + param(request, "city") + "\"");
        const std::string conditionName = param(request, "condition");
        if (source_.live() && !(conditionName.empty() || conditionName == "none"))
            return controlError("live weather is never altered; forced conditions are for synthetic weather");
        if (conditionName.empty() || conditionName == "none") {
            for (const CityRecord *city : found)
                state_.unforce(city->code);
        } else {
            const ConditionTerm *condition = terms_.conditionNamed(conditionName);
            if (!condition)
                return controlError("no condition \"" + conditionName + "\"");
            for (const CityRecord *city : found)
                state_.force(city->code, condition->code);
        }
    } else if (command == "english") {
        const std::string on = param(request, "on");
        if (on != "0" && on != "1")
            return controlError("on must be 1 or 0");
        state_.setEnglish(on == "1");
    } else if (command == "now") {
        const std::string instant = param(request, "instant");
        if (instant == "system") {
            state_.pinClock(std::nullopt);
        } else if (const std::optional<Date> pinned = parseInstant(instant)) {
            state_.pinClock(*pinned);
        } else {
            return controlError("instant must be an ISO-8601 instant with offset, or \"system\"");
        }
    } else {
        return notFound();
    }
    body["state"] = state_.describe();
    return jsonReply(200, body);
}

} // namespace velmora::service
