#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <optional>

namespace pandrel {

// The browsers' native messaging framing on stdin/stdout: each message is a
// 4-byte length in the machine's byte order followed by that many bytes of
// UTF-8 JSON.
class NativeMessaging final {
public:
    // Messages to the extension are cut into pieces of at most this many
    // characters of JSON text: both browsers refuse a message from the host
    // larger than 1 MB, and one character may take up to six bytes escaped.
    static constexpr qsizetype kPieceChars = 150000;
    // A larger frame from the browser is taken for a broken stream.
    static constexpr quint32 kMaxIncoming = 256u * 1024u * 1024u;

    static QByteArray frame(const QJsonObject& message);
    // The frames that carry message: the message itself when it is small,
    // otherwise {"id", "chunk", "more"} pieces of its JSON text, in order.
    static QList<QByteArray> frames(const QJsonObject& message, qint64 id,
                                    qsizetype pieceChars = kPieceChars);
};

// Collects bytes from the browser and hands out whole messages.
class FrameReader final {
public:
    void append(const QByteArray& bytes);
    // The next whole message, if one is complete.
    std::optional<QJsonObject> next();
    // A frame was too large or not a JSON object: the stream cannot go on.
    bool broken() const { return m_broken; }

private:
    QByteArray m_buffer;
    bool m_broken = false;
};

} // namespace pandrel
