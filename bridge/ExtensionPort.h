#pragma once

#include "bridge/NativeMessaging.h"

#include <QJsonObject>
#include <QObject>

class QSocketNotifier;

namespace pandrel {

// The pipe to this browser's extension: the browser started us with it on
// stdin and stdout, so only that extension is at the other end.
class ExtensionPort final : public QObject {
    Q_OBJECT
public:
    ExtensionPort(int in, int out, QObject* parent = nullptr);

    // id numbers the pieces of a message too large to go in one frame.
    void send(const QJsonObject& message, qint64 id = 0);

signals:
    void received(const QJsonObject& message);
    // The browser closed the pipe or the stream broke: nothing more will come.
    void closed();

private:
    void readSome();
    void writeAll(const QByteArray& bytes);

    int m_in;
    int m_out;
    QSocketNotifier* m_notifier;
    FrameReader m_reader;
    bool m_closed = false;
};

} // namespace pandrel
