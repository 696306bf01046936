#pragma once
#include <functional>
#include <string>
#include <vector>

namespace velmora {

// How the user left the mail composer. Platforms may report values beyond these four; callers treat
// any other value as "not sent".
enum class MailComposeResult { cancelled, saved, sent, failed };

struct MailMessage {
    std::string subject;
    std::vector<std::string> toRecipients;
    std::string body;
};

// The platform's mail composer (on the desktop: a mailto: link through the desktop's opener).
class MailComposer {
public:
    using Completion = std::function<void(MailComposeResult)>;

    virtual ~MailComposer() = default;
    // False when no mail account (or no mail program) is set up.
    virtual bool canSendMail() const = 0;
    // Shows the composer, animated. `finished` runs exactly once, on the main run loop, when the user
    // is done with it; the composer stays on screen until dismiss().
    virtual void present(const MailMessage &message, Completion finished) = 0;
    virtual void dismiss(bool animated) = 0;
};

} // namespace velmora
