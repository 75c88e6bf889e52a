/*
 * Asks a window to close by sending WM_DELETE_WINDOW over a short-lived X connection, so its
 * program decides what closing does.
 */
#include "ResidentSession.h"

#include <X11/Xlib.h>

namespace pandrel::test {

void requestClose(const QString& window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window.toULong());
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // With format 32 Xlib takes the data as longs, even where a long has 64 bits.
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

} // namespace pandrel::test
