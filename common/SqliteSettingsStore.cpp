/*
 * Keeps settings as rows of one SQLite table, found by application, section and key without regard
 * to ASCII case. Reads and writes go through ensureOpen(), which opens the database on demand. A
 * change then begins a transaction, runs its statements and hands the outcome to finish(), the one
 * place that commits or rolls back. Deletes raise m_erased, which finish() turns into a scrub
 * after the commit; m_scrubPending carries an incomplete scrub over to the next commit or the
 * destructor. Protected values pass through IDataProtection on the way in and out, so the table
 * holds only their sealed form.
 */
#include "common/SqliteSettingsStore.h"

#include "platform/DataProtection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <utility>

namespace pandrel {

Q_LOGGING_CATEGORY(lcStore, "pandrel.store", QtInfoMsg)

namespace {

// Folds only A to Z, so "WebInfo1" becomes "webinfo1" and other letters stay as they are, whatever
// the locale. The result fills the _l columns, so a lookup has to fold its arguments in the same
// way or it misses the row.
QString asciiLower(QString text)
{
    for (QChar& c : text) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
    }
    return text;
}

// The folded columns form the primary key, while app, section and key keep the spelling for
// entries(). IF NOT EXISTS lets the statement run at every open.
const char* kSchema = "CREATE TABLE IF NOT EXISTS settings("
                      " app_l TEXT NOT NULL, section_l TEXT NOT NULL, key_l TEXT NOT NULL,"
                      " app TEXT NOT NULL, section TEXT NOT NULL, key TEXT NOT NULL,"
                      " value TEXT NOT NULL, protected INTEGER NOT NULL DEFAULT 0,"
                      " PRIMARY KEY(app_l, section_l, key_l)) WITHOUT ROWID";

} // namespace

// A failed open is not final here, because later calls try again through ensureOpen(). The
// protection is held by reference and must outlive the store.
SqliteSettingsStore::SqliteSettingsStore(const QString& dbFile, IDataProtection& protection)
    : m_file(dbFile), m_protection(protection)
{
    ensureOpen();
}

SqliteSettingsStore::~SqliteSettingsStore()
{
    // The last chance for a scrub that was held up earlier; a closed database is not reopened for
    // it.
    if (m_scrubPending && m_db.isOpen()) scrub();
}

void SqliteSettingsStore::report(const QString& message)
{
    qCWarning(lcStore, "settings store %s: %s", qPrintable(m_file), qPrintable(message));
}

bool SqliteSettingsStore::ensureOpen()
{
    if (m_db.isOpen()) return true;
    const QString dir = QFileInfo(m_file).absolutePath();
    // Only a directory made by this call gets the owner-only mode; one that was already there
    // keeps its permissions.
    if (!QFileInfo::exists(dir) && QDir().mkpath(dir))
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    // Made owner-only before SQLite sees it; its journal files copy this mode.
    SqliteDatabase::createFile(m_file, 0600);
    // The second pass is reached only after a damaged file was moved aside and a new one created
    // in its place. If that one is reported damaged too, it is moved as well and the call gives
    // false.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString error;
        const auto result = m_db.open(m_file, SqliteDatabase::Options{}, &error);
        if (result == SqliteDatabase::OpenResult::Ok) {
            // Zeroes what this connection's deletes and overwrites free; a
            // SQLite built with its usual defaults leaves it in place.
            if (!m_db.exec("PRAGMA secure_delete=ON"))
                report(QStringLiteral("secure delete is not available (%1)").arg(m_db.lastError()));
            if (m_db.exec(kSchema)) return true;
            report(m_db.lastError());
            // Without the close, isOpen() would let the next call return true at once and skip the
            // schema.
            m_db.close();
            return false;
        }
        // Only a Damaged result may move the file. Any other failure leaves it in place, since its
        // contents may be perfectly good.
        if (result != SqliteDatabase::OpenResult::Damaged) {
            // Said once; later calls retry quietly.
            if (!m_openFailureReported) report(QStringLiteral("cannot open (%1)").arg(error));
            m_openFailureReported = true;
            return false;
        }
        const QString moved = SqliteDatabase::moveAside(m_file);
        if (moved.isEmpty()) {
            report(QStringLiteral("not a usable database (%1) and cannot be moved aside; "
                                  "nothing is stored")
                       .arg(error));
            return false;
        }
        report(QStringLiteral("not a usable database (%1); kept as %2, starting a fresh store")
                   .arg(error, moved));
        SqliteDatabase::createFile(m_file, 0600);
    }
    return false;
}

