/*
 * Keeps a registry-like tree of keys and values in two SQLite files, one for RegRoot::Users and
 * one shared by the other roots. Rows are found by their lower-cased full path, while the name
 * columns keep the spelling first given. Hives are opened on demand: a missing or unusable one
 * reads as empty, and openForWrite creates the file, swaps a read-only connection for a writable
 * one or starts afresh after damage. Changes of several steps run in one transaction, and the
 * error code is read before the rollback replaces it.
 */
#include "platform/sqlite/SqliteRegistry.h"

#include "platform/sqlite/SqliteStatement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pandrel {

Q_LOGGING_CATEGORY(lcRegistry, "pandrel.registry", QtInfoMsg)

namespace {

// These numbers are stored in the type column, so changing one would make existing hives read
// wrongly.
constexpr int kTypeString = 1;
constexpr int kTypeDword = 4;

// Folds A to Z and leaves other letters alone, so stored paths match whatever the locale. Names
// that differ only in the case of an accented letter are therefore different names.
QString asciiLower(QString text)
{
    for (QChar& c : text) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
    }
    return text;
}

bool inGroup(gid_t gid)
{
    // getgroups need not list the effective group, so that one is tested by itself.
    if (gid == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // On failure this is -1 and the loop does not run.
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<size_t>(i)] == gid) return true;
    }
    return false;
}

// Write permission as the file's own mode bits grant it. Root gets no override,
// so a hive its owner made read-only stays read-only for everyone.
bool mayWrite(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) return false;
    // Exactly one class of bits counts, as in the kernel: the owner of a file with mode 0464 is
    // refused although its group may write.
    mode_t bit = S_IWOTH;
    if (st.st_uid == ::geteuid())
        bit = S_IWUSR;
    else if (inGroup(st.st_gid))
        bit = S_IWGRP;
    if (!(st.st_mode & bit)) return false;
    // The mode bits alone miss things such as a read-only mount. AT_EACCESS asks for the effective
    // user, matching the ids used above.
    return ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) == 0;
}

// A registry path in two forms: parts for the names to store, lpath for finding rows.
struct KeyPath {
    QStringList parts; // as given, empty components dropped
    QString lpath;     // root name and parts, lower-cased
};

// For LocalMachine, "\Software\\App\" gives the parts Software and App and the lpath
// "hkey_local_machine\software\app". An empty path gives no parts and the root's own lpath, which
// callers test for through parts.
KeyPath keyPath(RegRoot root, const QString& path)
{
    KeyPath key;
    key.parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString full = SqliteRegistry::rootName(root);
    for (const QString& part : key.parts)
        full += QLatin1Char('\\') + part;
    key.lpath = asciiLower(full);
    return key;
}

// Codes that speak of missing rights become AccessDenied; everything else, a lock timeout
// included, is Failed.
RegStatus statusOf(int code)
{
    const int primary = code & 0xff;
    if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_AUTH)
        return RegStatus::AccessDenied;
    return RegStatus::Failed;
}

// Runs at every writable open, hence IF NOT EXISTS. The primary keys serve lookups and the range
// deletes in deleteKey; the index on parent serves subKeys. data has no declared type, so it holds
// an integer or text as bound. No foreign key ties vals to keys, so code that deletes keys must
// clear both tables.
const char* kSchema = "CREATE TABLE IF NOT EXISTS keys("
                      " lpath TEXT PRIMARY KEY, parent TEXT NOT NULL, name TEXT NOT NULL"
                      ") WITHOUT ROWID;"
                      "CREATE INDEX IF NOT EXISTS keys_parent ON keys(parent);"
                      "CREATE TABLE IF NOT EXISTS vals("
                      " lkey TEXT NOT NULL, lname TEXT NOT NULL, name TEXT NOT NULL,"
                      " type INTEGER NOT NULL, data, PRIMARY KEY(lkey, lname)"
                      ") WITHOUT ROWID;";

} // namespace

// Just notes the names; no file is touched until a hive is first used.
SqliteRegistry::SqliteRegistry(const QString& userHiveFile, const QString& machineHiveFile)
{
    m_user.file = userHiveFile;
    m_machine.file = machineHiveFile;
    m_machine.machine = true;
}

SqliteRegistry::~SqliteRegistry() = default;

// The name is the first component of each stored path, so changing one would cut existing rows
// off.
QString SqliteRegistry::rootName(RegRoot root)
{
    switch (root) {
    case RegRoot::Users:
        return QStringLiteral("HKEY_USERS");
    case RegRoot::LocalMachine:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case RegRoot::ClassesRoot:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    }
    return QString();
}

