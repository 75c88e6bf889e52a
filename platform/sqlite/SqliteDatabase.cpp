/*
 * Opens a SQLite connection, checks the file's soundness before handing it out, and offers static
 * helpers to probe, move aside and create database files. open works on a local handle and stores
 * it in m_db only after the check and the settings have succeeded, so a failed open leaves the
 * object closed. Damage is told apart from other failures, so that a caller can move a broken file
 * aside but leave a locked or unreadable one where it is. The connection has no mutex of its own
 * and must not be used by two threads at once.
 */
#include "platform/sqlite/SqliteDatabase.h"

#include "platform/sqlite/SqliteStatement.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pandrel {

namespace {

// Extended result codes carry the primary code in their low byte: 267 & 0xff is 11,
// SQLITE_CORRUPT.
bool isDamageCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// quick_check reads every page, so a truncated file shows up here rather than
// in the middle of some later write.
SqliteDatabase::OpenResult checkSound(sqlite3* db, QString* error)
{
    SqliteStatement check(db, "PRAGMA quick_check");
    if (!check.isValid() || !check.next()) {
        // For a statement that is not valid, the code is taken from the connection.
        const int code = check.isValid() ? check.code() : sqlite3_errcode(db);
        if (error) *error = QString::fromUtf8(sqlite3_errstr(code));
        return isDamageCode(code) ? SqliteDatabase::OpenResult::Damaged
                                  : SqliteDatabase::OpenResult::Failed;
    }
    // quick_check gives a single row "ok" or rows describing problems. The first row is enough to
    // decide and becomes the error text.
    const QString verdict = check.text(0);
    if (verdict != QLatin1String("ok")) {
        if (error) *error = verdict;
        return SqliteDatabase::OpenResult::Damaged;
    }
    return SqliteDatabase::OpenResult::Ok;
}

} // namespace

SqliteDatabase::~SqliteDatabase()
{
    close();
}

SqliteDatabase::OpenResult SqliteDatabase::open(const QString& path, const Options& options,
                                                QString* error)
{
    // The old connection goes first, even if the new open then fails.
    close();
    const int flags =
        options.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands out a handle even when opening fails. It holds the message and must
    // still be closed; it is null only when memory ran out, which sqlite3_close accepts.
    if (rc != SQLITE_OK) {
        if (error)
            *error =
                db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return isDamageCode(rc) ? OpenResult::Damaged : OpenResult::Failed;
    }
    // Set before the check, because quick_check itself needs a read lock and may meet a writer.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Closing after the check would fold a journal left by a crash into a
    // damaged file and delete it; both must reach the moved-aside copy as they were.
    const bool hadJournal = QFileInfo::exists(path + QStringLiteral("-wal"));
    // hadJournal had to be taken before the first read, since reading a WAL database creates a
    // -wal file by itself.
    if (hadJournal) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const OpenResult sound = checkSound(db, error);
    if (sound != OpenResult::Ok) {
        sqlite3_close(db);
        return sound;
    }
    // The file is sound, so the last close may again fold the journal into it.
    if (hadJournal) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    // Skipped for a read-only connection, which cannot change the journal mode.
    if (!options.readOnly) {
        const char* mode = options.journal == Journal::Wal ? "PRAGMA journal_mode=WAL"
                                                           : "PRAGMA journal_mode=DELETE";
        char* message = nullptr;
        int prc = sqlite3_exec(db, mode, nullptr, nullptr, &message);
        if (prc == SQLITE_OK)
            prc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, &message);
        if (prc != SQLITE_OK) {
            if (error) *error = QString::fromUtf8(message ? message : sqlite3_errstr(prc));
            sqlite3_free(message);
            sqlite3_close(db);
            return isDamageCode(prc) ? OpenResult::Damaged : OpenResult::Failed;
        }
    }
    m_db = db;
    m_path = path;
    m_readOnly = options.readOnly;
    return OpenResult::Ok;
}

// Can be called repeatedly. path() and isReadOnly() go on describing the last successful open.
void SqliteDatabase::close()
{
    if (m_db) {
        // sqlite3_close would refuse while statements are unfinished; the v2 form lets the
        // connection end with the last of them.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool SqliteDatabase::exec(const char* sql)
{
    // No message is fetched here; the text stays with the connection for lastError().
    return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SqliteDatabase::rollback()
{
    // Autocommit is off only inside a transaction. SQLite ends some transactions itself after an
    // error such as a full disk, and a ROLLBACK would then be an error of its own.
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

QString SqliteDatabase::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("database not open");
}

// The next call on the connection replaces the code, so read it right after the failure and before
// rollback().
int SqliteDatabase::lastCode() const
{
    return m_db ? sqlite3_errcode(m_db) : SQLITE_CANTOPEN;
}

bool SqliteDatabase::probe(const QString& path, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) return true;
    QFile file(path);
    // The type is tested before opening, because opening a pipe could block.
    if (!S_ISREG(st.st_mode) || !file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QByteArray header = file.read(16);
    // Closing any descriptor of a file drops the process's POSIX locks on it, so this one must go
    // before SQLite takes its own.
    file.close();
    // The header is 15 characters and a zero byte; the explicit length keeps the zero. An empty
    // file passes, since SQLite takes it for an empty database, but one of five bytes is refused.
    if (!header.isEmpty() && header != QByteArray("SQLite format 3", 16)) {
        if (error)
            *error =
                QStringLiteral("%1 is not a usable database (file is not a database)").arg(path);
        return false;
    }
    // Opened for writing where allowed, without changing anything: a read-only
    // connection would leave WAL side files behind.
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE, a file that vanished meanwhile is not made anew. SQLite falls
    // back to reading when the file is write-protected.
    int rc = sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    QString why;
    OpenResult result = OpenResult::Failed;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        // A journal left by a crash stays as it is, as in open().
        if (QFileInfo::exists(path + QStringLiteral("-wal")))
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        result = checkSound(db, &why);
    } else {
        why = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    }
    sqlite3_close(db);
    if (result != OpenResult::Ok) {
        if (error) *error = QStringLiteral("%1 is not a usable database (%2)").arg(path, why);
        return false;
    }
    return true;
}

QString SqliteDatabase::moveAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    // The stamp counts whole seconds, so a second file moved within the same second gets "-2" at
    // its end, the next "-3".
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    // The database goes first: if it cannot be moved, its journals stay beside it.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        return QString();
    // A journal left beside a fresh file would be replayed into it.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        // SQLite finds a journal by the database's name, so the suffix goes after the new name and
        // the copy keeps its own journal.
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side))
            ::rename(QFile::encodeName(side).constData(),
                     QFile::encodeName(target + QLatin1String(suffix)).constData());
    }
    return target;
}

bool SqliteDatabase::createFile(const QString& path, unsigned mode)
{
    // O_EXCL makes the test and the creation one step. A file that already exists counts as
    // success and keeps its contents and mode.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) return errno == EEXIST;
    // The umask may have cut the mode given to open: 0644 under a umask of 077 starts as 0600 and
    // is put right here.
    const bool ok = ::fchmod(fd, mode) == 0;
    ::close(fd);
    return ok;
}

} // namespace pandrel
