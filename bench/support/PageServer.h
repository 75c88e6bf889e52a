#pragma once

#include <QProcess>
#include <QString>

namespace pandrel::bench {

// The files of a folder over http on 127.0.0.1, as a site serves them (the
// browsers treat a file: page differently from a site's, and the extension's
// browsers are given sites): python3's http.server on a free port.
class PageServer final {
public:
    // Starts the server and waits, bounded, for the port it took.
    explicit PageServer(const QString& dir);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // 0 when the server did not start.
    int port() const { return m_port; }
    QString url(const QString& file) const;

private:
    QProcess m_process;
    int m_port = 0;
};

} // namespace pandrel::bench