// LocalMachine and ClassesRoot share a file; the root name at the start of lpath keeps their keys
// apart.
SqliteRegistry::Hive& SqliteRegistry::hiveFor(RegRoot root)
{
    return root == RegRoot::Users ? m_user : m_machine;
}

// One warning per hive for the life of the object, even if the hive opens properly in between.
void SqliteRegistry::report(Hive& hive, const QString& message)
{
    if (hive.reported) return;
    hive.reported = true;
    qCWarning(lcRegistry, "registry hive %s: %s", qPrintable(hive.file), qPrintable(message));
}

bool SqliteRegistry::openFile(Hive& hive, bool readOnly)
{
    // The machine hive keeps a rollback journal: readers who may not write its
    // folder could not open a WAL database whose side files are gone.
    const SqliteDatabase::Options options{readOnly, hive.machine ? SqliteDatabase::Journal::Delete
                                                                 : SqliteDatabase::Journal::Wal};
    QString error;
    const auto result = hive.db.open(hive.file, options, &error);
    // A read-only connection cannot create tables, so it skips the schema.
    if (result == SqliteDatabase::OpenResult::Ok) return readOnly || ensureSchema(hive);
    // Only a writable open may move the file; a damaged hive opened for reading is reported and
    // stays in place.
    if (result == SqliteDatabase::OpenResult::Damaged && !readOnly) {
        const QString moved = SqliteDatabase::moveAside(hive.file);
        if (moved.isEmpty()) {
            report(hive, QStringLiteral("damaged (%1) and cannot be moved aside").arg(error));
            return false;
        }
        // Logged directly, so that each move is recorded and the hive's one warning from report()
        // stays free for a later problem. The result is still false because no database is open;
        // openForWrite notices the missing file and makes a new one.
        qCWarning(lcRegistry, "registry hive %s was damaged (%s); moved to %s",
                  qPrintable(hive.file), qPrintable(error), qPrintable(moved));
        return false;
    }
    report(hive, error);
    return false;
}

bool SqliteRegistry::ensureSchema(Hive& hive)
{
    if (hive.db.exec(kSchema)) return true;
    // Has to come before close(), after which lastError() would say just that the database is not
    // open. Closing lets the next call try again.
    report(hive, hive.db.lastError());
    hive.db.close();
    return false;
}

bool SqliteRegistry::openForRead(Hive& hive)
{
    if (hive.db.isOpen()) return true;
    if (!QFileInfo::exists(hive.file)) return false;
    // Opens for writing where permitted even though the caller wants to read: the tables then
    // exist, a damaged file can be moved aside, and a later write can use the same connection.
    const bool writable = mayWrite(hive.file);
    if (openFile(hive, !writable)) return true;
    // A damaged file that was moved aside reads as an empty hive.
    return false;
}

// Makes sure that the hive has a writable connection. Two rounds are enough for the case of a
// damaged file: the first moves it aside, the second creates and opens a new one.
RegStatus SqliteRegistry::openForWrite(Hive& hive)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!QFileInfo::exists(hive.file)) {
            // The file may have been removed under an open connection, which would then go on
            // writing to a file without a name.
            hive.db.close();
            const QFileInfo info(hive.file);
            const QString dir = info.absolutePath();
            // Only a folder made here gets its mode set; an existing one keeps its own.
            if (!QFileInfo::exists(dir)) {
                if (!QDir().mkpath(dir)) return RegStatus::AccessDenied;
                ::chmod(QFile::encodeName(dir).constData(), hive.machine ? 0755 : 0700);
            }
            // A new file needs write permission on its folder. Testing it first gives
            // AccessDenied, where a failed createFile would give Failed.
            if (!mayWrite(dir)) return RegStatus::AccessDenied;
            // Other users may read the machine hive, while the user hive is for its owner alone.
            if (!SqliteDatabase::createFile(hive.file, hive.machine ? 0644 : 0600))
                return RegStatus::Failed;
        }
        // Asked even when a connection is open, so a hive made read-only meanwhile refuses the
        // next write.
        if (!mayWrite(hive.file)) return RegStatus::AccessDenied;
        // A read-only connection falls through to openFile, where open() closes it and opens the
        // file again for writing.
        if (hive.db.isOpen() && !hive.db.isReadOnly()) return RegStatus::Ok;
        if (openFile(hive, false)) return RegStatus::Ok;
        // openFile moved a damaged file aside; the next round starts a fresh one.
        if (QFileInfo::exists(hive.file)) return RegStatus::Failed;
    }
    return RegStatus::Failed;
}

