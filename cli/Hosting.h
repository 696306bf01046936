#pragma once
#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/SettingsStore.h"
#include "platform/ui/Host.h"
#include "platform/ui/WidgetHost.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What the terminal host puts around the controllers: its screen, a clock that can be pinned,
// settings that a preview must not write, and an HTTP client it can watch.
namespace velmora::cli {

// A terminal has no window: alerts are collected for stderr, transitions lead nowhere, and a page is
// the topmost view only once the host has shown it.
class TerminalHost final : public Host, public WidgetHost {
public:
    // A phone-sized screen, as the window uses, so rows and particles are laid out the same way.
    static constexpr Size screen{414, 736};

    void present(const Alert &alert) override { alerts.push_back(alert); }
    void performSegue(ViewController &, const std::string &identifier) override { segues.push_back(identifier); }
    bool isTopViewInWindow(const ViewController &controller) const override
    {
        return shownPage && shownPage(controller);
    }
    void dismiss(bool) override {}
    Size screenSize() const override { return screen; }
    void setPreferredContentSize(Size) override {}

    std::vector<Alert> alerts;
    std::vector<std::string> segues;
    std::function<bool(const ViewController &)> shownPage; // none: no page is on screen
};

// A store that reads through to another and keeps its own writes in memory: a preview of another
// moment must not leave that moment's stamps in the files the window and the widget read.
class OverlayStore final : public SettingsStore {
public:
    explicit OverlayStore(SettingsStore &base) : base_(base) {}
    std::optional<SettingValue> storedValue(std::string_view key) const override
    {
        if (auto it = written_.find(key); it != written_.end())
            return it->second;
        return base_.storedValue(key);
    }
    std::vector<std::optional<SettingValue>> storedValues(const std::vector<std::string_view> &keys) const override
    {
        auto values = base_.storedValues(keys); // one read of the base, as the caller asked
        for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i)
            if (auto it = written_.find(keys[i]); it != written_.end())
                values[i] = it->second;
        return values;
    }
    void setValue(std::string_view key, SettingValue value) override { written_[std::string(key)] = std::move(value); }
    void removeValue(std::string_view key) override { written_[std::string(key)] = std::nullopt; }
    bool synchronize() override { return true; }

private:
    SettingsStore &base_;
    std::map<std::string, std::optional<SettingValue>, std::less<>> written_;
};

class OverlaySettings final : public SettingsSystem {
public:
    explicit OverlaySettings(SettingsSystem &base) : base_(base), standard_(base.standard()) {}
    SettingsStore &standard() override { return standard_; }
    SettingsStore *suite(std::string_view name) override
    {
        if (auto it = suites_.find(name); it != suites_.end())
            return it->second.get();
        SettingsStore *base = base_.suite(name);
        if (!base)
            return nullptr;
        return suites_.emplace(std::string(name), std::make_unique<OverlayStore>(*base)).first->second.get();
    }

private:
    SettingsSystem &base_;
    OverlayStore standard_;
    std::map<std::string, std::unique_ptr<OverlayStore>, std::less<>> suites_;
};

// Passes requests on and keeps count: how many are still out (the host waits for them), how many
// failed, and whether an answer carried live data from Open-Meteo (which must then be credited).
class WatchedHttpClient final : public HttpClient {
public:
    explicit WatchedHttpClient(HttpClient &inner) : inner_(inner) {}

    Token get(const std::string &url, const HttpHeaders &headers, Completion completion) override;
    std::string lastFailure() const override { return inner_.lastFailure(); }

    int inFlight() const { return inFlight_; }
    int sent() const { return sent_; }
    int failures() const { return failures_; }
    bool liveData() const { return liveData_; }

private:
    HttpClient &inner_;
    // The requests out, by number: kept here because a caller may release its token and still wait
    // for the answer.
    std::map<int, Token> requests_;
    int nextRequest_ = 0;
    int inFlight_ = 0;
    int sent_ = 0;
    int failures_ = 0;
    bool liveData_ = false;
};

} // namespace velmora::cli