// A missing row, a stored empty text and a store that cannot be opened all give an empty string;
// callers cannot tell them apart.
QString SqliteSettingsStore::value(const QString& app, const QString& section, const QString& key)
{
    if (!ensureOpen()) return QString();
    SqliteStatement query(m_db.handle(), "SELECT value FROM settings"
                                         " WHERE app_l = ?1 AND section_l = ?2 AND key_l = ?3");
    query.bind(1, asciiLower(app)).bind(2, asciiLower(section)).bind(3, asciiLower(key));
    return query.next() ? query.text(0) : QString();
}

// Runs inside the caller's transaction. On a conflict only value and protected change, so the
// first spelling stays: writing "Flag" and then "FLAG" leaves one row, listed as "Flag".
bool SqliteSettingsStore::write(const QString& app, const QString& section, const QString& key,
                                const QString& stored, bool isProtected)
{
    SqliteStatement upsert(m_db.handle(),
                           "INSERT INTO settings(app_l, section_l, key_l, app, section, key, value,"
                           " protected) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
                           " ON CONFLICT(app_l, section_l, key_l) DO UPDATE SET"
                           " value = excluded.value, protected = excluded.protected");
    upsert.bind(1, asciiLower(app)).bind(2, asciiLower(section)).bind(3, asciiLower(key));
    upsert.bind(4, app).bind(5, section).bind(6, key).bind(7, stored);
    upsert.bind(8, std::int64_t{isProtected ? 1 : 0});
    return upsert.run();
}

// Runs inside the caller's transaction. The folded name must match in full, so deleting "WebInfo1"
// leaves "WebInfo10" alone. Deleting nothing still counts as success.
bool SqliteSettingsStore::removeSection(const QString& app, const QString& section)
{
    SqliteStatement remove(m_db.handle(),
                           "DELETE FROM settings WHERE app_l = ?1 AND section_l = ?2");
    remove.bind(1, asciiLower(app)).bind(2, asciiLower(section));
    return noteErased(remove.run());
}

bool SqliteSettingsStore::removeApplication(const QString& app)
{
    SqliteStatement remove(m_db.handle(), "DELETE FROM settings WHERE app_l = ?1");
    remove.bind(1, asciiLower(app));
    return noteErased(remove.run());
}

bool SqliteSettingsStore::noteErased(bool ok)
{
    if (!ok) return false;
    // changes() reports on the latest data change of this connection, so it has to be asked
    // directly after the delete. The flag is only raised here, so a batch remembers a hit even
    // when a later delete finds nothing.
    SqliteStatement changes(m_db.handle(), "SELECT changes()");
    if (changes.next() && changes.integer(0) > 0) m_erased = true;
    return true;
}

bool SqliteSettingsStore::finish(bool ok, const char* what)
{
    // Cleared on both outcomes; otherwise a delete that was rolled back would cause a scrub after
    // the next successful write.
    const bool erased = std::exchange(m_erased, false);
    if (ok && m_db.commit()) {
        // VACUUM cannot run inside a transaction, so the scrub waits for the commit. Its failure
        // does not change the result, because the delete itself already stands.
        if (erased || m_scrubPending) scrub();
        return true;
    }
    // The error text is read before the rollback, which is a database operation of its own.
    report(QStringLiteral("%1 failed: %2").arg(QLatin1String(what), m_db.lastError()));
    m_db.rollback();
    return false;
}

