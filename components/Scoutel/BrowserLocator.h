#pragma once

#include "platform/BrowserAccess.h"
#include "platform/WindowSystem.h"

#include <QString>
#include <memory>
#include <optional>

namespace pandrel {

// A top-level window whose title contains this text is a browser window.
inline constexpr const char* kBrowserTitleSuffix = "- Microsoft Internet Explorer";
// Titles are read as the platform reads them: into a buffer of 1,024 characters.
inline constexpr int kMaxTitleLength = 1023;

// The window choice the whole-form filler and the locator share, so both
// operate on the same browser window.
class BrowserLocator final {
public:
    // FindIEWindow: the frontmost top-level window whose title carries the
    // browser suffix, or that belongs to a browser whose bridge is connected;
    // 0 when there is none.
    static WindowId FindIEWindow(IWindowSystem* windows, IBrowserAccess* browsers = nullptr);
    // Why shellWindowFor found no entry, for a caller that logs it.
    enum class Miss { NoWindow, NoDocument, NotHtml };
    // The shell window list entry showing an HTML document in that window, or
    // null. Entries whose document or handle cannot be read never match.
    // doc, if given, receives the document found, which saves the caller a
    // round trip to the browser for it.
    static std::unique_ptr<IBrowser> shellWindowFor(IBrowserAccess* browsers, WindowId window,
                                                    Miss* why = nullptr,
                                                    std::unique_ptr<IDocument>* doc = nullptr);
    // The window a request named (IBrowserAccess::target), which takes the
    // place of the frontmost one: nullopt when no window is named, else that
    // window, or null when no server of this user shows it (or, with
    // htmlOnly, it shows no HTML document; doc as above).
    static std::optional<std::unique_ptr<IBrowser>>
    namedWindow(IBrowserAccess* browsers, bool htmlOnly, Miss* why = nullptr,
                std::unique_ptr<IDocument>* doc = nullptr);
};

} // namespace pandrel
