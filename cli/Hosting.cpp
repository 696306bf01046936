#include "Hosting.h"

#include "core/WeatherReader.h"

namespace velmora::cli {

namespace {

// Whether the answer's weather came from Open-Meteo: velmora-service names the source of every
// city's weather in its "basic" block.
bool fromOpenMeteo(const JsonValue &answer)
{
    const auto elements = answer[WeatherReader::answerKey];
    if (!elements)
        return false;
    for (const JsonValue element : elements->elements())
        if (const auto basic = element["basic"]; basic && basic->string("source") == "open-meteo")
            return true;
    return false;
}

} // namespace

Token WatchedHttpClient::get(const std::string &url, const HttpHeaders &headers, Completion completion)
{
    const int id = nextRequest_++;
    ++inFlight_;
    ++sent_;
    // Settled exactly once: by the answer, or by the caller cancelling the request.
    const auto settle = [this, id] {
        const auto it = requests_.find(id);
        if (it == requests_.end())
            return false;
        it->second.release(); // over or cancelled already: nothing left to cancel
        requests_.erase(it);
        --inFlight_;
        return true;
    };
    Token inner = inner_.get(url, headers, [this, settle, completion = std::move(completion)](std::optional<JsonValue> answer) {
        settle();
        if (!answer)
            ++failures_;
        else if (fromOpenMeteo(*answer))
            liveData_ = true;
        if (completion)
            completion(std::move(answer));
    });
    requests_.emplace(id, std::move(inner));
    return Token([this, id, settle] {
        if (auto it = requests_.find(id); it != requests_.end()) {
            Token cancelled = std::move(it->second);
            settle();
            cancelled.cancel();
        }
    });
}

} // namespace velmora::cli
