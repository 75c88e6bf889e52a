/*
 * Checks how SodiumDataProtection turns text into a sealed string starting with "v1:" and back,
 * and how it treats the key file behind it. Protecting text creates a missing key file, while
 * reading does not; whatever fails to decrypt comes back as an empty string and not as an error.
 * Several tests build a second instance on the same path, so what they see must come from the file
 * and not from one object's memory. The last test follows the key's bytes through removeKeyFile().
 */
#include "platform/sodium/SodiumDataProtection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace pandrel;

namespace {

class DataProtectionTest : public ::testing::Test {
protected:
    // The "sub" folder is absent from a fresh temporary folder, so the first protect() has to
    // create it along with the key.
    QString keyFile() const { return m_dir.filePath(QStringLiteral("sub/protection.key")); }
    QTemporaryDir m_dir;
};

TEST_F(DataProtectionTest, RoundTripWithAFreshNoncePerValue)
{
    SodiumDataProtection protection(keyFile());
    const QString clear = QStringLiteral("在弹出菜单中选择 pass");
    const QString first = protection.protect(clear);
    const QString second = protection.protect(clear);
    EXPECT_TRUE(first.startsWith(QLatin1String("v1:")));
    // Equal clear texts must seal differently, or the stored strings would show which values are
    // the same.
    EXPECT_NE(first, second);
    EXPECT_EQ(protection.unprotect(first), clear);
    // Another instance of the same user reads it with the same key file.
    EXPECT_EQ(SodiumDataProtection(keyFile()).unprotect(second), clear);

    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DataProtectionTest, AnythingThatDoesNotDecryptReadsEmpty)
{
    SodiumDataProtection protection(keyFile());
    const QString sealed = protection.protect(QStringLiteral("secret"));
    // One bit of the cipher text changed.
    QByteArray bytes = QByteArray::fromBase64(sealed.mid(3).toLatin1());
    // The change is made on the decoded bytes and encoded again, so the string stays valid Base64
    // and the refusal has to come from decryption. mid(3) above skips the three characters of
    // "v1:".
    bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);
    const QString flipped = QStringLiteral("v1:") + QString::fromLatin1(bytes.toBase64());
    // Well formed in every way but sealed with the key of another file.
    const QString otherKey = SodiumDataProtection(m_dir.filePath(QStringLiteral("other.key")))
                                 .protect(QStringLiteral("secret"));
    const QString cases[] = {
        QString(),
        QStringLiteral("secret"),
        QStringLiteral("v1:"),
        QStringLiteral("v1:!!!"),
        QStringLiteral("v1:AAAA"),
        QStringLiteral("v2:") + sealed.mid(3),
        flipped,
        otherKey,
    };
    for (const QString& opaque : cases)
        EXPECT_EQ(protection.unprotect(opaque), QString()) << opaque.toStdString();
}

TEST_F(DataProtectionTest, MissingKeyIsNotCreatedByReading)
{
    const QString sealed = SodiumDataProtection(keyFile()).protect(QStringLiteral("x"));
    ASSERT_TRUE(QFile::remove(keyFile()));
    // A new instance, since the key has to be looked up in the file that is now gone.
    SodiumDataProtection protection(keyFile());
    EXPECT_EQ(protection.unprotect(sealed), QString());
    EXPECT_FALSE(QFileInfo::exists(keyFile()));
}

TEST_F(DataProtectionTest, DamagedKeyIsNeverReplaced)
{
    // QFile does not create parent folders, so the test makes "sub" before it plants the five-byte
    // key.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(keyFile()).absolutePath()));
    QFile key(keyFile());
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write("short");
    key.close();
    SodiumDataProtection protection(keyFile());
    // Writing a new key here would make values sealed with the old one unreadable for good, so
    // protect() gives up with an empty result.
    EXPECT_EQ(protection.protect(QStringLiteral("x")), QString());
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    EXPECT_EQ(key.readAll(), QByteArrayLiteral("short"));
}

// The key goes for good: its bytes are overwritten before the name goes (a
// second link to the file shows what the disk kept), a half-made key goes too,
// and what it sealed can no longer be read.
TEST_F(DataProtectionTest, RemovedKeyIsOverwrittenAndGone)
{
    const QString sealed = SodiumDataProtection(keyFile()).protect(QStringLiteral("秘密"));
    ASSERT_FALSE(sealed.isEmpty());
    // A hard link names the same file data, so the bytes stay readable here after the key's own
    // name is removed.
    const QString witness = m_dir.filePath(QStringLiteral("witness"));
    ASSERT_EQ(
        ::link(QFile::encodeName(keyFile()).constData(), QFile::encodeName(witness).constData()),
        0);
    // Stands for a key whose creation stopped halfway: the ".new" name beside the key file must be
    // cleared by the same call.
    QFile halfMade(keyFile() + QStringLiteral(".new"));
    ASSERT_TRUE(halfMade.open(QIODevice::WriteOnly));
    halfMade.write(QByteArray(32, 'k'));
    halfMade.close();

    EXPECT_TRUE(SodiumDataProtection::removeKeyFile(keyFile()));

    EXPECT_FALSE(QFileInfo::exists(keyFile()));
    EXPECT_FALSE(QFileInfo::exists(halfMade.fileName()));
    QFile kept(witness);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Still 32 bytes long, now all zero: the key was overwritten in place and not cut short.
    EXPECT_EQ(kept.readAll(), QByteArray(32, '\0'));
    EXPECT_EQ(SodiumDataProtection(keyFile()).unprotect(sealed), QString());
    // Nothing left to remove is no failure.
    EXPECT_TRUE(SodiumDataProtection::removeKeyFile(keyFile()));
}

} // namespace
