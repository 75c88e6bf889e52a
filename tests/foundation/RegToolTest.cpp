/*
 * Runs the pandrel-reg program as a user would and judges it by exit code, standard output and
 * standard error. Each run is a new process, so whatever a later run sees must have been written
 * to disk by an earlier one. Exit code 0 means done, 1 that the thing asked for was not found, and
 * 2 that the input or a database was refused. Refused runs are also checked by comparing snapshots
 * of the data folders, which must not differ.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ToolResult {
    // Stays -1 when the program did not finish in time or crashed. A normal exit on Unix gives 0
    // to 255, so the two cannot be confused.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs pandrel-reg from the app folder against private data folders.
class RegToolTest : public ::testing::Test {
protected:
    // Not created here; except where a test plants files beforehand, the tool has to make its
    // folders itself.
    QString userDir() const { return m_dir.filePath(QStringLiteral("user")); }
    QString machineDir() const { return m_dir.filePath(QStringLiteral("machine")); }

    // Blocks until the tool ends, for up to 30 seconds. On a timeout the result is the default
    // one, and the QProcess kills the tool when it is destroyed.
    ToolResult reg(const QStringList& args)
    {
        QProcess process;
        // Starts from the full environment because setProcessEnvironment() replaces it entirely;
        // the two inserted variables keep the run away from the real user's data.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PANDREL_USER_DIR"), userDir());
        env.insert(QStringLiteral("PANDREL_MACHINE_DIR"), machineDir());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PANDREL_APPDIR "/pandrel-reg"), args);
        if (!process.waitForFinished(30000)) return {};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Names and contents of every file under the data folders.
    std::string snapshot() const
    {
        QByteArray all;
        QStringList files;
        // Hidden files count too, so a leftover of any name would change the snapshot.
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // The iterator gives no fixed order, and without sorting two equal folders could yield
        // different snapshots.
        files.sort();
        for (const QString& name : files) {
            QFile file(name);
            file.open(QIODevice::ReadOnly);
            // Name and hash together make a renamed, added, removed or altered file visible.
            all += name.toUtf8() + '\n' +
                   QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex() +
                   '\n';
        }
        return all.toStdString();
    }

    QTemporaryDir m_dir;
};

TEST_F(RegToolTest, ChineseTextRoundTripsThroughTheShell)
{
    const QString text = QStringLiteral("在弹出菜单中选择资料填写表格");
    const ToolResult add = reg({QStringLiteral("add"), QStringLiteral("HKU"),
                                QStringLiteral(".DEFAULT\\Software\\Test"),
                                QStringLiteral("Greeting"), QStringLiteral("REG_SZ"), text});
    ASSERT_EQ(add.exitCode, 0) << add.err.toStdString();
    const ToolResult query =
        reg({QStringLiteral("query"), QStringLiteral("HKU"),
             QStringLiteral(".DEFAULT\\Software\\Test"), QStringLiteral("Greeting")});
    EXPECT_EQ(query.exitCode, 0);
    // The stored null does not reach the output: the line holds the text and a newline, nothing
    // more.
    EXPECT_EQ(query.out, text + QLatin1Char('\n'));
}

TEST_F(RegToolTest, QueryListsValuesAndSubkeysAndReportsMissing)
{
    // add creates the key when needed. The empty name stands for the key's default value, listed
    // below as (Default).
    ASSERT_EQ(reg({"add", "HKLM", "Software\\P", "", "REG_SZ", "dflt"}).exitCode, 0);
    ASSERT_EQ(
        reg({"add", "HKEY_LOCAL_MACHINE", "Software\\P", "Count", "REG_DWORD", "42"}).exitCode, 0);
    // Short, long and lower-case root names mean the same root, and 0x10 is read as hexadecimal,
    // giving the 16 that the query for it prints.
    ASSERT_EQ(reg({"add", "hklm", "Software\\P\\Child", "x", "REG_DWORD", "0x10"}).exitCode, 0);
    const ToolResult list = reg({"query", "HKLM", "Software\\P"});
    EXPECT_EQ(list.exitCode, 0);
    // The key comes first, then its values with four blanks between the columns, then the subkeys
    // by their full path. The child's own value is not listed.
    EXPECT_EQ(list.out, QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\P\n"
                                       "    (Default)    REG_SZ    dflt\n"
                                       "    Count    REG_DWORD    42\n"
                                       "HKEY_LOCAL_MACHINE\\Software\\P\\Child\n"));
    // With a value name the output is the bare value. The empty name is still a name here, so this
    // differs from leaving it out, which lists the key.
    EXPECT_EQ(reg({"query", "HKLM", "software\\p", ""}).out, QStringLiteral("dflt\n"));
    EXPECT_EQ(reg({"query", "HKLM", "Software\\P\\Child", "X"}).out, QStringLiteral("16\n"));

    // HKCR is a root of its own, so the key made under HKLM is missing there. Delete reports a
    // missing value or key just as query does.
    for (const QStringList& missing : {QStringList{"query", "HKLM", "Software\\Nope"},
                                       QStringList{"query", "HKLM", "Software\\P", "Nope"},
                                       QStringList{"query", "HKCR", "Software\\P"},
                                       QStringList{"delete", "HKLM", "Software\\P", "Nope"},
                                       QStringList{"delete", "HKU", "Software\\P"}}) {
        const ToolResult run = reg(missing);
        EXPECT_EQ(run.exitCode, 1) << missing.join(' ').toStdString();
        // One line on standard error, so that scripts and users get a single message.
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    }
    ASSERT_EQ(reg({"delete", "HKLM", "Software\\P"}).exitCode, 0);
    // Deleting the parent took the child with it.
    EXPECT_EQ(reg({"query", "HKLM", "Software\\P\\Child"}).exitCode, 1);
}

TEST_F(RegToolTest, BadInputChangesNothing)
{
    // Both a registry value and a setting are written first, so the files exist before the
    // snapshot and there is something to damage.
    ASSERT_EQ(reg({"add", "HKU", "Software\\Keep", "v", "REG_SZ", "kept"}).exitCode, 0);
    ASSERT_EQ(reg({"settings", "set", "WebInfo1", "1", "name"}).exitCode, 0);
    const std::string before = snapshot();
    // Most cases are wrong in one respect. 4294967296 is one more than a 32-bit value holds, "12a"
    // has a digit too many to be decimal, and an empty number aimed at the existing value v must
    // not replace it. Deleting the empty key would mean the whole root, so that is refused as
    // well.
    const QStringList cases[] = {
        {},
        {"frobnicate"},
        {"add", "HKEY_NOWHERE", "Software\\New", "v", "REG_SZ", "x"},
        {"add", "HKU", "Software\\New", "v", "REG_BINARY", "x"},
        {"add", "HKU", "Software\\New", "v", "REG_DWORD", "12a"},
        {"add", "HKU", "Software\\New", "v", "REG_DWORD", "4294967296"},
        {"add", "HKU", "Software\\New", "v", "REG_DWORD", "-1"},
        {"add", "HKU", "Software\\New", "v", "REG_SZ"},
        {"add", "HKU", "Software\\Keep", "v", "REG_DWORD", ""},
        {"query", "HKU"},
        {"query", "HKU", "Software\\Keep", "v", "extra"},
        {"delete", "HKU", ""},
        {"delete", "HKU", "Software\\Keep", "--protected"},
        {"settings"},
        {"settings", "get", "WebInfo1"},
        {"settings", "set", "WebInfo1", "1"},
        {"settings", "set", "WebInfo1", "1", "x", "--reveal"},
        {"settings", "delete"},
        {"settings", "delete-all", "now"},
        {"settings", "wipe"},
    };
    for (const QStringList& args : cases) {
        const ToolResult run = reg(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        // Without arguments the tool may print a longer text, so in that case the count is
        // compared with itself and any number of lines passes.
        EXPECT_EQ(run.err.count(QLatin1Char('\n')),
                  args.isEmpty() ? run.err.count(QLatin1Char('\n')) : 1)
            << args.join(' ').toStdString() << ": " << run.err.toStdString();
        // Compared after every case, so that a change is reported with the arguments that caused
        // it.
        EXPECT_EQ(snapshot(), before) << args.join(' ').toStdString();
    }
}

TEST_F(RegToolTest, ADatabaseThatIsNotOneIsRefusedAndLeftAlone)
{
    ASSERT_TRUE(QDir().mkpath(userDir()));
    ASSERT_TRUE(QDir().mkpath(machineDir()));
    for (const char* name : {"/settings.db", "/user-hive.db"}) {
        // Declared inside the loop: the destructor closes the file and flushes the text before the
        // snapshot is taken.
        QFile file(userDir() + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a database, and it must stay as it is\n");
    }
    const std::string before = snapshot();
    for (const QStringList& args :
         {QStringList{"settings", "dump"}, QStringList{"settings", "set", "A", "b", "c"},
          QStringList{"query", "HKU", "Software"},
          QStringList{"add", "HKU", "Software", "v", "REG_SZ", "x"}}) {
        const ToolResult run = reg(args);
        // Reading commands are refused like writing ones; a damaged file must not pass for an
        // empty store.
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String("not a usable database")))
            << run.err.toStdString();
    }
    // Names are part of the snapshot, so moving the file aside would fail here too.
    EXPECT_EQ(snapshot(), before);
    // The machine hive is a separate file and still works.
    EXPECT_EQ(reg({"add", "HKLM", "Software", "v", "REG_SZ", "x"}).exitCode, 0);
}

TEST_F(RegToolTest, ProtectedValuesShowOnlyWhenRevealed)
{
    const QString secret = QStringLiteral("密码-s3cret");
    // The flag belongs to this one value: the plain setting stored next in the same section stays
    // readable in the dump.
    ASSERT_EQ(reg({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("WebInfo1"),
                   QStringLiteral("15"), secret, QStringLiteral("--protected")})
                  .exitCode,
              0);
    ASSERT_EQ(reg({"settings", "set", "WebInfo1", "1", "站点"}).exitCode, 0);
    const ToolResult dump = reg({"settings", "dump"});
    EXPECT_EQ(dump.exitCode, 0);
    EXPECT_FALSE(dump.out.contains(secret));
    // The dump shows the sealed form, with the prefix the protection puts in front, in place of
    // the clear text.
    EXPECT_TRUE(dump.out.contains(QStringLiteral("15=v1:")));
    EXPECT_TRUE(dump.out.contains(QStringLiteral("1=站点")));
    // Section names match whatever their case, so this finds the value stored under WebInfo1 and
    // must still hide it.
    EXPECT_FALSE(reg({"settings", "get", "webinfo1", "15"}).out.contains(secret));
    EXPECT_TRUE(reg({"settings", "dump", "--reveal"}).out.contains(QStringLiteral("15=") + secret));
    EXPECT_EQ(reg({"settings", "get", "WEBINFO1", "15", "--reveal"}).out,
              secret + QLatin1Char('\n'));

    ASSERT_EQ(reg({"settings", "delete", "webinfo1"}).exitCode, 0);
    // The section was deleted as a whole, under a different spelling, and its plain value went
    // along with the protected one.
    EXPECT_EQ(reg({"settings", "get", "WebInfo1", "1"}).exitCode, 1);
    // Gives delete-all something to remove; the section used before is already gone.
    ASSERT_EQ(reg({"settings", "set", "Tag", "1", "|"}).exitCode, 0);
    ASSERT_EQ(reg({"settings", "delete-all"}).exitCode, 0);
    EXPECT_EQ(reg({"settings", "dump"}).out, QString());
}

} // namespace
