#pragma once
#include "platform/Platform.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <filesystem>

namespace velmora {

// The open-source notices: the bundled page "opensource.html", shown as it stands.
class OpenSourceViewController : public ViewController {
public:
    // `resources`: the folder of the application's resources, where the page lies.
    OpenSourceViewController(const Platform &platform, std::filesystem::path resources)
        : resourceDirectory(std::move(resources)), platform_(platform)
    {
    }

    const std::filesystem::path resourceDirectory;

    WebView webView;
    Label titleLabel;
    Button closeButton;
    Color barTintColor; // set on load

    static constexpr std::string_view pageName = "opensource.html";

    // Loads the page; a page that cannot be read leaves the view empty (and says so in the log).
    void viewDidLoad() override;
    Elements elements() override;

    void close();

private:
    const Platform &platform_;
    Token closing_;
};

} // namespace velmora
