/*
 * Picks the browser window that a request works on and turns it into a browser object. A named
 * target is resolved by namedWindow; without one, FindIEWindow scans the top-level windows for a
 * handle and shellWindowFor matches that handle against the shell window list. The class holds no
 * state, so each call asks the window system and the browsers afresh.
 */
#include "components/Scoutel/BrowserLocator.h"

#include <algorithm>

namespace pandrel {

WindowId BrowserLocator::FindIEWindow(IWindowSystem* windows, IBrowserAccess* browsers)
{
    if (!windows) return 0;
    const QString suffix = QString::fromLatin1(kBrowserTitleSuffix);
    // Fetched once before the loop; without browser access the list stays empty and titles alone
    // decide.
    const std::vector<std::int64_t> bridged =
        browsers ? browsers->bridgedBrowserProcesses() : std::vector<std::int64_t>();
    for (WindowId w : windows->topLevelWindows()) {
        // The cut comes first, so the 29-character suffix must start at index 994 or earlier (994
        // + 29 = 1023) to be seen.
        const QString title = windows->windowTitle(w).left(kMaxTitleLength);
        if (title.contains(suffix)) return w;
        if (!bridged.empty() &&
            std::find(bridged.begin(), bridged.end(), windows->processId(w)) != bridged.end())
            return w;
    }
    return 0;
}

std::unique_ptr<IBrowser> BrowserLocator::shellWindowFor(IBrowserAccess* browsers, WindowId window,
                                                         Miss* why,
                                                         std::unique_ptr<IDocument>* docOut)
{
    Miss miss = Miss::NoDocument;
    // No browser window means no target; an entry without a window must not
    // be taken for it.
    if (window == 0) miss = Miss::NoWindow;
    const std::optional<int> count =
        browsers && window != 0 ? browsers->shellWindowCount() : std::nullopt;
    // A count that could not be read is walked as zero entries, which leaves the reason set above.
    for (int i = 0; i < count.value_or(0); ++i) {
        std::unique_ptr<IBrowser> entry = browsers->shellWindowItem(i);
        if (!entry) continue;
        std::unique_ptr<IDocument> doc = entry->document();
        if (!doc) continue;
        const std::optional<QString> typeName = doc->typeName();
        if (!typeName || *typeName != QLatin1String("HTMLDocument")) {
            // The window's handle is read only for a caller that asks why,
            // so the walk costs the same without one.
            if (why && entry->hwnd() == window) miss = Miss::NotHtml;
            continue;
        }
        const std::optional<WindowId> hwnd = entry->hwnd();
        if (hwnd && *hwnd == window) {
            // Moved only on a match, so a failed search leaves the caller's document as it was.
            if (docOut) *docOut = std::move(doc);
            return entry;
        }
    }
    if (why) *why = miss;
    return nullptr;
}

std::optional<std::unique_ptr<IBrowser>>
BrowserLocator::namedWindow(IBrowserAccess* browsers, bool htmlOnly, Miss* why,
                            std::unique_ptr<IDocument>* docOut)
{
    const std::optional<BrowserTarget> target = browsers ? browsers->target() : std::nullopt;
    if (!target) return std::nullopt;
    std::unique_ptr<IBrowser> browser = browsers->browserFor(*target);
    Miss miss = Miss::NoWindow;
    if (browser && htmlOnly) {
        std::unique_ptr<IDocument> doc = browser->document();
        const std::optional<QString> typeName = doc ? doc->typeName() : std::nullopt;
        // Reported only if browser ends up null, so the NotHtml set here for a real HTML document
        // is never seen.
        miss = !typeName ? Miss::NoDocument : Miss::NotHtml;
        if (!typeName || *typeName != QLatin1String("HTMLDocument"))
            browser.reset();
        else if (docOut)
            *docOut = std::move(doc);
    }
    if (!browser && why) *why = miss;
    return browser;
}

} // namespace pandrel
