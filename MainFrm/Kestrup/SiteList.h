#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace pandrel {

// The text strictly between bar k-1 and bar k (the start of the text counts as
// bar 0); empty when the text holds fewer than k bars.
QString GetBarField(const QString& text, short k);

// The lines of the site list file: a line ends at a carriage return, a carriage
// return and line feed, or the end of the file; a line feed alone does not end
// a line. The text is UTF-8 when valid, else GB18030. Nothing when the file
// cannot be opened.
std::optional<QStringList> readSiteListLines(const QString& path);

// The same split and decoding over bytes already read.
QStringList siteListLines(const QByteArray& bytes);

} // namespace pandrel
