/*
 * Asks the X server for the root window's direct children and counts those that pass the menu
 * test, on a connection of its own that lasts for one call.
 */
#include "MenuWatch.h"

#include <X11/Xlib.h>

namespace pandrel::test {

int menusShown()
{
    Display* dpy = XOpenDisplay(nullptr);
    // Without a display the answer is 0, as with no menu.
    if (!dpy) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    int shown = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
                a.override_redirect && a.width > 1 && a.height > 1)
                ++shown;
        }
        if (children) XFree(children);
    }
    XCloseDisplay(dpy);
    return shown;
}

} // namespace pandrel::test
