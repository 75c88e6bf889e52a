#pragma once

#include "platform/DataProtection.h"

#include <QByteArray>
#include <QLoggingCategory>

namespace pandrel {

Q_DECLARE_LOGGING_CATEGORY(lcProtection)

// Secrets sealed with crypto_secretbox under a per-user key kept in a file of
// its own (mode 0600), made on first use. Opaque form: "v1:" and base64 of
// nonce and cipher text.
class SodiumDataProtection final : public IDataProtection {
public:
    explicit SodiumDataProtection(const QString& keyFile);
    ~SodiumDataProtection() override;

    // Empty for a non-empty clear text means it could not be protected (no
    // usable key); callers must then not store anything in its place.
    QString protect(const QString& clear) override;
    QString unprotect(const QString& opaque) override;

    // Removes the key file (and a half-made one) for good, its bytes
    // overwritten before its name goes. True when no key file is left. What
    // was sealed with the key can never be read again.
    static bool removeKeyFile(const QString& keyFile);

private:
    enum class KeyState { Unknown, Loaded, Missing, Unusable };
    // Loads the key; creates it only when the file does not exist and create is set.
    bool loadKey(bool create);
    void reportOnce(const QString& message);

    QString m_keyFile;
    QByteArray m_key;
    KeyState m_state = KeyState::Unknown;
    bool m_reported = false;
};

} // namespace pandrel
