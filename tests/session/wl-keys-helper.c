// Sends key chords to the focused window of a headless Wayland compositor,
// through the door each one offers a remote input program: mutter's
// remote-desktop D-Bus interface, KWin's fake-input protocol, sway's virtual
// keyboard protocol (with the keymap every desktop starts with, so the keys
// carry their real codes).
// Usage: pandrel-wl-keys mutter|kwin|sway --serve SOCKET
//        pandrel-wl-keys mutter|kwin|sway KEY...
// --serve keeps one keyboard on the seat for as long as it runs (it says
// "ready" once the seat has it) and types what its clients ask for with it.
// A keyboard that comes and goes with each call makes the compositor tell
// its clients of a changed seat: Chromium then drops the keys in flight,
// mutter moves the focus away and back, and sway leaves the seat with no
// keymap, on which Chromium's next window crashes. Given the socket in
// PANDREL_WL_KEYS_SOCKET, the second form asks the server; without it, it
// makes a keyboard of its own for its keys.
// KEY is a keysym name (Return, Down, y, F5), with modifiers before it joined
// by '+' (ctrl, alt, shift, super): alt+shift+y.
// accept4, memfd_create
#define _GNU_SOURCE
#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <errno.h>
#include <gio/gio.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

// The last failure, for the log and for the client that asked.
static char s_error[512];

static void failure(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(s_error, sizeof s_error, format, args);
    va_end(args);
    fprintf(stderr, "pandrel-wl-keys: %s\n", s_error);
}

typedef struct {
    xkb_keysym_t sym;
    bool pressed;
} KeyEvent;

typedef struct {
    KeyEvent* items;
    size_t count;
    size_t capacity;
} KeyEvents;

static void push(KeyEvents* events, xkb_keysym_t sym, bool pressed)
{
    if (events->count == events->capacity) {
        events->capacity = events->capacity ? events->capacity * 2 : 16;
        events->items = realloc(events->items, events->capacity * sizeof(KeyEvent));
        if (!events->items) abort();
    }
    events->items[events->count++] = (KeyEvent){sym, pressed};
}

static xkb_keysym_t modifierSym(const char* name)
{
    static const struct {
        const char* name;
        xkb_keysym_t sym;
    } table[] = {
        {"ctrl", XKB_KEY_Control_L}, {"control", XKB_KEY_Control_L}, {"alt", XKB_KEY_Alt_L},
        {"shift", XKB_KEY_Shift_L},  {"super", XKB_KEY_Super_L},     {"logo", XKB_KEY_Super_L},
        {"win", XKB_KEY_Super_L},
    };
    for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i)
        if (g_ascii_strcasecmp(name, table[i].name) == 0) return table[i].sym;
    return XKB_KEY_NoSymbol;
}

static xkb_keysym_t keySym(const char* name)
{
    xkb_keysym_t sym = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(name, XKB_KEYSYM_CASE_INSENSITIVE);
    return sym;
}

// One chord: its modifiers go down in order, the key goes down and up, the
// modifiers come up in reverse order.
static bool parseChord(const char* chord, KeyEvents* events)
{
    gchar** parts = g_strsplit(chord, "+", -1);
    const guint n = g_strv_length(parts);
    bool ok = n > 0 && parts[n - 1][0] != '\0';
    if (!ok) failure("no key in \"%s\"", chord);
    xkb_keysym_t mods[8];
    guint modCount = 0;
    for (guint i = 0; ok && i + 1 < n; ++i) {
        const xkb_keysym_t m = modifierSym(parts[i]);
        if (m == XKB_KEY_NoSymbol || modCount == G_N_ELEMENTS(mods)) {
            failure("unknown modifier \"%s\" in \"%s\"", parts[i], chord);
            ok = false;
        } else {
            mods[modCount++] = m;
        }
    }
    const xkb_keysym_t sym = ok ? keySym(parts[n - 1]) : XKB_KEY_NoSymbol;
    if (ok && sym == XKB_KEY_NoSymbol) {
        failure("unknown key \"%s\"", parts[n - 1]);
        ok = false;
    }
    if (ok) {
        for (guint i = 0; i < modCount; ++i)
            push(events, mods[i], true);
        push(events, sym, true);
        push(events, sym, false);
        for (guint i = modCount; i > 0; --i)
            push(events, mods[i - 1], false);
    }
    g_strfreev(parts);
    return ok;
}

