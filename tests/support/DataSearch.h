#pragma once

// Searches files for data that should have gone, in every form a program
// might have written it.

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace pandrel::test {

// UTF-8 (which is also Latin-1 for ASCII text) and UTF-16 in both byte orders.
inline QList<QByteArray> storedForms(const QString& text)
{
    QByteArray le;
    QByteArray be;
    for (const QChar c : text) {
        const char lo = char(c.unicode() & 0xff);
        const char hi = char(c.unicode() >> 8);
        le.append(lo).append(hi);
        be.append(hi).append(lo);
    }
    return {text.toUtf8(), le, be};
}

inline bool holds(const QByteArray& bytes, const QString& text)
{
    for (const QByteArray& form : storedForms(text))
        if (bytes.contains(form)) return true;
    return false;
}

// Every file below the folders, hidden ones included; links are not followed.
inline QStringList filesUnder(const QStringList& dirs)
{
    QStringList files;
    for (const QString& dir : dirs) {
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    files.sort();
    return files;
}

inline QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files below the folders whose bytes hold the text in any stored form.
inline QStringList filesHolding(const QStringList& dirs, const QString& text)
{
    QStringList found;
    for (const QString& path : filesUnder(dirs))
        if (holds(contents(path), text)) found << path;
    return found;
}

// The files below the folders that hold these exact bytes.
inline QStringList filesHoldingBytes(const QStringList& dirs, const QByteArray& bytes)
{
    QStringList found;
    for (const QString& path : filesUnder(dirs))
        if (contents(path).contains(bytes)) found << path;
    return found;
}

} // namespace pandrel::test
