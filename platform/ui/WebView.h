#pragma once
#include "View.h"

#include <optional>
#include <string>

namespace velmora {

// Shows one page handed over as bytes. The host renders what it can of it (on the desktop a rich-text
// view; links open in the desktop's browser).
class WebView : public View {
public:
    struct Page {
        std::string data;
        std::string mimeType;         // e.g. "text/html"
        std::string textEncodingName; // e.g. "UTF-8"
        std::string baseURL;          // where relative references (pictures, styles) are looked up
        bool operator==(const Page &) const = default;
    };

    const char *kind() const override { return "webView"; }

    // The page last loaded, if any.
    const std::optional<Page> &page() const { return page_; }
    void loadData(std::string data, std::string mimeType, std::string textEncodingName, std::string baseURL)
    {
        page_ = Page{std::move(data), std::move(mimeType), std::move(textEncodingName), std::move(baseURL)};
        changed.emit();
    }

private:
    std::optional<Page> page_;
};

} // namespace velmora