static bool parseChords(gchar** chords, KeyEvents* events)
{
    for (gchar** c = chords; *c; ++c)
        if (**c && !parseChord(*c, events)) return false;
    return true;
}

static const char* const kMutterService = "org.gnome.Mutter.RemoteDesktop";
static const char* const kMutterSession = "org.gnome.Mutter.RemoteDesktop.Session";

typedef enum { Mutter, KWin, Sway } Kind;

// One keyboard on the compositor's seat: a started remote-desktop session of
// mutter's (whose virtual devices live as long as it does), a fake-input
// device of KWin's, or a virtual keyboard of sway's. KWin and sway take key
// codes of the keymap they start with (the default rules: a fresh HOME has
// no keyboard settings), and sway the modifier state as well.
typedef struct {
    Kind kind;
    GDBusConnection* bus;
    gchar* session;
    struct wl_display* display;
    struct wl_registry* registry;
    struct org_kde_kwin_fake_input* fakeInput;
    uint32_t fakeInputVersion;
    struct zwp_virtual_keyboard_manager_v1* keyboardManager;
    struct wl_seat* seat;
    struct zwp_virtual_keyboard_v1* keyboard;
    struct xkb_context* context;
    struct xkb_keymap* keymap;
    struct xkb_state* state;
} Device;

static bool openMutter(Device* d)
{
    GError* error = NULL;
    d->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
    GVariant* reply = NULL;
    if (d->bus)
        reply = g_dbus_connection_call_sync(d->bus, kMutterService,
                                            "/org/gnome/Mutter/RemoteDesktop", kMutterService,
                                            "CreateSession", NULL, G_VARIANT_TYPE("(o)"),
                                            G_DBUS_CALL_FLAGS_NONE, 10000, NULL, &error);
    if (reply) {
        g_variant_get(reply, "(o)", &d->session);
        g_variant_unref(reply);
        reply =
            g_dbus_connection_call_sync(d->bus, kMutterService, d->session, kMutterSession, "Start",
                                        NULL, NULL, G_DBUS_CALL_FLAGS_NONE, 10000, NULL, &error);
        if (reply) g_variant_unref(reply);
    }
    if (error) {
        failure("mutter's remote desktop: %s", error->message);
        g_error_free(error);
        return false;
    }
    return true;
}

static void onGlobal(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version)
{
    Device* d = data;
    if (d->kind == KWin && strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        d->fakeInputVersion = version < 4 ? version : 4;
        d->fakeInput = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface,
                                        d->fakeInputVersion);
    } else if (d->kind == Sway &&
               strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        d->keyboardManager =
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
    } else if (d->kind == Sway && !d->seat && strcmp(interface, wl_seat_interface.name) == 0) {
        d->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    }
}

static void onGlobalRemove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

static bool loadKeymap(Device* d)
{
    d->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    d->keymap = d->context
                    ? xkb_keymap_new_from_names(d->context, NULL, XKB_KEYMAP_COMPILE_NO_FLAGS)
                    : NULL;
    d->state = d->keymap ? xkb_state_new(d->keymap) : NULL;
    if (!d->state) failure("no keymap");
    return d->state != NULL;
}