void SqliteSettingsStore::scrub()
{
    // Secure delete zeroes what this delete freed, but the log still holds the
    // pages as they were, and a store written without secure delete (older
    // versions, other SQLite builds) keeps stale copies in its free space:
    // the rebuild drops those, the truncating checkpoint the log.
    m_scrubPending = true;
    if (!m_db.exec("VACUUM")) {
        report(QStringLiteral("deleted values stay in the file for now: %1").arg(m_db.lastError()));
        return;
    }
    // Comes after the rebuild because VACUUM itself writes through the log. Leaving early here or
    // above keeps m_scrubPending set, so the whole scrub runs again later.
    SqliteStatement checkpoint(m_db.handle(), "PRAGMA wal_checkpoint(TRUNCATE)");
    // The first column is 1 when a reader of another connection kept the log.
    if (!checkpoint.next() || checkpoint.integer(0) != 0) {
        report(QStringLiteral("deleted values stay in the write-ahead log for now: it is in use"));
        return;
    }
    m_scrubPending = false;
}

bool SqliteSettingsStore::seal(const QString& clear, QString* sealed)
{
    // An empty value is stored as empty and not sealed, which lets protectedValue() return it
    // without calling unprotect(). An empty result for a non-empty value therefore has to mean
    // failure.
    if (clear.isEmpty()) {
        sealed->clear();
        return true;
    }
    *sealed = m_protection.protect(clear);
    if (sealed->isEmpty()) {
        report(QStringLiteral("a protected value cannot be sealed; it was not stored"));
        return false;
    }
    return true;
}

bool SqliteSettingsStore::setValue(const QString& app, const QString& section, const QString& key,
                                   const QString& value)
{
    if (!ensureOpen() || !m_db.begin()) return false;
    return finish(write(app, section, key, value, false), "write");
}

bool SqliteSettingsStore::deleteSection(const QString& app, const QString& section)
{
    if (!ensureOpen() || !m_db.begin()) return false;
    return finish(removeSection(app, section), "delete section");
}

bool SqliteSettingsStore::deleteApplication(const QString& app)
{
    if (!ensureOpen() || !m_db.begin()) return false;
    return finish(removeApplication(app), "delete application");
}

QString SqliteSettingsStore::protectedValue(const QString& app, const QString& section,
                                            const QString& key)
{
    const QString stored = value(app, section, key);
    return stored.isEmpty() ? QString() : m_protection.unprotect(stored);
}

bool SqliteSettingsStore::setProtectedValue(const QString& app, const QString& section,
                                            const QString& key, const QString& value)
{
    QString sealed;
    // Sealing comes before begin(), so a value that cannot be sealed leaves no transaction to roll
    // back.
    if (!seal(value, &sealed) || !ensureOpen() || !m_db.begin()) return false;
    return finish(write(app, section, key, sealed, true), "write");
}

bool SqliteSettingsStore::apply(const QString& app, const std::vector<StoreOp>& ops)
{
    // Sealing first keeps key-file work out of the write lock.
    std::vector<QString> sealed(ops.size());
    // sealed runs parallel to ops: entry i belongs to step i, and only the entries of
    // WriteProtected steps are filled and read.
    for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].kind == StoreOp::Kind::WriteProtected && !seal(ops[i].value, &sealed[i]))
            return false;
    }
    if (!ensureOpen() || !m_db.begin()) return false;
    bool ok = true;
    // Steps run in list order, so a later one sees the effect of an earlier one. The first failure
    // ends the loop and finish() undoes the steps before it.
    for (size_t i = 0; ok && i < ops.size(); ++i) {
        const StoreOp& op = ops[i];
        switch (op.kind) {
        case StoreOp::Kind::Write:
            ok = write(app, op.section, op.key, op.value, false);
            break;
        case StoreOp::Kind::WriteProtected:
            ok = write(app, op.section, op.key, sealed[i], true);
            break;
        case StoreOp::Kind::DeleteSection:
            ok = removeSection(app, op.section);
            break;
        }
    }
    return finish(ok, "batch");
}

// Sorted by the folded names but returned in the stored spelling. A store that cannot be opened
// gives the same empty list as one without rows.
std::vector<SqliteSettingsStore::Entry> SqliteSettingsStore::entries()
{
    std::vector<Entry> result;
    if (!ensureOpen()) return result;
    SqliteStatement query(m_db.handle(), "SELECT app, section, key, value, protected FROM settings"
                                         " ORDER BY app_l, section_l, key_l");
    while (query.next())
        result.push_back(Entry{query.text(0), query.text(1), query.text(2), query.text(3),
                               query.integer(4) != 0});
    return result;
}

} // namespace pandrel
