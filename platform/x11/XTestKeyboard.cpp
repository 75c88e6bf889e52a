#include "platform/x11/XTestKeyboard.h"

#include "platform/x11/X11WindowSystem.h"

#include <QDeadlineTimer>
#include <QList>
#include <poll.h>
#include <vector>

// Xlib's macros clash with Qt's names, so it comes last.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace pandrel {
namespace {

unsigned long keysymFor(char32_t c)
{
    switch (c) {
    case U'\n':
    case U'\r':
        return XK_Return;
    case U'\t':
        return XK_Tab;
    case U'\b':
        return XK_BackSpace;
    default:
        break;
    }
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return c;
    return 0x01000000ul | c;
}

// The keyboard mapping as the core protocol shows it: per keycode, the
// plain symbol in column 0 and the shifted one in column 1.
struct Keymap {
    int minCode = 0;
    int maxCode = 0;
    int perCode = 0;
    KeySym* syms = nullptr;

    explicit Keymap(Display* dpy)
    {
        XDisplayKeycodes(dpy, &minCode, &maxCode);
        syms = XGetKeyboardMapping(dpy, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    }
    ~Keymap()
    {
        if (syms) XFree(syms);
    }
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;

    KeySym at(int code, int column) const
    {
        if (!syms || column >= perCode) return NoSymbol;
        return syms[(code - minCode) * perCode + column];
    }
    // Finds the keycode that gives keysym without modifiers, or with Shift.
    bool find(KeySym keysym, KeyCode* code, bool* shift) const
    {
        for (int column = 0; column < 2; ++column)
            for (int c = minCode; c <= maxCode; ++c)
                if (at(c, column) == keysym) {
                    *code = KeyCode(c);
                    *shift = column == 1;
                    return true;
                }
        return false;
    }
    // A keycode with no symbol at all, free to borrow.
    KeyCode spare() const
    {
        for (int c = maxCode; c >= minCode; --c) {
            bool empty = true;
            for (int column = 0; column < perCode && empty; ++column)
                empty = at(c, column) == NoSymbol;
            if (empty) return KeyCode(c);
        }
        return 0;
    }
};

// A window may vanish while we look at it; its errors must not end the
// program, which is what Xlib's default handler does.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

class ScopedErrorHandler {
public:
    ScopedErrorHandler() : m_previous(XSetErrorHandler(ignoreXError)) {}
    ~ScopedErrorHandler() { XSetErrorHandler(m_previous); }
    ScopedErrorHandler(const ScopedErrorHandler&) = delete;
    ScopedErrorHandler& operator=(const ScopedErrorHandler&) = delete;

private:
    int (*m_previous)(Display*, XErrorEvent*);
};

bool capsLockOn(Display* dpy)
{
    XkbStateRec state;
    if (XkbGetState(dpy, XkbUseCoreKbd, &state) != Success) return false;
    return (state.locked_mods & LockMask) != 0;
}

} // namespace

XTestKeyboard::XTestKeyboard(IWindowSystem& windows) : m_windows(windows)
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display) {
        qCWarning(lcX11, "cannot open the display %s: no keys are typed", XDisplayName(nullptr));
        return;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    m_xtest = XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor);
    if (!m_xtest) qCWarning(lcX11, "the display has no XTest extension: no keys are typed");
}

XTestKeyboard::~XTestKeyboard()
{
    if (m_display) XCloseDisplay(m_display);
}

bool XTestKeyboard::typeText(const QString& text, WindowId target)
{
    if (!m_display || !m_xtest || !target) return false;
    ScopedErrorHandler errors;
    for (char32_t c : text.toUcs4()) {
        // Keys go to whichever window has the focus, so they are sent only
        // while that is still the window they are meant for.
        if (m_windows.activeWindow() != target) return false;
        if (!typeCharacter(keysymFor(c), target)) return false;
    }
    return true;
}

