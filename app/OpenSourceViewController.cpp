#include "OpenSourceViewController.h"

#include "SettingViewController.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/ui/Host.h"

namespace velmora {

void OpenSourceViewController::viewDidLoad()
{
    barTintColor = SettingViewController::styleNavigationBar(platform_.pictures, titleLabel, closeButton);
    titleLabel.setText("开源组件");
    closing_ = closeButton.tapped.connect([this] { close(); });

    const auto file = resourceDirectory / pageName;
    std::string error;
    auto bytes = readWholeFile(file, &error);
    if (!bytes) {
        logLine("cannot show the open-source notices: " + error);
        return;
    }
    std::string baseURL = "file://" + resourceDirectory.string();
    if (!baseURL.ends_with('/'))
        baseURL += '/';
    webView.loadData(std::string(bytes->begin(), bytes->end()), "text/html", "UTF-8", std::move(baseURL));
}

ViewController::Elements OpenSourceViewController::elements()
{
    return {{"titleLabel", &titleLabel}, {"closeButton", &closeButton}, {"webView", &webView}};
}

void OpenSourceViewController::close()
{
    host().dismiss(true);
}

} // namespace velmora
