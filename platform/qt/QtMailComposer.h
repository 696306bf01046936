#pragma once
#include "platform/MailComposer.h"
#include "platform/RunLoop.h"

#include <functional>
#include <string>

namespace velmora {

// The mail composer of the desktop: a mailto: link handed to the desktop's mail program. The program
// composes and sends; we only learn whether it could be started, so the result is "failed" when it
// could not and otherwise a value beyond the four (the message is in the user's hands, not sent).
class QtMailComposer final : public MailComposer {
public:
    // Opens a URL, true when the desktop took it (QDesktopServices by default).
    using Opener = std::function<bool(const std::string &url)>;
    // Whether a mail program is set up (by default: the desktop names one for mailto:).
    using Available = std::function<bool()>;

    static constexpr auto handedOver = static_cast<MailComposeResult>(4);

    QtMailComposer(RunLoop &runLoop, Opener open = {}, Available available = {});

    // "mailto:a@b?subject=…&body=…" with every part percent-encoded, so nothing in a subject or an
    // address can add header fields or recipients.
    static std::string mailtoURL(const MailMessage &message);

    bool canSendMail() const override;
    void present(const MailMessage &message, Completion finished) override;
    void dismiss(bool) override {}

private:
    RunLoop &runLoop_;
    Opener open_;
    Available available_;
};

} // namespace velmora
