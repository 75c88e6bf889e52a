/*
 * Maps the path of a requested URL to a file on disk and streams that file back as the reply. A
 * path that names no regular file, or a file that won't open, ends the request in fail(), so the
 * content type is settled only for an open file.
 */
#include "browser/LocalSchemeHandler.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>

namespace pandrel {

void LocalSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QString path = job->requestUrl().path();
    const QFileInfo info(path);
    if (!info.isFile()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Parented to the job because the engine goes on reading after this method returns; the file
    // is deleted with the job.
    auto* file = new QFile(path, job);
    if (!file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString suffix = info.suffix().toLower();
    QByteArray type;
    if (suffix == QLatin1String("htt") || suffix == QLatin1String("htm") ||
        suffix == QLatin1String("html"))
        type = "text/html";
    else
        type = QMimeDatabase().mimeTypeForFile(info).name().toLatin1();
    job->reply(type, file);
}

} // namespace pandrel
