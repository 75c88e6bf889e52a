// pandrel-demo: the small driver behind the headless demonstration.
//   pandrel-demo wait-window TEXT SECONDS   waits for a browser window whose title holds TEXT
//   pandrel-demo toolbar-button TEXT         prints "x y" (screen centre) of a toolbar button
//   pandrel-demo dump                        prints every filled box of the frontmost page
//   pandrel-demo screenshot FILE             saves the whole screen as PNG
#include "browserproxy.h"
#include "components/browseraccess/BrowserBus.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QThread>

#include <cstdio>

namespace {

using pandrel::BrowserBus;

// One stream serves all commands and is built on first use. Callers end their lines with Qt::endl,
// which flushes, so a reader on a pipe sees each line at once.
QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

// Writes to stderr so that stdout holds only results a script can parse. It returns 1 so a command
// can end with "return fail(...)"; main keeps 2 for bad usage.
int fail(const QString& text)
{
    std::fprintf(stderr, "pandrel-demo: %s\n", qPrintable(text));
    return 1;
}

// The shell window list, frontmost last-opened first is not promised; the demo
// has one window showing the sample page.
QList<uint> windows(const BrowserBus& bus)
{
    // A failed count gives an empty list, so callers can't tell an unanswered call from having no
    // windows.
    QList<uint> result;
    auto count = bus.proxy().WindowCount();
    if (BrowserBus::failed(count)) return result;
    for (int i = 0; i < count.value(); ++i) {
        auto w = bus.proxy().WindowAt(i);
        // A window may vanish between the count and this call, so a failed index is skipped and
        // the rest are still listed.
        if (!BrowserBus::failed(w)) result.append(w.value());
    }
    return result;
}

// Returns the first window whose title contains the text, case-sensitively. 0 means none was
// found, and waitWindow relies on that.
uint windowWithTitle(const BrowserBus& bus, const QString& text)
{
    for (uint w : windows(bus)) {
        auto title = bus.proxy().Title(w);
        if (!BrowserBus::failed(title) && title.value().contains(text)) return w;
    }
    return 0;
}

int waitWindow(const BrowserBus& bus, const QString& text, int seconds)
{
    // The deadline is in milliseconds. With 0 seconds, which is also what toInt gives for a
    // non-number, it has already expired and the command fails without looking once.
    QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        // The order matters: no window is queried until isRunning holds. Windows are listed afresh
        // on every pass, so one that opens late is still found.
        if (bus.isRunning() && windowWithTitle(bus, text) != 0) return 0;
        QThread::msleep(100);
    }
    return fail(QStringLiteral("no browser window titled with \"%1\"").arg(text));
}

// The reply holds one text per button and a flat list with four numbers for each: left, top,
// width, height. Button 1 therefore uses rects 4 to 7, and 10, 20, 30, 40 prints "25 40". The
// first exact match in any window wins.
int toolbarButton(const BrowserBus& bus, const QString& text)
{
    for (uint w : windows(bus)) {
        auto reply = bus.proxy().ToolbarButtons(w);
        if (BrowserBus::failed(reply)) continue;
        const QStringList texts = reply.argumentAt<0>();
        const QList<int> rects = reply.argumentAt<1>();
        // The second condition stops at a button whose four numbers are not all there, so a short
        // list is never read past its end.
        for (int i = 0; i < texts.size() && 4 * i + 3 < rects.size(); ++i) {
            if (texts.at(i) == text) {
                out() << rects.at(4 * i) + rects.at(4 * i + 2) / 2 << ' '
                      << rects.at(4 * i + 1) + rects.at(4 * i + 3) / 2 << Qt::endl;
                return 0;
            }
        }
    }
    return fail(QStringLiteral("no toolbar button \"%1\"").arg(text));
}

// Goes through every listed window. One whose document or element list can't be read is skipped
// without a message, and the result is still 0.
int dump(const BrowserBus& bus)
{
    const QList<uint> all = windows(bus);
    if (all.isEmpty()) return fail(QStringLiteral("no browser window"));
    for (uint w : all) {
        auto doc = bus.proxy().Document(w);
        if (BrowserBus::failed(doc)) continue;
        // The token goes along with each later element call, tying the indexes and items to this
        // document.
        const QString token = doc.value();
        auto info = bus.proxy(BrowserBus::Wait::Long).AllInfo(w, token);
        if (BrowserBus::failed(info)) continue;
        const QStringList tags = info.argumentAt<0>();
        const QStringList names = info.argumentAt<1>();
        const QStringList types = info.argumentAt<2>();
        auto title = bus.proxy().Title(w);
        out() << "Page: " << (BrowserBus::failed(title) ? QString() : title.value()) << Qt::endl;
        int filled = 0;
        // The index i is shared by the three lists and by AllItem, so unwanted elements must be
        // skipped in place, not removed from a list first.
        for (int i = 0; i < tags.size(); ++i) {
            if (tags.at(i) != QLatin1String("INPUT") && tags.at(i) != QLatin1String("TEXTAREA"))
                continue;
            // Only boxes that take typed text can have been filled.
            static const QStringList notText = {"radio", "checkbox", "hidden", "submit",
                                                "reset", "button",   "image",  "file"};
            // Only INPUT is checked by type. An input with an empty or unknown type counts as a
            // text box, and value(i) gives an empty string if the list is short.
            if (tags.at(i) == QLatin1String("INPUT") && notText.contains(types.value(i).toLower()))
                continue;
            auto item = bus.proxy().AllItem(w, token, i);
            if (BrowserBus::failed(item)) continue;
            auto value =
                bus.proxy().ElementProperty(w, token, item.value(), QStringLiteral("value"));
            if (BrowserBus::failed(value) || value.value().isEmpty()) continue;
            const QString text = value.value();
            // Lower-cased so that "Password" is masked too. The mask has one star per character:
            // "abc" prints as ***.
            const QString type = types.value(i).toLower();
            // The demo shows what was filled, but never a password in clear.
            const QString shown =
                type == QLatin1String("password") ? QString(text.size(), QLatin1Char('*')) : text;
            out() << "  " << names.value(i) << " = " << shown << Qt::endl;
            ++filled;
        }
        out() << "  (" << filled << " boxes filled)" << Qt::endl;
    }
    return 0;
}

int screenshot(const QString& file)
{
    // Window id 0 stands for the whole screen. The format is fixed to PNG whatever the file's
    // suffix, and an empty grab also makes save return false.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return fail(QStringLiteral("no screen"));
    if (!screen->grabWindow(0).save(file, "PNG"))
        return fail(QStringLiteral("cannot write %1").arg(file));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before any screen or pixmap use. It also takes out the options Qt itself handles,
    // which is why the arguments are read back from app and not from argv.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const BrowserBus bus(QDBusConnection::sessionBus());
    // Without arguments this is an empty string, which matches no command and ends at the usage
    // text. The sizes tested below include the command word itself.
    const QString command = args.value(0);
    if (command == QLatin1String("wait-window") && args.size() == 3)
        return waitWindow(bus, args.at(1), args.at(2).toInt());
    if (command == QLatin1String("toolbar-button") && args.size() == 2)
        return toolbarButton(bus, args.at(1));
    if (command == QLatin1String("dump") && args.size() == 1) return dump(bus);
    if (command == QLatin1String("screenshot") && args.size() == 2) return screenshot(args.at(1));
    std::fprintf(stderr, "usage: pandrel-demo wait-window TEXT SECONDS | toolbar-button TEXT | "
                         "dump | screenshot FILE\n");
    return 2;
}
