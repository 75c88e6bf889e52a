/*
 * Exchanges JSON messages over two file descriptors. Readable input wakes readSome, which moves
 * the waiting bytes into the frame reader and then emits received for each whole message. Sending
 * goes the other way: a message becomes one or more frames, and writeAll writes them one after
 * another, going on after partial writes. The end of the connection is announced from the reading
 * side alone, and m_closed keeps that to one signal.
 */
#include "bridge/ExtensionPort.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace pandrel {

ExtensionPort::ExtensionPort(int in, int out, QObject* parent)
    : QObject(parent), m_in(in), m_out(out),
      m_notifier(new QSocketNotifier(in, QSocketNotifier::Read, this))
{
    ::fcntl(m_in, F_SETFL, ::fcntl(m_in, F_GETFL) | O_NONBLOCK);
    connect(m_notifier, &QSocketNotifier::activated, this, &ExtensionPort::readSome);
}

void ExtensionPort::readSome()
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(m_in, buffer, sizeof buffer);
        if (n > 0) {
            m_reader.append(QByteArray(buffer, n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Zero is end of file; errno counts only when read returned a negative value. Messages
        // already complete in the buffer are still delivered before closed goes out.
        const bool ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        while (const auto message = m_reader.next())
            emit received(*message);
        if ((ended || m_reader.broken()) && !m_closed) {
            m_closed = true;
            m_notifier->setEnabled(false);
            emit closed();
        }
        return;
    }
}

void ExtensionPort::send(const QJsonObject& message, qint64 id)
{
    for (const QByteArray& frame : NativeMessaging::frames(message, id))
        writeAll(frame);
}

void ExtensionPort::writeAll(const QByteArray& bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(m_out, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // the browser went away; closed() follows from the reading side
        at += n;
    }
}

} // namespace pandrel
