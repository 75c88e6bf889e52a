#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace pandrel {

// The text strictly between bar k-1 and bar k (the start of the text counts as
// bar 0); empty when the text holds fewer than k bars.
QString GetBarField(const QString& text, short k);

// The site list a user reads: their own copy in their data folder once they
// have edited it, else the one shipped beside the programs.
QString siteListFile(const QString& installDir, const QString& userDir);

// The site list a user edits: their own copy, made from the shipped one the
// first time. The shipped file when no copy can be made (no data folder).
QString editableSiteListFile(const QString& installDir, const QString& userDir);

// The lines of the site list file: a line ends at a carriage return, a line
// feed, a carriage return and line feed, or the end of the file. The text is UTF-8 when valid, else
// GB18030. Nothing when the file cannot be opened.
std::optional<QStringList> readSiteListLines(const QString& path);

// The same split and decoding over bytes already read.
QStringList siteListLines(const QByteArray& bytes);

} // namespace pandrel
