/*
 * Serves a folder with python3's http.server for as long as the object lives. The constructor
 * blocks until the port is read from the server's output, so url can be used right after it once
 * port() is not 0.
 */
#include "bench/support/PageServer.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace pandrel::bench {

PageServer::PageServer(const QString& dir)
{
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // Port 0 lets the system pick a free one, and -u keeps Python from holding back the line that
    // names it.
    m_process.start(QStringLiteral("python3"),
                    {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                     QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("--directory"), dir});
    // The server names the free port it took on its first line.
    static const QRegularExpression port(QStringLiteral(" port (\\d+)"));
    const QDeadlineTimer deadline(15000);
    QByteArray said;
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(int(deadline.remainingTime()));
        // Output may arrive in pieces, so it is gathered and searched as a whole.
        said += m_process.readAllStandardOutput();
        const QRegularExpressionMatch m = port.match(QString::fromUtf8(said));
        if (m.hasMatch()) {
            m_port = m.captured(1).toInt();
            break;
        }
    }
}

PageServer::~PageServer()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) m_process.kill();
}

QString PageServer::url(const QString& file) const
{
    // file goes in as it stands, so special characters must already be percent-encoded.
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(file);
}

} // namespace pandrel::bench
