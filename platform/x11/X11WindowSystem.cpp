#include "platform/x11/X11WindowSystem.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace pandrel {

Q_LOGGING_CATEGORY(lcX11, "pandrel.x11", QtInfoMsg)

namespace {

int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

// Windows come and go under our feet; a request about a window that is gone
// must fail quietly rather than end the program.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* dpy) : m_dpy(dpy), m_previous(XSetErrorHandler(ignoreError)) {}
    ~ErrorTrap()
    {
        XSync(m_dpy, False);
        XSetErrorHandler(m_previous);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    Display* m_dpy;
    int (*m_previous)(Display*, XErrorEvent*);
};

constexpr long kNetWmStateAdd = 1;
// Requests from a pager or task bar are honoured by window managers that
// refuse focus stealing from applications.
constexpr long kSourcePager = 2;
constexpr long kIconicState = 3;

} // namespace

X11WindowSystem::X11WindowSystem()
{
    m_display = XOpenDisplay(nullptr);
    if (m_display)
        m_root = DefaultRootWindow(m_display);
    else
        qCWarning(lcX11, "cannot open the display %s: no windows are found", XDisplayName(nullptr));
}

X11WindowSystem::~X11WindowSystem()
{
    if (m_display) XCloseDisplay(m_display);
}

unsigned long X11WindowSystem::atom(const char* name)
{
    return XInternAtom(m_display, name, False);
}

std::vector<unsigned long> X11WindowSystem::windowListProperty(unsigned long window,
                                                               const char* property)
{
    std::vector<unsigned long> out;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, window, atom(property), 0, 1L << 20, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Format-32 data arrives as an array of longs whatever the word size.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + count);
    }
    if (data) XFree(data);
    return out;
}

bool X11WindowSystem::windowManagerRuns()
{
    if (!m_display) return false;
    ErrorTrap trap(m_display);
    const auto check = windowListProperty(m_root, "_NET_SUPPORTING_WM_CHECK");
    if (check.empty()) return false;
    // A manager that died leaves its property behind; its check window tells.
    const auto self = windowListProperty(check[0], "_NET_SUPPORTING_WM_CHECK");
    return !self.empty() && self[0] == check[0];
}

std::vector<WindowId> X11WindowSystem::rootChildren()
{
    std::vector<WindowId> out;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(m_display, m_root, &root, &parent, &children, &n) && children) {
        // Bottom to top; callers want the frontmost first.
        for (unsigned int i = n; i > 0; --i)
            out.push_back(WindowId(children[i - 1]));
    }
    if (children) XFree(children);
    return out;
}

std::vector<WindowId> X11WindowSystem::topLevelWindows()
{
    if (!m_display) return {};
    if (windowManagerRuns()) {
        auto stacking = windowListProperty(m_root, "_NET_CLIENT_LIST_STACKING");
        // Some managers announce the stacking list and never set it (xfwm4);
        // their client list names the same windows, and the frames below
        // put them in order.
        if (stacking.empty()) stacking = windowListProperty(m_root, "_NET_CLIENT_LIST");
        std::vector<WindowId> out;
        for (auto it = stacking.rbegin(); it != stacking.rend(); ++it)
            out.push_back(WindowId(*it));
        // Not every manager keeps that list in true stacking order (icewm's
        // does not follow activation), so the order of the frames among the
        // root's children, which the server itself keeps, decides.
        ErrorTrap trap(m_display);
        const std::vector<WindowId> frames = rootChildren();
        std::vector<std::pair<std::size_t, WindowId>> ranked;
        for (WindowId w : out) {
            const WindowId frame = frameOf(w);
            const auto at = std::find(frames.begin(), frames.end(), frame);
            ranked.emplace_back(std::size_t(at - frames.begin()), w);
        }
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < ranked.size(); ++i)
            out[i] = ranked[i].second;
        return out;
    }
    ErrorTrap trap(m_display);
    return rootChildren();
}

WindowId X11WindowSystem::frameOf(WindowId window)
{
    Window current = window;
    for (int depth = 0; depth < 16; ++depth) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(m_display, current, &root, &parent, &children, &n)) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return WindowId(current);
        current = parent;
    }
    return 0;
}

QString X11WindowSystem::windowTitle(WindowId window)
{
    if (!m_display || window == 0) return {};
    ErrorTrap trap(m_display);
    QString title;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, window, atom("_NET_WM_NAME"), 0, 1L << 16, False,
                           atom("UTF8_STRING"), &type, &format, &count, &after, &data) == Success &&
        data && format == 8 && type == atom("UTF8_STRING")) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(count));
    }
    if (data) XFree(data);
    if (!title.isEmpty()) return title;

    XTextProperty text{};
    if (XGetWMName(m_display, window, &text) && text.value) {
        char** list = nullptr;
        int n = 0;
        if (Xutf8TextPropertyToTextList(m_display, &text, &list, &n) >= Success && list && n > 0)
            title = QString::fromUtf8(list[0]);
        else
            title = QString::fromLatin1(reinterpret_cast<const char*>(text.value),
                                        qsizetype(text.nitems));
        if (list) XFreeStringList(list);
        XFree(text.value);
    }
    return title;
}