// Hands sway the keymap, through a memory file as wl_keyboard does.
static bool sendKeymap(Device* d)
{
    char* text = xkb_keymap_get_as_string(d->keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const size_t size = text ? strlen(text) + 1 : 0;
    const int fd = text ? memfd_create("pandrel-wl-keys-keymap", MFD_CLOEXEC) : -1;
    bool ok = fd >= 0 && write(fd, text, size) == (ssize_t)size;
    if (ok)
        zwp_virtual_keyboard_v1_keymap(d->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       (uint32_t)size);
    else
        failure("cannot pass the keymap on: %s", strerror(errno));
    if (fd >= 0) close(fd);
    free(text);
    return ok;
}

static bool openWayland(Device* d)
{
    d->display = wl_display_connect(NULL);
    if (!d->display) {
        failure("cannot connect to the Wayland display");
        return false;
    }
    d->registry = wl_display_get_registry(d->display);
    wl_registry_add_listener(d->registry, &kRegistryListener, d);
    wl_display_roundtrip(d->display);
    if (d->kind == KWin && !d->fakeInput) {
        failure("the compositor offers no org_kde_kwin_fake_input "
                "(KWin gives it only to permitted programs)");
        return false;
    }
    if (d->kind == KWin && d->fakeInputVersion < 4) {
        failure("org_kde_kwin_fake_input version %u has no keys", d->fakeInputVersion);
        return false;
    }
    if (d->kind == Sway && (!d->keyboardManager || !d->seat)) {
        failure("the compositor offers no zwp_virtual_keyboard_manager_v1 or no seat");
        return false;
    }
    if (!loadKeymap(d)) return false;
    if (d->kind == KWin) {
        org_kde_kwin_fake_input_authenticate(d->fakeInput, "Pandrel tests",
                                             "Sends the keys of a test");
    } else {
        d->keyboard =
            zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(d->keyboardManager, d->seat);
        if (!sendKeymap(d)) return false;
    }
    if (wl_display_roundtrip(d->display) < 0) {
        failure("the compositor closed the connection");
        return false;
    }
    return true;
}

static void closeDevice(Device* d)
{
    if (d->session) {
        // The session's virtual keyboard goes with it, after the keys it sent.
        GVariant* reply =
            g_dbus_connection_call_sync(d->bus, kMutterService, d->session, kMutterSession, "Stop",
                                        NULL, NULL, G_DBUS_CALL_FLAGS_NONE, 10000, NULL, NULL);
        if (reply) g_variant_unref(reply);
    }
    g_free(d->session);
    if (d->bus) g_object_unref(d->bus);
    if (d->fakeInput) org_kde_kwin_fake_input_destroy(d->fakeInput);
    if (d->keyboard) zwp_virtual_keyboard_v1_destroy(d->keyboard);
    if (d->keyboardManager) zwp_virtual_keyboard_manager_v1_destroy(d->keyboardManager);
    if (d->seat) wl_seat_destroy(d->seat);
    xkb_state_unref(d->state);
    xkb_keymap_unref(d->keymap);
    xkb_context_unref(d->context);
    if (d->registry) wl_registry_destroy(d->registry);
    if (d->display) {
        wl_display_roundtrip(d->display);
        wl_display_disconnect(d->display);
    }
}

static bool kindOf(const char* name, Kind* kind)
{
    static const struct {
        const char* name;
        Kind kind;
    } table[] = {{"mutter", Mutter}, {"kwin", KWin}, {"sway", Sway}};
    for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i)
        if (strcmp(name, table[i].name) == 0) {
            *kind = table[i].kind;
            return true;
        }
    return false;
}

static bool openDevice(Device* d, Kind kind)
{
    memset(d, 0, sizeof *d);
    d->kind = kind;
    return kind == Mutter ? openMutter(d) : openWayland(d);
}

// The key of the keymap's first layout that gives sym at the lowest level;
// *level tells which (1: with Shift).
static xkb_keycode_t keycodeFor(struct xkb_keymap* keymap, xkb_keysym_t sym,
                                xkb_level_index_t* level)
{
    for (xkb_level_index_t l = 0; l < 2; ++l) {
        for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap);
             ++k) {
            if (l >= xkb_keymap_num_levels_for_key(keymap, k, 0)) continue;
            const xkb_keysym_t* syms = NULL;
            const int n = xkb_keymap_key_get_syms_by_level(keymap, k, 0, l, &syms);
            for (int i = 0; i < n; ++i)
                if (syms[i] == sym) {
                    *level = l;
                    return k;
                }
        }
    }
    return XKB_KEYCODE_INVALID;
}

