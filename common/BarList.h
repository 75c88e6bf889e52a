#pragma once

#include <QString>

namespace pandrel {

// The one parser of bar-separated lists. Element names are kept bar-enclosed
// (a bar, then every entry followed by a bar; "|" is the empty list); caption
// words and site-list lines are bar-terminated (every field followed by a bar).
class BarList final {
public:
    static QString empty() { return QStringLiteral("|"); }

    // The text strictly between bar k-1 and bar k, the start of the text
    // counting as bar 0; empty when the text holds fewer than k bars or k lies
    // outside 1 ... maxField (each caller keeps the bars of so many fields).
    static QString field(const QString& text, int k, int maxField);

    // The list without the first occurrence of the whole entry; the bar it
    // shared with its neighbour stays, so the list stays enclosed.
    static QString removeFirst(const QString& list, const QString& entry);

    // The list with entry and its bar added at the end; a list never written
    // yet is the empty list "|".
    static QString append(const QString& list, const QString& entry);
};

} // namespace pandrel
