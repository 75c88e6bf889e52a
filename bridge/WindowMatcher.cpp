#include "bridge/WindowMatcher.h"

#include <algorithm>

namespace pandrel {
namespace {

// Both browsers title a window with its tab's title, a blank and their name.
bool titleOf(const QString& screen, const QString& tab)
{
    return screen == tab || screen.startsWith(tab + QLatin1Char(' '));
}

} // namespace

QHash<uint, WindowId> WindowMatcher::match(std::vector<BrowserWindow> browser,
                                           const std::vector<ScreenWindow>& screen)
{
    std::stable_sort(
        browser.begin(), browser.end(),
        [](const BrowserWindow& a, const BrowserWindow& b) { return a.rank < b.rank; });
    // A title tells first, the longest first, so that "Form" does not take the
    // window of "Form 2"; where titles do not tell, the order does.
    std::vector<const BrowserWindow*> byTitle;
    for (const BrowserWindow& w : browser)
        byTitle.push_back(&w);
    std::stable_sort(byTitle.begin(), byTitle.end(),
                     [](const BrowserWindow* a, const BrowserWindow* b) {
                         return a->title.size() > b->title.size();
                     });
    QHash<uint, WindowId> out;
    std::vector<bool> taken(screen.size(), false);
    std::vector<const BrowserWindow*> unmatched;
    for (const BrowserWindow* p : byTitle) {
        const BrowserWindow& w = *p;
        bool found = false;
        if (!w.title.isEmpty()) {
            for (std::size_t s = 0; s < screen.size() && !found; ++s) {
                if (taken[s] || !titleOf(screen[s].title, w.title)) continue;
                taken[s] = true;
                out.insert(w.id, screen[s].id);
                found = true;
            }
        }
        if (!found) unmatched.push_back(&w);
    }
    // The rest in focus order against the stacking order.
    std::stable_sort(
        unmatched.begin(), unmatched.end(),
        [](const BrowserWindow* a, const BrowserWindow* b) { return a->rank < b->rank; });
    std::size_t s = 0;
    for (const BrowserWindow* w : unmatched) {
        while (s < screen.size() && taken[s])
            ++s;
        if (s == screen.size()) break;
        taken[s] = true;
        out.insert(w->id, screen[s].id);
    }
    return out;
}

} // namespace pandrel
