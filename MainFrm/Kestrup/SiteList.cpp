#include "MainFrm/Kestrup/SiteList.h"

#include "common/BarList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace pandrel {

namespace {
// The routine keeps the positions of this many bars at most.
constexpr int kMaxBars = 100;

QString decodeSiteList(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    // Lists written on a Chinese Windows system are in the national code page.
    QStringDecoder gb("GB18030");
    if (gb.isValid()) {
        text = gb.decode(bytes);
        if (!gb.hasError()) return text;
    }
    return QString::fromUtf8(bytes);
}
} // namespace

QString GetBarField(const QString& text, short k)
{
    return BarList::field(text, k, kMaxBars);
}

QStringList siteListLines(const QByteArray& bytes)
{
    const QString text = decodeSiteList(bytes);
    QStringList lines;
    QString line;
    bool pending = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Lists saved on Windows end lines with CR LF; Linux editors save LF.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << line;
            line.clear();
            pending = false;
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            continue;
        }
        line += c;
        pending = true;
    }
    if (pending) lines << line;
    return lines;
}

namespace {
const QString kSiteListName = QStringLiteral("page.txt");
} // namespace

QString siteListFile(const QString& installDir, const QString& userDir)
{
    const QString own = userDir + QLatin1Char('/') + kSiteListName;
    if (!userDir.isEmpty() && QFileInfo::exists(own)) return own;
    return installDir + QLatin1Char('/') + kSiteListName;
}

QString editableSiteListFile(const QString& installDir, const QString& userDir)
{
    const QString shipped = installDir + QLatin1Char('/') + kSiteListName;
    if (userDir.isEmpty() || !QDir().mkpath(userDir)) return shipped;
    const QString own = userDir + QLatin1Char('/') + kSiteListName;
    if (QFileInfo::exists(own)) return own;
    // The shipped list belongs to whoever installed it; the copy is the user's.
    if (QFileInfo::exists(shipped) ? !QFile::copy(shipped, own)
                                   : !QFile(own).open(QIODevice::WriteOnly))
        return shipped;
    QFile::setPermissions(own, QFile::permissions(own) | QFileDevice::WriteOwner);
    return own;
}

std::optional<QStringList> readSiteListLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();
    return siteListLines(bytes);
}

} // namespace pandrel
