/*
 * Checks which way of removing the installed files the user is offered, without starting a program
 * or deleting anything real. Each check builds a throwaway install folder and package-list folder,
 * hands both to a RemovalStep along with a fake shell and fake message boxes, then runs the step.
 * The fakes record what was started and shown, and the expectations read those records. The first
 * test walks a table of installation kinds; the second changes the folder's owner to see when the
 * command gains sudo.
 */
#include "MainFrm/Rombect/RemovalStep.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeShell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pandrel {
namespace {

using Kind = RemovalStep::Kind;

// The target folder has to exist already, since opening a file for writing creates the file but no
// folders. A failed ASSERT_TRUE leaves only this helper: the test is marked as failed, yet its
// caller carries on.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QString noManager(const QString&)
{
    return {};
}
// Answers for one program name and returns an empty string for any other, so a step that looked up
// a different manager would behave as if none were installed.
QString withManager(const QString& name)
{
    return name == QStringLiteral("gnome-software") ? QStringLiteral("/usr/bin/gnome-software")
                                                    : QString();
}

// How the user is handed the removal of the files, by the way they were
// installed; nothing is ever waited for or deleted here.
TEST(RemovalStep, HandsTheRemovalToTheUser)
{
    struct Case {
        const char* name;
        bool listedByDpkg;
        bool scriptBeside;
        // A plain function pointer, so a row can name noManager or withManager but not a lambda
        // that captures.
        QString (*find)(const QString&);
        bool startSucceeds;
        Kind kind;
        bool started;
        QString messageHas; // empty: no message
    };
    const Case cases[] = {
        {"package, software manager",
         true,
         false,
         withManager,
         true,
         Kind::SoftwareManager,
         true,
         {}},
        {"package, manager will not start", true, false, withManager, false, Kind::SoftwareManager,
         true, QStringLiteral("sudo apt purge pandrel")},
        {"package, no manager", true, false, noManager, true, Kind::PackageCommand, false,
         QStringLiteral("sudo apt purge pandrel")},
        {"cmake --install", false, true, withManager, true, Kind::RemovalScript, false,
         QStringLiteral("pandrel-uninstall.sh")},
        {"build folder", false, false, withManager, true, Kind::Unknown, false,
         QStringLiteral("删除")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString install = root.filePath(QStringLiteral("usr/lib/pandrel"));
        const QString dpkg = root.filePath(QStringLiteral("dpkg"));
        QDir().mkpath(install);
        QDir().mkpath(dpkg);
        // Another package's list naming our folder must not count.
        writeFile(dpkg + QStringLiteral("/other.list"), (install + QLatin1Char('\n')).toUtf8());
        // The list holds one path per line, parent folders first, and must be named pandrel.list
        // to count. The other.list written above contains the same install folder, so only the
        // file name tells the two apart.
        if (c.listedByDpkg)
            writeFile(dpkg + QStringLiteral("/pandrel.list"),
                      ("/.\n/usr\n" + install + "\n" + install + "/Rombect\n").toUtf8());
        if (c.scriptBeside)
            writeFile(install + QStringLiteral("/pandrel-uninstall.sh"), "#!/bin/sh\n");

        test::FakeShell shell;
        // A start that fails is still recorded by the shell: the second row expects both a started
        // entry and the apt command in a message.
        shell.startSucceeds = c.startSucceeds;
        test::FakeMessageBoxes messages;
        RemovalStep step(&shell, &messages, install, dpkg);
        // The lookup has to be replaced before kind() is asked, because the answer depends on it:
        // with the same package list, withManager gives SoftwareManager and noManager gives
        // PackageCommand.
        step.findExecutable = c.find;

        EXPECT_EQ(step.kind(), c.kind);
        step.run();

        EXPECT_EQ(!shell.started.empty(), c.started);
        if (c.started) {
            EXPECT_EQ(shell.started[0].path, QStringLiteral("/usr/bin/gnome-software"));
            EXPECT_EQ(shell.started[0].args, QStringList{QStringLiteral("--details-pkg=pandrel")});
        }
        if (c.messageHas.isEmpty()) {
            EXPECT_TRUE(messages.shown.empty());
        } else {
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].title, QStringLiteral("Rombect"));
            EXPECT_EQ(messages.shown[0].buttons, MsgButtons::Ok);
            EXPECT_TRUE(messages.shown[0].text.contains(c.messageHas))
                << messages.shown[0].text.toStdString();
        }
        EXPECT_TRUE(QDir(install).exists()) << "nothing is deleted";
    }
}

// The removal script of an installation someone else made (root, for a
// system installation) runs with sudo; the installing user's own runs as is.
TEST(RemovalStepTest, RemovalScriptOfAnotherUsersInstallationNeedsSudo)
{
    QTemporaryDir root;
    const QString install = root.filePath(QStringLiteral("usr/local/lib/pandrel"));
    QDir().mkpath(install);
    writeFile(install + QStringLiteral("/pandrel-uninstall.sh"), "#!/bin/sh\n");
    const QString script = QStringLiteral("\"%1/pandrel-uninstall.sh\"").arg(install);

    auto message = [&] {
        test::FakeShell shell;
        test::FakeMessageBoxes messages;
        // The dpkg folder is never created in this test, so no package list claims the
        // installation and the script beside it decides.
        RemovalStep step(&shell, &messages, install, root.filePath(QStringLiteral("dpkg")));
        step.run();
        return messages.shown.empty() ? QString() : messages.shown[0].text;
    };
    // Requiring the blank line directly before the quoted path also proves that sudo is absent,
    // since it would stand between them.
    EXPECT_TRUE(message().endsWith(QStringLiteral("\n\n") + script)) << message().toStdString();

    // Someone else's folder: only a root test run can hand it to another user.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
    // Only the folder changes owner; the script inside keeps its own. The second message must
    // therefore follow the folder's owner, and message() builds a new step so that the change is
    // seen.
    ASSERT_EQ(::chown(install.toLocal8Bit().constData(), 65534, 65534), 0);
    EXPECT_TRUE(message().endsWith(QStringLiteral("\n\nsudo ") + script))
        << message().toStdString();
}

} // namespace
} // namespace pandrel
