// The resident program on a display of its own with no X11 tray. Where the
// session has a StatusNotifierItem host (xfce4-panel's watcher, as KDE Plasma
// or a Wayland desktop has one; set by the ctest entry), its icon is announced
// there with its file menu and no "不能创建图标!" box comes; where it has
// none, the box comes and holds nothing up.
#include "ResidentSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace pandrel::test;

namespace {

QStringList announcedItems()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.kde.StatusNotifierWatcher")
         << QStringLiteral("RegisteredStatusNotifierItems");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant().toStringList();
}

// The labels of the top level of the item's dbusmenu.
QStringList menuLabels(const QString& service)
{
    const QVariant path = [&] {
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }();
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path.value<QDBusObjectPath>().path(), QStringLiteral("com.canonical.dbusmenu"),
        QStringLiteral("GetLayout"));
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    QStringList labels;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return labels;
    const QDBusArgument root = reply.arguments().at(1).value<QDBusArgument>();
    int id = 0;
    QVariantMap properties;
    root.beginStructure();
    root >> id >> properties;
    root.beginArray();
    while (!root.atEnd()) {
        QDBusVariant child;
        root >> child;
        const QDBusArgument item = child.variant().value<QDBusArgument>();
        item.beginStructure();
        item >> id >> properties;
        item.endStructure();
        if (properties.value(QStringLiteral("type")) != QLatin1String("separator"))
            labels << properties.value(QStringLiteral("label")).toString();
    }
    return labels;
}

// A display of the test's own, with no window manager and no tray, for the
// resident program alone.
struct OwnDisplay {
    QTemporaryFile number;
    QProcess xvfb;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    bool start()
    {
        if (!number.open()) return false;
        xvfb.setProgram(QStringLiteral("sh"));
        xvfb.setArguments({QStringLiteral("-c"),
                           QStringLiteral("exec Xvfb -displayfd 3 -screen 0 1024x768x24 "
                                          "-nolisten tcp 3>\"$0\""),
                           number.fileName()});
        xvfb.start();
        if (!xvfb.waitForStarted(5000)) return false;
        QString display;
        if (!waitUntil(
                [&] {
                    number.seek(0);
                    display = QString::fromLatin1(number.readAll()).trimmed();
                    return !display.isEmpty();
                },
                10000))
            return false;
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);
        return true;
    }
    ~OwnDisplay()
    {
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
    // Every window of the display, with its name.
    QString windows()
    {
        return runThere(QStringLiteral("xwininfo"),
                        {QStringLiteral("-root"), QStringLiteral("-tree")});
    }
    // Presses Return in the window named pattern, if there is one.
    void answer(const QString& pattern)
    {
        const QString w = runThere(QStringLiteral("xdotool"),
                                   {QStringLiteral("search"), QStringLiteral("--name"), pattern})
                              .section(QLatin1Char('\n'), 0, 0)
                              .trimmed();
        if (!w.isEmpty())
            runThere(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"),
                                                 w, QStringLiteral("Return")});
    }
    QString runThere(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TEST(NoX11Tray, TheIconIsAStatusNotifierItemAndNoBoxWaits)
{
    if (!QDBusConnection::sessionBus()
             .interface()
             ->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"))
             .value())
        GTEST_SKIP() << "needs a StatusNotifierItem tray: kestrup_no_x11_tray_xfce4_panel_test";
    OwnDisplay own;
    ASSERT_TRUE(own.start());
    QProcess kestrup;
    kestrup.setProcessEnvironment(own.env);
    kestrup.setProcessChannelMode(QProcess::ForwardedChannels);
    kestrup.start(kAppDir + QStringLiteral("/Kestrup"), {});
    ASSERT_TRUE(kestrup.waitForStarted(10000));

    QString item;
    const auto announced = [&] {
        for (const QString& i : announcedItems()) {
            const QString service = i.section(QLatin1Char('/'), 0, 0);
            if (QDBusConnection::sessionBus().interface()->servicePid(service).value() ==
                uint(kestrup.processId()))
                item = service;
        }
        return !item.isEmpty();
    };
    EXPECT_TRUE(waitUntil(announced, 60000)) << "the icon goes to the watcher";
    EXPECT_TRUE(menuLabels(item).contains(QStringLiteral("关 于.....")))
        << menuLabels(item).join(QLatin1Char(',')).toStdString();
    // The window list of that display: the strip, and no box about the icon.
    const QString windows = own.windows();
    EXPECT_FALSE(windows.contains(QStringLiteral("\"Tolvane\""))) << windows.toStdString();

    kestrup.terminate();
    if (!kestrup.waitForFinished(10000)) kestrup.kill();
}

// No tray of either kind: the box says so and waits for nobody. The
// program's menus are served on the bus, which happens only once its start
// is over, while the box is still up.
TEST(NoX11Tray, WithoutAnyTrayTheBoxHoldsNothingUp)
{
    if (QDBusConnection::sessionBus()
            .interface()
            ->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"))
            .value())
        GTEST_SKIP() << "the session has a StatusNotifierItem tray";
    OwnDisplay own;
    ASSERT_TRUE(own.start());
    QProcess kestrup;
    kestrup.setProcessEnvironment(own.env);
    kestrup.setProcessChannelMode(QProcess::ForwardedChannels);
    kestrup.start(kAppDir + QStringLiteral("/Kestrup"), {});
    ASSERT_TRUE(kestrup.waitForStarted(10000));
    const auto boxShown = [&] { return own.windows().contains(QStringLiteral("\"Tolvane\"")); };
    const auto served = [&] {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.pandrel.Kestrup"), QStringLiteral("/org/pandrel/Kestrup"),
            QStringLiteral("org.pandrel.Kestrup"), QStringLiteral("ProfileMenu"));
        return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
    };
    // The first start's hint is modal and comes after; the user answers it.
    EXPECT_TRUE(waitUntil(
        [&] {
            own.answer(QStringLiteral("^\\[Pandrel\\]提示$"));
            return boxShown() && served();
        },
        60000))
        << own.windows().toStdString();
    EXPECT_TRUE(boxShown()) << "nobody answered the box";
    kestrup.terminate();
    if (!kestrup.waitForFinished(10000)) kestrup.kill();
}

} // namespace
