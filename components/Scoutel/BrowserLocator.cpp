#include "components/Scoutel/BrowserLocator.h"

namespace pandrel {

WindowId BrowserLocator::FindIEWindow(IWindowSystem* windows)
{
    if (!windows) return 0;
    const QString suffix = QString::fromLatin1(kBrowserTitleSuffix);
    for (WindowId w : windows->topLevelWindows()) {
        const QString title = windows->windowTitle(w).left(kMaxTitleLength);
        if (title.contains(suffix)) return w;
    }
    return 0;
}

std::unique_ptr<IBrowser> BrowserLocator::shellWindowFor(IBrowserAccess* browsers, WindowId window)
{
    // No browser window means no target; an entry without a window must not
    // be taken for it.
    if (!browsers || window == 0) return nullptr;
    const std::optional<int> count = browsers->shellWindowCount();
    if (!count) return nullptr;
    for (int i = 0; i < *count; ++i) {
        std::unique_ptr<IBrowser> entry = browsers->shellWindowItem(i);
        if (!entry) continue;
        std::unique_ptr<IDocument> doc = entry->document();
        if (!doc) continue;
        const std::optional<QString> typeName = doc->typeName();
        if (!typeName || *typeName != QLatin1String("HTMLDocument")) continue;
        const std::optional<WindowId> hwnd = entry->hwnd();
        if (hwnd && *hwnd == window) return entry;
    }
    return nullptr;
}

} // namespace pandrel