static uint32_t nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// One key of the keymap, as the keyboard of this compositor sends it.
static void sendKey(Device* d, xkb_keycode_t code, bool pressed)
{
    const uint32_t state = pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED;
    if (d->kind == KWin) {
        org_kde_kwin_fake_input_keyboard_key(d->fakeInput, code - 8, state);
        return;
    }
    // sway takes the modifier state from the keyboard, as it changes.
    zwp_virtual_keyboard_v1_key(d->keyboard, nowMs(), code - 8, state);
    const enum xkb_state_component changed =
        xkb_state_update_key(d->state, code, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    if (changed)
        zwp_virtual_keyboard_v1_modifiers(
            d->keyboard, xkb_state_serialize_mods(d->state, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(d->state, XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(d->state, XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(d->state, XKB_STATE_LAYOUT_EFFECTIVE));
}

// mutter finds the key for each keysym in its own keymap, shift level
// included; for KWin and sway this program does.
static bool sendEvents(Device* d, const KeyEvents* events)
{
    for (size_t i = 0; i < events->count; ++i) {
        const KeyEvent* e = &events->items[i];
        if (d->kind == Mutter) {
            GError* error = NULL;
            GVariant* reply = g_dbus_connection_call_sync(
                d->bus, kMutterService, d->session, kMutterSession, "NotifyKeyboardKeysym",
                g_variant_new("(ub)", e->sym, e->pressed), NULL, G_DBUS_CALL_FLAGS_NONE, 10000,
                NULL, &error);
            if (!reply) {
                failure("mutter's remote desktop: %s", error->message);
                g_error_free(error);
                return false;
            }
            g_variant_unref(reply);
            continue;
        }
        xkb_level_index_t level = 0;
        const xkb_keycode_t code = keycodeFor(d->keymap, e->sym, &level);
        const xkb_keycode_t shift = keycodeFor(d->keymap, XKB_KEY_Shift_L, &(xkb_level_index_t){0});
        if (code == XKB_KEYCODE_INVALID || shift == XKB_KEYCODE_INVALID) {
            char name[64];
            xkb_keysym_get_name(e->sym, name, sizeof name);
            failure("no key of the keymap gives %s", name);
            return false;
        }
        if (level == 1 && e->pressed) sendKey(d, shift, true);
        sendKey(d, code, e->pressed);
        if (level == 1 && !e->pressed) sendKey(d, shift, false);
    }
    // The compositor has handled every key once it answers.
    if (d->display && wl_display_roundtrip(d->display) < 0) {
        failure("the compositor closed the connection");
        return false;
    }
    return true;
}

static bool socketAddress(const char* path, struct sockaddr_un* address)
{
    memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (strlen(path) >= sizeof address->sun_path) {
        failure("socket path too long: %s", path);
        return false;
    }
    strcpy(address->sun_path, path);
    return true;
}

// A request is one line of chords separated by spaces; the answer is "ok"
// or "error" and why.
static void answer(Device* d, int client)
{
    const struct timeval timeout = {10, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char line[4096];
    size_t used = 0;
    while (used + 1 < sizeof line && !memchr(line, '\n', used)) {
        const ssize_t n = read(client, line + used, sizeof line - 1 - used);
        if (n <= 0) break;
        used += (size_t)n;
    }
    line[used] = '\0';
    char* end = strchr(line, '\n');
    bool ok = end != NULL;
    if (end)
        *end = '\0';
    else
        failure("the request did not end");
    KeyEvents events = {NULL, 0, 0};
    if (ok) {
        gchar** chords = g_strsplit(line, " ", -1);
        ok = parseChords(chords, &events) && sendEvents(d, &events);
        g_strfreev(chords);
    }
    free(events.items);
    char reply[sizeof s_error + 16];
    const int length = ok ? snprintf(reply, sizeof reply, "ok\n")
                          : snprintf(reply, sizeof reply, "error %s\n", s_error);
    if (send(client, reply, (size_t)length, MSG_NOSIGNAL) < 0)
        failure("cannot answer: %s", strerror(errno));
}

static void onCapabilities(void* data, struct wl_seat* seat, uint32_t capabilities)
{
    (void)seat;
    *(uint32_t*)data = capabilities;
}

static void onSeatName(void* data, struct wl_seat* seat, const char* name)
{
    (void)data;
    (void)seat;
    (void)name;
}

static const struct wl_seat_listener kSeatListener = {onCapabilities, onSeatName};

static void onSeatGlobal(void* data, struct wl_registry* registry, uint32_t name,
                         const char* interface, uint32_t version)
{
    (void)version;
    struct wl_seat** seat = data;
    if (!*seat && strcmp(interface, wl_seat_interface.name) == 0)
        *seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}

static const struct wl_registry_listener kSeatRegistryListener = {onSeatGlobal, onGlobalRemove};

// Waits, at most ten seconds, until the seat says it has a keyboard, as
// every client then hears when it binds the seat.
static bool seatHasKeyboard(void)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        failure("cannot connect to the Wayland display");
        return false;
    }
    struct wl_seat* seat = NULL;
    uint32_t capabilities = 0;
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kSeatRegistryListener, &seat);
    wl_display_roundtrip(display);
    if (seat) {
        wl_seat_add_listener(seat, &kSeatListener, &capabilities);
        wl_display_roundtrip(display);
        const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        while (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && g_get_monotonic_time() < deadline) {
            wl_display_flush(display);
            struct pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
            if (poll(&fd, 1, 100) > 0 && wl_display_dispatch(display) < 0) break;
        }
        wl_seat_destroy(seat);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD)) failure("the seat has no keyboard");
    return capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
}

static int serve(Kind kind, const char* path)
{
    Device d;
    struct sockaddr_un address;
    if (!openDevice(&d, kind) || !socketAddress(path, &address)) {
        closeDevice(&d);
        return 1;
    }
    // mutter puts the session's keyboard on the seat at its first key, and
    // sway makes a keyboard the seat's (with its keymap) at its first key: a
    // Shift tapped now, before the clients come, does both for them.
    KeyEvents tap = {NULL, 0, 0};
    push(&tap, XKB_KEY_Shift_L, true);
    push(&tap, XKB_KEY_Shift_L, false);
    const bool tapped = sendEvents(&d, &tap);
    free(tap.items);
    if (!tapped || !seatHasKeyboard()) {
        closeDevice(&d);
        return 1;
    }
    unlink(path);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
        listen(listener, 8) != 0) {
        failure("cannot listen on %s: %s", path, strerror(errno));
        closeDevice(&d);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    // Until the process is ended, or the compositor goes; mutter ends the
    // session when this process leaves the bus.
    for (;;) {
        struct pollfd fds[2] = {{listener, POLLIN, 0}, {-1, POLLIN, 0}};
        if (d.display) {
            wl_display_flush(d.display);
            fds[1].fd = wl_display_get_fd(d.display);
        }
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents && wl_display_dispatch(d.display) < 0) break;
        if (fds[0].revents & POLLIN) {
            const int client = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
            if (client >= 0) {
                answer(&d, client);
                close(client);
            }
        }
    }
    close(listener);
    unlink(path);
    closeDevice(&d);
    return 1;
}

