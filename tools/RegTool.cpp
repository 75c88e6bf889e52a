/*
 * Runs one command line against the registry hives or the settings store. RegTool::run() takes the
 * options out of the arguments, keeps them as flags in the object and hands the remaining words to
 * registryCommand() or settingsCommand(). Both check their arguments before they open a database,
 * so a mistyped command changes nothing. Results go to stdout and messages to stderr; the exit
 * code is 0 for success, 1 when an operation fails and 2 for bad input or a database file that
 * does not pass the probe.
 */
#include "tools/RegTool.h"

#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "platform/Paths.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "platform/sqlite/SqliteRegistry.h"

#include <cstdio>
#include <optional>

namespace pandrel {

namespace {

const char* kUsage =
    "usage: pandrel-reg query ROOT 'SUB\\KEY' [NAME]\n"
    "       pandrel-reg add ROOT 'SUB\\KEY' NAME REG_SZ|REG_DWORD DATA\n"
    "       pandrel-reg delete ROOT 'SUB\\KEY' [NAME]\n"
    "       pandrel-reg settings get SECTION KEY [--reveal]\n"
    "       pandrel-reg settings set SECTION KEY VALUE [--protected]\n"
    "       pandrel-reg settings delete SECTION\n"
    "       pandrel-reg settings delete-all\n"
    "       pandrel-reg settings dump [--reveal]\n"
    "ROOT: HKEY_USERS (HKU), HKEY_LOCAL_MACHINE (HKLM), HKEY_CLASSES_ROOT (HKCR)\n";

// Accepts the long or short name in any letter case; anything else gives no value, which the
// caller turns into exit code 2.
std::optional<RegRoot> parseRoot(const QString& text)
{
    const QString upper = text.toUpper();
    if (upper == QLatin1String("HKEY_USERS") || upper == QLatin1String("HKU"))
        return RegRoot::Users;
    if (upper == QLatin1String("HKEY_LOCAL_MACHINE") || upper == QLatin1String("HKLM"))
        return RegRoot::LocalMachine;
    if (upper == QLatin1String("HKEY_CLASSES_ROOT") || upper == QLatin1String("HKCR"))
        return RegRoot::ClassesRoot;
    return std::nullopt;
}

// Decimal, or hexadecimal with 0x, within 32 bits unsigned.
std::optional<std::uint32_t> parseDword(const QString& text)
{
    // Stays false when neither branch runs, so an empty text, "-5" or "abc" is refused. A bare
    // "0x" goes to the decimal branch and fails there.
    bool ok = false;
    qulonglong number = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && text.size() > 2)
        number = text.mid(2).toULongLong(&ok, 16);
    else if (!text.isEmpty() && text.front().isDigit())
        number = text.toULongLong(&ok, 10);
    // The range is checked on the 64-bit number, before the cast: "0xFFFFFFFF" passes as
    // 4294967295, while "4294967296" would otherwise wrap to 0.
    if (!ok || number > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

// Takes off one terminating null at most; nulls further inside the text stay.
QString withoutTrailingNull(QString text)
{
    if (text.endsWith(QChar(0))) text.chop(1);
    return text;
}

QString displayValue(const RegValue& value)
{
    return value.type == RegType::Dword ? QString::number(value.dword)
                                        : withoutTrailingNull(value.text);
}

// Builds the path for messages and listings only; the registry calls get the path as typed. Empty
// parts are dropped, so "\A\\B\" is shown as the root name followed by \A\B, and an empty path as
// the root name alone.
QString joinPath(RegRoot root, const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString full = SqliteRegistry::rootName(root);
    if (!parts.isEmpty()) full += QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
    return full;
}

QString statusText(RegStatus status)
{
    switch (status) {
    case RegStatus::Ok:
        return QStringLiteral("done");
    case RegStatus::NotFound:
        return QStringLiteral("not found");
    case RegStatus::AccessDenied:
        return QStringLiteral("access denied");
    // Leaves the switch for the shared return below, which also covers a status outside the listed
    // ones.
    case RegStatus::Failed:
        break;
    }
    return QStringLiteral("failed");
}

} // namespace

void RegTool::print(const QString& line)
{
    // Written by length rather than as a C string, so a null inside a value does not cut the line
    // short.
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

// For input that cannot be carried out as given; the caller returns the 2 as the exit code.
int RegTool::badInput(const QString& message)
{
    std::fprintf(stderr, "pandrel-reg: %s\n", message.toUtf8().constData());
    return 2;
}

// For a well-formed command whose operation did not succeed; the exit code 1 lets scripts tell it
// from bad input.
int RegTool::fail(const QString& message)
{
    std::fprintf(stderr, "pandrel-reg: %s\n", message.toUtf8().constData());
    return 1;
}

int RegTool::run(const QStringList& rawArgs)
{
    QStringList args;
    bool optionsDone = false;
    // Options are recognised anywhere on the line until a "--". After it every word is positional,
    // so "settings set S K -- --reveal" stores the text "--reveal". An unknown option is not
    // refused here but counted as an ordinary argument.
    for (const QString& arg : rawArgs) {
        // Only the first "--" is swallowed; a second one is kept as an argument.
        if (!optionsDone && arg == QLatin1String("--"))
            optionsDone = true;
        else if (!optionsDone && arg == QLatin1String("--protected"))
            m_protected = true;
        else if (!optionsDone && arg == QLatin1String("--reveal"))
            m_reveal = true;
        else if (!optionsDone && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            std::fputs(kUsage, stdout);
            return 0;
        } else
            args << arg;
    }
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("settings")) return settingsCommand(args);
    if (command == QLatin1String("query") || command == QLatin1String("add") ||
        command == QLatin1String("delete")) {
        // The flags were collected before the command was known, so options that do not fit it can
        // only be refused here.
        if (m_protected || m_reveal)
            return badInput(QStringLiteral("--protected and --reveal apply to settings only"));
        return registryCommand(command, args);
    }
    return badInput(QStringLiteral("unknown command '%1' (try --help)").arg(command));
}

int RegTool::registryCommand(const QString& command, const QStringList& args)
{
    // The command itself has been taken off, so args[0] is the root, args[1] the key path and
    // args[2], where given, the value name.
    if (args.size() < 2)
        return badInput(QStringLiteral("%1: missing arguments (try --help)").arg(command));
    const auto root = parseRoot(args[0]);
    if (!root) return badInput(QStringLiteral("unknown root '%1'").arg(args[0]));
    const QString path = args[1];
    const QString full = joinPath(*root, path);

    // Filled in completely before the hive is opened, so an unknown type or a number out of range
    // leaves no new key behind.
    RegValue newValue;
    if (command == QLatin1String("add")) {
        if (args.size() != 5)
            return badInput(QStringLiteral("add: expected ROOT KEY NAME TYPE DATA"));
        const QString type = args[3].toUpper();
        if (type == QLatin1String("REG_SZ")) {
            newValue.type = RegType::String;
            newValue.text = args[4];
        } else if (type == QLatin1String("REG_DWORD")) {
            const auto number = parseDword(args[4]);
            if (!number)
                return badInput(QStringLiteral("'%1' is not a 32-bit number").arg(args[4]));
            newValue.type = RegType::Dword;
            newValue.dword = *number;
        } else {
            return badInput(QStringLiteral("unknown type '%1' (REG_SZ or REG_DWORD)").arg(args[3]));
        }
    } else if (args.size() > 3) {
        // Query and delete take ROOT and KEY, plus one optional NAME.
        return badInput(QStringLiteral("%1: too many arguments").arg(command));
    } else if (command == QLatin1String("delete") && args.size() == 2 &&
               path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).isEmpty()) {
        // A path with no parts, such as "" or "\", means the root itself. With a NAME the same
        // path is allowed, because then just one value goes.
        return badInput(QStringLiteral("a root cannot be deleted"));
    }

