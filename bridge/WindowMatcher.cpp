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
    std::stable_sort(browser.begin(), browser.end(),
                     [](const BrowserWindow& a, const BrowserWindow& b) { return a.rank < b.rank; });
    QHash<uint, WindowId> out;
    std::vector<bool> taken(screen.size(), false);
    std::vector<const BrowserWindow*> unmatched;
    // A title tells first; where titles do not, the order does.
    for (const BrowserWindow& w : browser) {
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
