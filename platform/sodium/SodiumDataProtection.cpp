/*
 * Seals text with libsodium's crypto_secretbox and opens it again, under one symmetric key kept in
 * a file. protect and unprotect both get the key through loadKey, which remembers its outcome in
 * m_state; only protect lets it create a key. A new key is written in full under a temporary name
 * and then linked to the final one, so other processes do not meet a half-written key file.
 * Failures come back as empty strings, and an object logs at most one warning about its key.
 */
#include "platform/sodium/SodiumDataProtection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pandrel {

Q_LOGGING_CATEGORY(lcProtection, "pandrel.protection", QtInfoMsg)

namespace {

const QLatin1String kPrefix("v1:");

// write() may take fewer bytes than it was given, so the loop moves on by what was taken until
// nothing is left. A size of zero succeeds without a call.
bool writeAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Shared by loadKey and removeKeyFile, so that removal also finds what a crash left half made.
QString halfMadeKeyFile(const QString& keyFile)
{
    return keyFile + QStringLiteral(".new");
}

// Zeroes a regular file's bytes on the disk, then removes its name. A file
// system that writes in place then keeps no copy in freed blocks.
bool overwriteAndRemove(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes this fail on a symbolic link, so the zeros cannot land in the file it
    // points to. The unlink below then removes just the link.
    const int fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            const std::vector<unsigned char> zeros(static_cast<size_t>(st.st_size), 0);
            // Without the fsync the file could be gone before the zeros reached the disk. The
            // overwrite is best effort: the result depends on the unlink alone.
            if (writeAll(fd, zeros.data(), zeros.size())) ::fsync(fd);
        }
        ::close(fd);
    }
    return ::unlink(native.constData()) == 0 || errno == ENOENT;
}

} // namespace

bool SodiumDataProtection::removeKeyFile(const QString& keyFile)
{
    // Kept in a variable of its own: inside the && below, a failure on one file would leave the
    // other untouched.
    const bool half = overwriteAndRemove(halfMadeKeyFile(keyFile));
    return overwriteAndRemove(keyFile) && half;
}

SodiumDataProtection::SodiumDataProtection(const QString& keyFile) : m_keyFile(keyFile) {}

SodiumDataProtection::~SodiumDataProtection()
{
    // A plain memset just before the memory is freed could be optimised away; sodium_memzero is
    // not.
    if (!m_key.isEmpty()) sodium_memzero(m_key.data(), static_cast<size_t>(m_key.size()));
}

// The flag covers the whole object, so a second, different problem stays silent too.
void SodiumDataProtection::reportOnce(const QString& message)
{
    if (m_reported) return;
    m_reported = true;
    // Only the key file and what is wrong with it: never a key or a value.
    qCWarning(lcProtection, "protection key %s: %s", qPrintable(m_keyFile), qPrintable(message));
}

bool SodiumDataProtection::loadKey(bool create)
{
    // Loaded and Unusable are final for this object. Unknown and Missing look at the disk again,
    // so a key made later by another process is picked up.
    if (m_state == KeyState::Loaded) return true;
    if (m_state == KeyState::Unusable) return false;
    // sodium_init returns 1 when the library was already started, so only a negative result is a
    // failure.
    if (sodium_init() < 0) {
        m_state = KeyState::Unusable;
        reportOnce(QStringLiteral("libsodium cannot start"));
        return false;
    }
    const QByteArray native = QFile::encodeName(m_keyFile);
    QFile file(m_keyFile);
    if (file.open(QIODevice::ReadOnly)) {
        // Asks for one byte more than a key has, so a file that is too long is told from a valid
        // one: with a 32-byte key, a longer file gives 33 bytes and is refused.
        const QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
        if (key.size() != crypto_secretbox_KEYBYTES) {
            // Never replaced: whatever was sealed with the real key stays
            // recoverable once the file is put right.
            m_state = KeyState::Unusable;
            reportOnce(QStringLiteral("not a valid key; protected values stay unreadable"));
            return false;
        }
        m_key = key;
        m_state = KeyState::Loaded;
        return true;
    }
    // The file is there but would not open, for example for lack of permission. That must not
    // count as Missing, or protect would go on to make a new key.
    if (QFileInfo::exists(m_keyFile)) {
        m_state = KeyState::Unusable;
        reportOnce(QStringLiteral("cannot be read; protected values stay unreadable"));
        return false;
    }
    m_state = KeyState::Missing;
    if (!create) return false;

    QDir().mkpath(QFileInfo(m_keyFile).absolutePath());
    unsigned char key[crypto_secretbox_KEYBYTES];
    crypto_secretbox_keygen(key);
    const QString temp = halfMadeKeyFile(m_keyFile);
    const QByteArray tempNative = QFile::encodeName(temp);
    ::unlink(tempNative.constData());
    const int fd = ::open(tempNative.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    // fchmod sets the mode whatever the umask took away. The fsync comes before link(), so after a
    // crash the final name does not stand for a key whose bytes were not yet written.
    bool ok =
        fd >= 0 && ::fchmod(fd, 0600) == 0 && writeAll(fd, key, sizeof key) && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    // link() fails when another process made the key meanwhile; theirs wins.
    if (ok && ::link(tempNative.constData(), native.constData()) != 0) ok = false;
    ::unlink(tempNative.constData());
    sodium_memzero(key, sizeof key);
    // A failed link() is no error when the key file exists by now: the other process's key is then
    // loaded below.
    if (!ok && !QFileInfo::exists(m_keyFile)) {
        reportOnce(QStringLiteral("cannot be created"));
        return false;
    }
    // The key is read back from the file, so this process ends up with the one on disk whoever
    // made it. Passing false keeps the recursion to one level.
    m_state = KeyState::Unknown;
    return loadKey(false);
}

// The sealed bytes are nonce (24), authentication tag (16) and cipher text as long as the UTF-8
// text. Five bytes of text make 45 bytes, 60 characters of base64 and 63 with the prefix. An empty
// text is sealed too and gives a non-empty result.
QString SodiumDataProtection::protect(const QString& clear)
{
    if (!loadKey(true)) return QString();
    const QByteArray plain = clear.toUtf8();
    QByteArray sealed(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(),
                      Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // Each call needs a fresh nonce, since using one twice under the same key breaks the cipher.
    // Equal texts therefore give different results.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), out,
                          reinterpret_cast<const unsigned char*>(m_key.constData()));
    return kPrefix + QString::fromLatin1(sealed.toBase64());
}

// An empty result can mean a failure or a sealed empty text; callers cannot tell the two apart.
QString SodiumDataProtection::unprotect(const QString& opaque)
{
    if (!opaque.startsWith(kPrefix)) return QString();
    // By default Qt skips characters that are not base64; here they must make the decoding fail.
    const auto decoded = QByteArray::fromBase64Encoding(opaque.mid(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return QString();
    const QByteArray& sealed = *decoded;
    const qsizetype minimum = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // The length test keeps the subtraction below from going negative, and coming first it spares
    // the key file for malformed input. Exactly 40 bytes is a sealed empty text.
    if (sealed.size() < minimum || !loadKey(false)) return QString();
    QByteArray plain(sealed.size() - minimum, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    // Checks the tag before decrypting, so a wrong key or a changed byte ends here and not in
    // garbled text.
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
            static_cast<unsigned long long>(sealed.size()) - crypto_secretbox_NONCEBYTES, in,
            reinterpret_cast<const unsigned char*>(m_key.constData())) != 0)
        return QString();
    return QString::fromUtf8(plain);
}

} // namespace pandrel