    // Only the file that holds the chosen root is probed; HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT
    // share the machine file.
    const QString hiveFile =
        *root == RegRoot::Users ? Paths::userHiveFile() : Paths::machineHiveFile();
    QString error;
    if (!SqliteDatabase::probe(hiveFile, &error)) return badInput(error);
    SqliteRegistry registry(Paths::userHiveFile(), Paths::machineHiveFile());

    if (command == QLatin1String("add")) {
        RegStatus status = registry.createKey(*root, path);
        // Runs only once the key is there; otherwise the status of createKey() is the one
        // reported.
        if (status == RegStatus::Ok) status = registry.setValue(*root, path, args[2], newValue);
        return status == RegStatus::Ok
                   ? 0
                   : fail(QStringLiteral("%1: %2").arg(full, statusText(status)));
    }

    if (command == QLatin1String("delete")) {
        // The number of arguments decides what goes: with a NAME one value, without it the key.
        if (args.size() == 3) {
            const RegStatus status = registry.deleteValue(*root, path, args[2]);
            return status == RegStatus::Ok
                       ? 0
                       : fail(QStringLiteral("%1\\%2: %3").arg(full, args[2], statusText(status)));
        }
        const RegStatus status = registry.deleteKey(*root, path);
        return status == RegStatus::Ok
                   ? 0
                   : fail(QStringLiteral("%1: %2").arg(full, statusText(status)));
    }

