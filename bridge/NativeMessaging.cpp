/*
 * Turns JSON objects into length-prefixed frames and back. Outgoing messages are serialized
 * compactly and, when the text is too long, cut into pieces that are framed as messages of their
 * own. Incoming bytes gather in FrameReader's buffer, where next() takes whole frames off the
 * front until it returns nothing; the caller then tells a partial frame from a dead stream by
 * broken().
 */
#include "bridge/NativeMessaging.h"

#include <QJsonDocument>
#include <cstring>

namespace pandrel {

QByteArray NativeMessaging::frame(const QJsonObject& message)
{
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    const quint32 length = quint32(json.size());
    QByteArray out(sizeof length, Qt::Uninitialized);
    std::memcpy(out.data(), &length, sizeof length);
    return out + json;
}

QList<QByteArray> NativeMessaging::frames(const QJsonObject& message, qint64 id,
                                          qsizetype pieceChars)
{
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    if (text.size() <= pieceChars) return {frame(message)};
    QList<QByteArray> out;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype n = std::min(pieceChars, text.size() - at);
        // A surrogate pair stays in one piece.
        if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate()) --n;
        // With the default limit, 320000 characters make pieces of 150000, 150000 and 20000, with
        // more true, true and false; all of them carry the same id.
        const bool more = at + n < text.size();
        out.append(frame({{QStringLiteral("id"), id},
                          {QStringLiteral("chunk"), text.mid(at, n)},
                          {QStringLiteral("more"), more}}));
        at += n;
    }
    return out;
}

void FrameReader::append(const QByteArray& bytes)
{
    m_buffer.append(bytes);
}

std::optional<QJsonObject> FrameReader::next()
{
    quint32 length = 0;
    if (m_broken || m_buffer.size() < qsizetype(sizeof length)) return std::nullopt;
    std::memcpy(&length, m_buffer.constData(), sizeof length);
    if (length > NativeMessaging::kMaxIncoming) {
        m_broken = true;
        return std::nullopt;
    }
    // The length prefix stays in the buffer until its body is complete, so the next call starts
    // again from the same frame.
    if (m_buffer.size() < qsizetype(sizeof length + length)) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(m_buffer.mid(sizeof length, length), &error);
    // Both prefix and body go, which leaves the following frame's length at the front.
    m_buffer.remove(0, sizeof length + length);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        m_broken = true;
        return std::nullopt;
    }
    return doc.object();
}

} // namespace pandrel
