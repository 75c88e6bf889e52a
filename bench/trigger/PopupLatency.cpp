// Times how long the resident program takes to show a popup menu, by
// watching the screen's root window for the menu window being mapped.
//
//   popup_latency type WINDOW TEXT   keys TEXT into WINDOW; ms from the last key
//   popup_latency click X Y          clicks at X,Y; ms from the click
//   popup_latency shortcut WINDOW    presses Alt+Shift+Y in WINDOW (a browser with
//                                    the extension); ms from the key
//   popup_latency fills WINDOW PID N OTHER [PROFILE_UPS]
//                                    N fills through the profile menu, with the
//                                    resident set of PID before and along the way;
//                                    OTHER (the browser) is activated before each
//                                    token, as a user comes from the page; the
//                                    profile is chosen by walking up from the
//                                    bottom (default 2: the first sample), so a
//                                    lost key still picks a profile, never the
//                                    editor entry at the top
//
// Run it inside the display session. The popup counted is the first
// override-redirect window of class Kestrup mapped after the trigger.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <string>
#include <strings.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

bool isResidentPopup(Display* dpy, const XMapEvent& map)
{
    if (!map.override_redirect) return false;
    XClassHint hint{};
    if (!XGetClassHint(dpy, map.window, &hint)) return false;
    const bool ours = (hint.res_name && strcasestr(hint.res_name, "kestrup")) ||
                      (hint.res_class && strcasestr(hint.res_class, "kestrup"));
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return ours;
}

// Waits for the next popup of the resident program; false after the timeout.
bool waitForPopup(Display* dpy, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify && isResidentPopup(dpy, ev.xmap)) return true;
        }
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, 5);
    }
    return false;
}

void key(Display* dpy, KeySym sym)
{
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    if (!code) return;
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(dpy, code, 1, &perCode);
    const bool shifted = perCode > 1 && syms[0] != sym && syms[1] == sym;
    XFree(syms);
    const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
    if (shifted) XTestFakeKeyEvent(dpy, shift, True, 0);
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
    if (shifted) XTestFakeKeyEvent(dpy, shift, False, 0);
}

void typeText(Display* dpy, const char* text)
{
    for (const char* c = text; *c; ++c) {
        char name[2] = {*c, 0};
        KeySym sym = XStringToKeysym(name);
        if (*c == '|') sym = XK_bar;
        if (*c == '[') sym = XK_bracketleft;
        if (*c == ']') sym = XK_bracketright;
        if (*c == ' ') sym = XK_space;
        key(dpy, sym);
    }
    XSync(dpy, False);
}

void activate(Display* dpy, Window w)
{
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(dpy, w, &attrs) && attrs.override_redirect) {
        // The hidden strip is no window a manager handles: it takes the focus
        // directly, as the trigger gives it.
        XRaiseWindow(dpy, w);
        XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2; // a pager's request: honoured at once
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, DefaultRootWindow(dpy), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(dpy, False);
    // Wait until the window (or a child of it) holds the focus.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy, &focus, &revert);
        for (Window f = focus; f && f != DefaultRootWindow(dpy);) {
            if (f == w) return;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(dpy, f, &root, &parent, &children, &count)) break;
            if (children) XFree(children);
            f = parent;
        }
        pollfd p{-1, 0, 0};
        poll(&p, 0, 5);
    }
}

long rssKb(long pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// A window may be gone by the time its class is asked for; that is no error here.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Alt+Shift+Y, as a person presses it: modifiers down, the key, all up.
void shortcut(Display* dpy)
{
    const KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L);
    const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
    const KeyCode y = XKeysymToKeycode(dpy, XK_y);
    XTestFakeKeyEvent(dpy, alt, True, 0);
    XTestFakeKeyEvent(dpy, shift, True, 0);
    XTestFakeKeyEvent(dpy, y, True, 0);
    XTestFakeKeyEvent(dpy, y, False, 0);
    XTestFakeKeyEvent(dpy, shift, False, 0);
    XTestFakeKeyEvent(dpy, alt, False, 0);
    XSync(dpy, False);
}

int usage()
{
    std::fprintf(stderr, "usage: popup_latency type WINDOW TEXT | click X Y | shortcut WINDOW | "
                         "fills WINDOW PID N OTHER [PROFILE_UPS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return usage();
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "popup_latency: no display\n");
        return 1;
    }
    XSetErrorHandler(ignoreXError);
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);
    const std::string mode = argv[1];

    if (mode == "shortcut") {
        const Window w = std::strtoul(argv[2], nullptr, 0);
        activate(dpy, w);
        XSync(dpy, True);
        shortcut(dpy);
        const auto t0 = Clock::now();
        if (!waitForPopup(dpy, 30000)) return 1;
        std::printf("%.1f\n", msSince(t0));
        return 0;
    }
    if (argc < 4) return usage();
    if (mode == "type") {
        const Window w = std::strtoul(argv[2], nullptr, 0);
        activate(dpy, w);
        XSync(dpy, True);
        typeText(dpy, argv[3]);
        const auto t0 = Clock::now();
        if (!waitForPopup(dpy, 30000)) return 1;
        std::printf("%.1f\n", msSince(t0));
        return 0;
    }
    if (mode == "click") {
        XTestFakeMotionEvent(dpy, -1, std::atoi(argv[2]), std::atoi(argv[3]), 0);
        XSync(dpy, True);
        XTestFakeButtonEvent(dpy, 1, True, 0);
        XTestFakeButtonEvent(dpy, 1, False, 0);
        XSync(dpy, False);
        const auto t0 = Clock::now();
        if (!waitForPopup(dpy, 60000)) return 1;
        std::printf("%.1f\n", msSince(t0));
        return 0;
    }
    if (mode == "fills" && argc >= 6) {
        const Window w = std::strtoul(argv[2], nullptr, 0);
        const long pid = std::strtol(argv[3], nullptr, 10);
        const int n = std::atoi(argv[4]);
        const Window other = std::strtoul(argv[5], nullptr, 0);
        const int ups = argc > 6 ? std::atoi(argv[6]) : 2;
        const int step = n >= 10 ? n / 10 : 1;
        const auto t0 = Clock::now();
        int retries = 0;
        for (int i = 0; i <= n; ++i) {
            // The menu of the next round opens only after the previous fill
            // returned, since both run on the resident program's one thread.
            // The resident window hands the keyboard to its text box when it
            // becomes active, so it is made active anew each time.
            // A token typed while the text box is still taking the focus is
            // lost; it is typed again, and the retries are counted.
            bool shown = false;
            for (int attempt = 0; attempt < 6 && !shown; ++attempt) {
                if (attempt > 0) ++retries;
                activate(dpy, other);
                activate(dpy, w);
                typeText(dpy, "|[]|");
                shown = waitForPopup(dpy, 5000);
            }
            if (!shown) {
                std::fprintf(stderr, "popup_latency: no menu at fill %d\n", i);
                return 1;
            }
            if (i % step == 0 || i == n) {
                std::printf("%d %ld\n", i, rssKb(pid));
                std::fflush(stdout);
            }
            if (i == n) {
                key(dpy, XK_Escape);
                XSync(dpy, False);
                break;
            }
            for (int u = 0; u < ups; ++u)
                key(dpy, XK_Up);
            key(dpy, XK_Return);
            XSync(dpy, False);
        }
        std::fprintf(stderr, "%d fills in %.1f s (%d tokens typed again)\n", n,
                     msSince(t0) / 1000.0, retries);
        return 0;
    }
    return usage();
}