    // Checked first so that a missing key and a missing value get different messages.
    if (!registry.keyExists(*root, path))
        return fail(QStringLiteral("key not found: %1").arg(full));
    if (args.size() == 3) {
        const auto value = registry.value(*root, path, args[2]);
        if (!value) {
            const QString name = args[2].isEmpty() ? QStringLiteral("(Default)") : args[2];
            return fail(QStringLiteral("value not found: %1 %2").arg(full, name));
        }
        print(displayValue(*value));
        return 0;
    }
    print(full);
    for (const QString& name : registry.valueNames(*root, path)) {
        const auto value = registry.value(*root, path, name);
        // A name whose value cannot be read is left out of the listing and does not turn the query
        // into a failure.
        if (!value) continue;
        print(QStringLiteral("    %1    %2    %3")
                  .arg(name.isEmpty() ? QStringLiteral("(Default)") : name,
                       value->type == RegType::Dword ? QStringLiteral("REG_DWORD")
                                                     : QStringLiteral("REG_SZ"),
                       displayValue(*value)));
    }
    // Lists the subkeys by their full path without descending into them.
    for (const QString& sub : registry.subKeys(*root, path))
        print(full + QLatin1Char('\\') + sub);
    return 0;
}

int RegTool::settingsCommand(const QStringList& args)
{
    if (args.isEmpty())
        return badInput(QStringLiteral("settings: missing subcommand (try --help)"));
    const QString sub = args[0];
    // The counts include the subcommand itself: "settings set S K V" arrives as four words. An
    // unknown subcommand gives -1, which no argument count can equal.
    const qsizetype expected = sub == QLatin1String("get")          ? 3
                               : sub == QLatin1String("set")        ? 4
                               : sub == QLatin1String("delete")     ? 2
                               : sub == QLatin1String("delete-all") ? 1
                               : sub == QLatin1String("dump")       ? 1
                                                                    : -1;
    if (expected < 0) return badInput(QStringLiteral("settings: unknown subcommand '%1'").arg(sub));
    if (args.size() != expected)
        return badInput(
            QStringLiteral("settings %1: wrong number of arguments (try --help)").arg(sub));
    if (m_protected && sub != QLatin1String("set"))
        return badInput(QStringLiteral("--protected applies to settings set only"));
    if (m_reveal && sub != QLatin1String("get") && sub != QLatin1String("dump"))
        return badInput(QStringLiteral("--reveal applies to settings get and dump only"));

    const QString file = Paths::settingsStoreFile();
    QString error;
    // Comes before the store is constructed on the file. A failed probe ends with code 2, a store
    // that still does not open with code 1.
    if (!SqliteDatabase::probe(file, &error)) return badInput(error);
    // Declared ahead of the store built with it, so it is destroyed after the store.
    SodiumDataProtection protection(Paths::protectionKeyFile());
    SqliteSettingsStore store(file, protection);
    if (!store.isOpen()) return fail(QStringLiteral("cannot open %1").arg(file));
    const QString app = QLatin1String(kApp);

    if (sub == QLatin1String("set")) {
        const bool ok = m_protected ? store.setProtectedValue(app, args[1], args[2], args[3])
                                    : store.setValue(app, args[1], args[2], args[3]);
        return ok ? 0 : fail(QStringLiteral("cannot write %1 %2").arg(args[1], args[2]));
    }
    if (sub == QLatin1String("delete"))
        return store.deleteSection(app, args[1]) ? 0 : fail(QStringLiteral("cannot delete"));
    if (sub == QLatin1String("delete-all"))
        return store.deleteApplication(app) ? 0 : fail(QStringLiteral("cannot delete"));

    // The store's entries are filtered here by application, ignoring case, so those of other
    // applications are neither printed nor matched.
    const QString lowApp = app.toLower();
    bool found = false;
    QString lastSection;
    for (const auto& entry : store.entries()) {
        if (entry.app.toLower() != lowApp) continue;
        // A protected value is printed in its stored form unless --reveal asks for the plain text.
        const QString shown =
            entry.isProtected && m_reveal ? protection.unprotect(entry.value) : entry.value;
        // The scan does not stop at a match: if several entries differ only in letter case, get
        // prints them all.
        if (sub == QLatin1String("get")) {
            if (entry.section.compare(args[1], Qt::CaseInsensitive) == 0 &&
                entry.key.compare(args[2], Qt::CaseInsensitive) == 0) {
                print(shown);
                found = true;
            }
            continue;
        }
        // A header is printed when the section differs from that of the entry before, ignoring
        // case: entries in A, a and B give [A] with two lines, then [B]. Entries of one section
        // that are not adjacent would get the header again. The null start value gives the first
        // entry its header.
        if (lastSection.isNull() || entry.section.compare(lastSection, Qt::CaseInsensitive) != 0) {
            print(QLatin1Char('[') + entry.section + QLatin1Char(']'));
            lastSection = entry.section;
        }
        print(entry.key + QLatin1Char('=') + shown);
    }
    // Only get treats finding nothing as a failure; a dump without entries prints nothing and
    // returns 0.
    if (sub == QLatin1String("get") && !found)
        return fail(QStringLiteral("not found: %1 %2").arg(args[1], args[2]));
    return 0;
}

} // namespace pandrel