static int ask(const char* path, int count, char** chords)
{
    struct sockaddr_un address;
    if (!socketAddress(path, &address)) return 1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
        failure("no key server at %s: %s", path, strerror(errno));
        if (fd >= 0) close(fd);
        return 1;
    }
    GString* request = g_string_new(NULL);
    for (int i = 0; i < count; ++i)
        g_string_append_printf(request, "%s%s", i ? " " : "", chords[i]);
    g_string_append_c(request, '\n');
    bool sent = send(fd, request->str, request->len, MSG_NOSIGNAL) == (ssize_t)request->len;
    g_string_free(request, TRUE);
    char reply[1024];
    size_t used = 0;
    ssize_t n = 0;
    while (sent && used + 1 < sizeof reply &&
           (n = read(fd, reply + used, sizeof reply - 1 - used)) > 0)
        used += (size_t)n;
    close(fd);
    reply[used] = '\0';
    if (strcmp(reply, "ok\n") == 0) return 0;
    fprintf(stderr, "pandrel-wl-keys: %s", used ? reply : "the key server gave no answer\n");
    return g_str_has_prefix(reply, "error unknown") ? 2 : 1;
}

int main(int argc, char** argv)
{
    Kind kind = Mutter;
    const bool known = argc >= 3 && kindOf(argv[1], &kind);
    if (!known || (strcmp(argv[2], "--serve") == 0 && argc != 4)) {
        fprintf(stderr, "usage: pandrel-wl-keys mutter|kwin|sway --serve SOCKET\n"
                        "       pandrel-wl-keys mutter|kwin|sway KEY...\n");
        return 2;
    }
    if (strcmp(argv[2], "--serve") == 0) return serve(kind, argv[3]);
    const char* server = getenv("PANDREL_WL_KEYS_SOCKET");
    if (server && *server) return ask(server, argc - 2, argv + 2);

    KeyEvents events = {NULL, 0, 0};
    int status = parseChords(argv + 2, &events) ? 0 : 2;
    if (status == 0) {
        Device d;
        status = openDevice(&d, kind) && sendEvents(&d, &events) ? 0 : 1;
        closeDevice(&d);
    }
    free(events.items);
    return status;
}