WindowId X11WindowSystem::findWindow(const QString& title)
{
    if (!m_display) return 0;
    for (WindowId w : topLevelWindows())
        if (windowTitle(w) == title) return w;
    // A window the user has hidden is no longer in the manager's client list
    // but stays a child of the root, where a search by caption still finds it.
    if (windowManagerRuns()) {
        std::vector<WindowId> children;
        {
            ErrorTrap trap(m_display);
            children = rootChildren();
        }
        for (WindowId w : children)
            if (windowTitle(w) == title) return w;
    }
    return 0;
}

bool X11WindowSystem::isMinimised(WindowId window)
{
    if (!m_display || window == 0) return false;
    ErrorTrap trap(m_display);
    const auto states = windowListProperty(window, "_NET_WM_STATE");
    if (std::find(states.begin(), states.end(), atom("_NET_WM_STATE_HIDDEN")) != states.end())
        return true;
    const auto wmState = windowListProperty(window, "WM_STATE");
    return !wmState.empty() && long(wmState[0]) == kIconicState;
}

void X11WindowSystem::restore(WindowId window)
{
    if (!m_display || window == 0) return;
    ErrorTrap trap(m_display);
    // Mapping an iconic or withdrawn window brings it back to the normal state.
    XMapWindow(m_display, window);
    XFlush(m_display);
}

void X11WindowSystem::sendClientMessage(WindowId window, const char* type, long l0, long l1,
                                        long l2)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.serial = 0;
    ev.xclient.send_event = True;
    ev.xclient.display = m_display;
    ev.xclient.window = window;
    ev.xclient.message_type = atom(type);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

void X11WindowSystem::raiseAndActivate(WindowId window)
{
    if (!m_display || window == 0) return;
    const bool wm = windowManagerRuns();
    ErrorTrap trap(m_display);
    // A window no manager handles (the resident strip while out of sight) is
    // raised and focused directly; the manager would ignore the request.
    if (wm && !isUnmanaged(window)) {
        sendClientMessage(window, "_NET_ACTIVE_WINDOW", kSourcePager, CurrentTime, 0);
    } else {
        XRaiseWindow(m_display, window);
        XWindowAttributes attrs{};
        if (XGetWindowAttributes(m_display, window, &attrs) && attrs.map_state == IsViewable)
            XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    }
    XFlush(m_display);
}

void X11WindowSystem::setTopmost(WindowId window)
{
    if (!m_display || window == 0) return;
    const bool wm = windowManagerRuns();
    ErrorTrap trap(m_display);
    XWindowAttributes attrs{};
    const bool mapped =
        XGetWindowAttributes(m_display, window, &attrs) && attrs.map_state != IsUnmapped;
    const Atom above = atom("_NET_WM_STATE_ABOVE");
    if (wm && mapped) {
        sendClientMessage(window, "_NET_WM_STATE", kNetWmStateAdd, long(above), 0);
    } else if (!mapped) {
        // Before mapping, the window's own property is what the manager reads.
        auto states = windowListProperty(window, "_NET_WM_STATE");
        if (std::find(states.begin(), states.end(), above) == states.end()) {
            states.push_back(above);
            std::vector<long> data(states.begin(), states.end());
            XChangeProperty(m_display, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
        }
    } else {
        XRaiseWindow(m_display, window);
    }
    XFlush(m_display);
}

WindowId X11WindowSystem::activeWindow()
{
    if (!m_display) return 0;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    if (focus == None || focus == PointerRoot) focus = None;
    if (windowManagerRuns()) {
        ErrorTrap trap(m_display);
        // The manager does not know of a window it does not handle, so when
        // such a window holds the focus it is the active one.
        if (focus != None && isUnmanaged(WindowId(focus))) return WindowId(focus);
        const auto active = windowListProperty(m_root, "_NET_ACTIVE_WINDOW");
        return active.empty() ? 0 : WindowId(active[0]);
    }
    return WindowId(focus);
}

void X11WindowSystem::returnFocusToManaged()
{
    if (!m_display || !windowManagerRuns()) return;
    const auto viewable = [&](WindowId w) {
        XWindowAttributes attrs{};
        return XGetWindowAttributes(m_display, Window(w), &attrs) && attrs.map_state == IsViewable;
    };
    WindowId target = 0;
    {
        ErrorTrap trap(m_display);
        const auto active = windowListProperty(m_root, "_NET_ACTIVE_WINDOW");
        if (!active.empty() && active[0] != None && viewable(WindowId(active[0])))
            target = WindowId(active[0]);
    }
    // Some managers forget their active window once an unmanaged one takes
    // the focus; the frontmost window they manage is then the one.
    if (!target)
        for (WindowId w : topLevelWindows()) {
            ErrorTrap trap(m_display);
            if (viewable(w)) {
                target = w;
                break;
            }
        }
    if (!target) return;
    ErrorTrap trap(m_display);
    XSetInputFocus(m_display, Window(target), RevertToParent, CurrentTime);
    XFlush(m_display);
}

bool X11WindowSystem::isUnmanaged(WindowId window)
{
    XWindowAttributes attrs{};
    return XGetWindowAttributes(m_display, window, &attrs) && attrs.override_redirect &&
           attrs.map_state == IsViewable;
}

std::int64_t X11WindowSystem::processId(WindowId window)
{
    if (!m_display || window == 0) return 0;
    ErrorTrap trap(m_display);
    const auto pid = windowListProperty(window, "_NET_WM_PID");
    return pid.empty() ? 0 : std::int64_t(pid[0]);
}

} // namespace pandrel