// Needs an open hive and a path that is already lower-cased.
bool SqliteRegistry::keyExistsIn(Hive& hive, const QString& lpath)
{
    SqliteStatement query(hive.db.handle(), "SELECT 1 FROM keys WHERE lpath = ?1");
    query.bind(1, lpath);
    return query.next();
}

// Creates the key and any missing ancestors. For Users and "Software\App" the rows are
// "hkey_users\software" with parent "hkey_users", then "hkey_users\software\app" with parent
// "hkey_users\software". An existing key is left as it is, spelling included. An empty path adds
// no row and succeeds.
RegStatus SqliteRegistry::createKey(RegRoot root, const QString& path)
{
    Hive& hive = hiveFor(root);
    const RegStatus opened = openForWrite(hive);
    if (opened != RegStatus::Ok) return opened;
    const KeyPath key = keyPath(root, path);
    if (!hive.db.begin()) return statusOf(hive.db.lastCode());
    QString full = rootName(root);
    bool ok = true;
    for (const QString& part : key.parts) {
        // Taken before full grows by this part, so it names the level above.
        const QString parent = asciiLower(full);
        full += QLatin1Char('\\') + part;
        SqliteStatement insert(
            hive.db.handle(), "INSERT OR IGNORE INTO keys(lpath, parent, name) VALUES(?1, ?2, ?3)");
        insert.bind(1, asciiLower(full)).bind(2, parent).bind(3, part);
        if (!insert.run()) {
            ok = false;
            break;
        }
    }
    if (ok && hive.db.commit()) return RegStatus::Ok;
    const RegStatus status = statusOf(hive.db.lastCode());
    hive.db.rollback();
    return status;
}

bool SqliteRegistry::keyExists(RegRoot root, const QString& path)
{
    const KeyPath key = keyPath(root, path);
    // Roots have no row of their own and exist even without a hive file.
    if (key.parts.isEmpty()) return true;
    Hive& hive = hiveFor(root);
    return openForRead(hive) && keyExistsIn(hive, key.lpath);
}

RegStatus SqliteRegistry::setValue(RegRoot root, const QString& path, const QString& name,
                                   const RegValue& value)
{
    Hive& hive = hiveFor(root);
    const KeyPath key = keyPath(root, path);
    // A first look without the write lock, so that a missing key does not cause a hive file to be
    // created. Values directly on a root need no key row.
    if (!key.parts.isEmpty() && !(openForRead(hive) && keyExistsIn(hive, key.lpath)))
        return RegStatus::NotFound;
    const RegStatus opened = openForWrite(hive);
    if (opened != RegStatus::Ok) return opened;
    if (!hive.db.begin()) return statusOf(hive.db.lastCode());
    // Asked again under the write lock, since another process may have deleted the key after the
    // first look. Without this the value would be stored under no key.
    if (!key.parts.isEmpty() && !keyExistsIn(hive, key.lpath)) {
        hive.db.rollback();
        return RegStatus::NotFound;
    }
    // On conflict the name column is left alone: setting "Size" and then "SIZE" changes the value
    // but still lists it as "Size".
    SqliteStatement upsert(
        hive.db.handle(),
        "INSERT INTO vals(lkey, lname, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
        " ON CONFLICT(lkey, lname) DO UPDATE SET type = excluded.type,"
        " data = excluded.data");
    upsert.bind(1, key.lpath).bind(2, asciiLower(name)).bind(3, name);
    // The number is widened to 64 bits, so 4294967295 is stored as a positive integer and not as
    // -1.
    if (value.type == RegType::Dword)
        upsert.bind(4, std::int64_t{kTypeDword}).bind(5, std::int64_t{value.dword});
    else
        upsert.bind(4, std::int64_t{kTypeString}).bind(5, value.text);
    if (upsert.run() && hive.db.commit()) return RegStatus::Ok;
    const RegStatus status = statusOf(hive.db.lastCode());
    hive.db.rollback();
    return status;
}