bool XTestKeyboard::typeCharacter(unsigned long keysym, WindowId target)
{
    Display* dpy = m_display;
    XSync(dpy, False);
    KeyCode code = 0;
    bool shift = false;
    KeyCode borrowed = 0;
    std::vector<KeySym> original;
    {
        Keymap map(dpy);
        if (!map.find(keysym, &code, &shift)) {
            borrowed = map.spare();
            if (!borrowed) return false;
            original.assign(map.perCode, NoSymbol);
            std::vector<KeySym> same(map.perCode, keysym);
            XChangeKeyboardMapping(dpy, borrowed, map.perCode, same.data(), 1);
            XSync(dpy, False);
            code = borrowed;
            shift = false;
        }
    }
    // Caps Lock flips the case of letters; undo that with Shift.
    if (!borrowed && capsLockOn(dpy)) {
        KeySym lower = NoSymbol, upper = NoSymbol;
        XConvertCase(keysym, &lower, &upper);
        if (lower != upper) shift = !shift;
    }
    // A program that takes pings tells when it has read the key. Watching
    // the window from before the key on also catches a key that closes it
    // (Enter in a message box): no answer comes then, yet the key was handled.
    const bool ping = supportsPing(target);
    if (ping) XSelectInput(dpy, target, StructureNotifyMask);
    const KeyCode shiftCode = XKeysymToKeycode(dpy, XK_Shift_L);
    if (shift && shiftCode) XTestFakeKeyEvent(dpy, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    if (shift && shiftCode) XTestFakeKeyEvent(dpy, shiftCode, False, CurrentTime);
    XSync(dpy, False);

    // The target must have read the key with the borrowed mapping before the
    // mapping goes back.
    const bool handled = !ping || waitUntilHandled(target);
    if (borrowed) {
        XChangeKeyboardMapping(dpy, borrowed, int(original.size()), original.data(), 1);
        XSync(dpy, False);
    }
    return handled;
}

bool XTestKeyboard::supportsPing(WindowId target)
{
    Atom* protocols = nullptr;
    int count = 0;
    const Atom ping = XInternAtom(m_display, "_NET_WM_PING", False);
    bool found = false;
    if (XGetWMProtocols(m_display, target, &protocols, &count)) {
        for (int i = 0; i < count; ++i)
            found = found || protocols[i] == ping;
        XFree(protocols);
    }
    return found;
}

bool XTestKeyboard::waitUntilHandled(WindowId target)
{
    // A program answers a ping only after it has read every event queued
    // before it, the keys included.
    Display* dpy = m_display;
    const Atom protocolsAtom = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom pingAtom = XInternAtom(dpy, "_NET_WM_PING", False);
    const unsigned long stamp = ++m_pingSerial;
    const Window root = DefaultRootWindow(dpy);
    // The answer comes as a message to the root window; toolkits differ in
    // which of the two masks they send it with.
    XSelectInput(dpy, root, StructureNotifyMask | SubstructureNotifyMask);

    XEvent ping{};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = target;
    ping.xclient.message_type = protocolsAtom;
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = long(pingAtom);
    ping.xclient.data.l[1] = long(stamp);
    ping.xclient.data.l[2] = long(target);
    XSendEvent(dpy, target, False, NoEventMask, &ping);
    XFlush(dpy);

    bool answered = false;
    const QDeadlineTimer deadline(kHandledTimeoutMs);
    while (!answered && !deadline.hasExpired()) {
        while (!answered && XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            answered = (ev.type == ClientMessage && ev.xclient.message_type == protocolsAtom &&
                        Atom(ev.xclient.data.l[0]) == pingAtom &&
                        static_cast<unsigned long>(ev.xclient.data.l[1]) == stamp &&
                        WindowId(ev.xclient.data.l[2]) == target) ||
                       ((ev.type == DestroyNotify || ev.type == UnmapNotify) &&
                        WindowId(ev.xany.window) == target);
        }
        if (answered) break;
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, int(qMin<qint64>(deadline.remainingTime(), 50)));
    }
    if (!answered) {
        XWindowAttributes attributes;
        answered =
            !XGetWindowAttributes(dpy, target, &attributes) || attributes.map_state != IsViewable;
    }
    // Stop listening, so the root window's traffic does not pile up while idle.
    XSelectInput(dpy, root, NoEventMask);
    XSelectInput(dpy, target, NoEventMask);
    XSync(dpy, True);
    return answered;
}

} // namespace pandrel
