#pragma once
#include "platform/MailComposer.h"

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmora::fake {

// Records what was composed; the test finishes the composer by hand with finish().
class FakeMailComposer final : public MailComposer {
public:
    bool canSendMail() const override { return hasAccount; }
    void present(const MailMessage &message, Completion finished) override
    {
        presented.push_back(message);
        pending_ = std::move(finished);
        isShown = true;
    }
    void dismiss(bool animated) override
    {
        isShown = false;
        dismissals.push_back(animated);
    }

    // The user leaves the composer with `result`.
    void finish(MailComposeResult result)
    {
        if (!pending_)
            throw std::logic_error("FakeMailComposer: no composer is open");
        auto done = std::exchange(pending_, nullptr);
        done(result);
    }

    bool hasAccount = true;
    bool isShown = false;
    std::vector<MailMessage> presented;
    std::vector<bool> dismissals; // the `animated` of each dismiss()

private:
    Completion pending_;
};

} // namespace velmora::fake