// No value, no key and no usable hive all give nullopt.
std::optional<RegValue> SqliteRegistry::value(RegRoot root, const QString& path,
                                              const QString& name)
{
    Hive& hive = hiveFor(root);
    if (!openForRead(hive)) return std::nullopt;
    SqliteStatement query(hive.db.handle(),
                          "SELECT type, data FROM vals WHERE lkey = ?1 AND lname = ?2");
    query.bind(1, keyPath(root, path).lpath).bind(2, asciiLower(name));
    if (!query.next()) return std::nullopt;
    RegValue result;
    // Any stored type other than kTypeDword is read as text.
    if (query.integer(0) == kTypeDword) {
        result.type = RegType::Dword;
        result.dword = static_cast<std::uint32_t>(query.integer(1));
    } else {
        result.type = RegType::String;
        result.text = query.text(1);
    }
    return result;
}

RegStatus SqliteRegistry::deleteValue(RegRoot root, const QString& path, const QString& name)
{
    Hive& hive = hiveFor(root);
    // Looking first lets an absent value give NotFound without needing write permission or
    // creating a hive.
    if (!value(root, path, name)) return RegStatus::NotFound;
    const RegStatus opened = openForWrite(hive);
    if (opened != RegStatus::Ok) return opened;
    // A single statement is a transaction of its own, so no begin or commit is needed.
    SqliteStatement remove(hive.db.handle(), "DELETE FROM vals WHERE lkey = ?1 AND lname = ?2");
    remove.bind(1, keyPath(root, path).lpath).bind(2, asciiLower(name));
    if (!remove.run()) return statusOf(remove.code());
    // No changed row means that another process deleted the value after the look above.
    return sqlite3_changes(hive.db.handle()) > 0 ? RegStatus::Ok : RegStatus::NotFound;
}

// Deletes the key with its whole subtree and all values in it. An absent key gives NotFound before
// write permission is considered.
RegStatus SqliteRegistry::deleteKey(RegRoot root, const QString& path)
{
    const KeyPath key = keyPath(root, path);
    if (key.parts.isEmpty()) return RegStatus::AccessDenied; // a root itself cannot go
    Hive& hive = hiveFor(root);
    if (!keyExists(root, path)) return RegStatus::NotFound;
    const RegStatus opened = openForWrite(hive);
    if (opened != RegStatus::Ok) return opened;
    if (!hive.db.begin()) return statusOf(hive.db.lastCode());
    // Subkeys sort between "path\" and "path]" since ']' follows '\'.
    const QString low = key.lpath + QLatin1Char('\\');
    // For "hkey_users\app" the range takes "hkey_users\app\x" but not "hkey_users\app2", which
    // sorts before it, nor "hkey_users\apple", which sorts after it. A plain prefix test would
    // take all three.
    const QString high = key.lpath + QLatin1Char(']');
    SqliteStatement keys(hive.db.handle(),
                         "DELETE FROM keys WHERE lpath = ?1 OR (lpath >= ?2 AND lpath < ?3)");
    keys.bind(1, key.lpath).bind(2, low).bind(3, high);
    SqliteStatement vals(hive.db.handle(),
                         "DELETE FROM vals WHERE lkey = ?1 OR (lkey >= ?2 AND lkey < ?3)");
    vals.bind(1, key.lpath).bind(2, low).bind(3, high);
    // Both deletes commit together. Values that outlived their key would still be found by value()
    // and would turn up again once the key was recreated.
    if (keys.run() && vals.run() && hive.db.commit()) return RegStatus::Ok;
    const RegStatus status = statusOf(hive.db.lastCode());
    hive.db.rollback();
    return status;
}

// Lists direct children only, in their stored spelling but sorted without regard to ASCII case. An
// empty list may also mean that the key or the hive does not exist.
QStringList SqliteRegistry::subKeys(RegRoot root, const QString& path)
{
    QStringList names;
    Hive& hive = hiveFor(root);
    if (!openForRead(hive)) return names;
    SqliteStatement query(hive.db.handle(),
                          "SELECT name FROM keys WHERE parent = ?1 ORDER BY lpath");
    query.bind(1, keyPath(root, path).lpath);
    while (query.next())
        names << query.text(0);
    return names;
}

QStringList SqliteRegistry::valueNames(RegRoot root, const QString& path)
{
    QStringList names;
    Hive& hive = hiveFor(root);
    if (!openForRead(hive)) return names;
    // Sorted by the lower-cased name, so the order does not depend on how a name was first
    // spelled.
    SqliteStatement query(hive.db.handle(), "SELECT name FROM vals WHERE lkey = ?1 ORDER BY lname");
    query.bind(1, keyPath(root, path).lpath);
    while (query.next())
        names << query.text(0);
    return names;
}

} // namespace pandrel
