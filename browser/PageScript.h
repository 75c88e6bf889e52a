#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace pandrel {

// The page-side half of the automation interface. Every snippet runs in an
// isolated script world, so a page's own scripts can neither see nor spoof the
// element table, and the value setters used are the engine's own.
class PageScript {
public:
    // The world the snippets run in.
    static unsigned worldId();

    // Wraps body (a function body that returns a JSON-able value) with the
    // shared page script (pagescript/page.js: D, idOf, byId, fail and PP, the
    // script itself) and, when token is not empty, a check that the document
    // is still the one the caller holds. The result is a JSON text: {"v":
    // value} or {"e": "gone"|"range"|"noprop"|"none"|"unseen"}.
    static QString call(const QString& token, const QString& body);
    // The same without the shared page script's text, which costs the
    // engine milliseconds to compile at every call: in a document whose
    // world does not hold the script yet it answers {"e": "noscript"}
    // (isNoScript), and the caller runs call() instead.
    static QString callInstalled(const QString& token, const QString& body);
    static bool isNoScript(const QVariant& result);
    // A body that makes one call of the shared page script.
    static QString invoke(const QString& name, const QJsonArray& args = {});

    // Body snippets; arguments are embedded as JSON literals.
    static QString documentToken();
    static QString documentType();
    static QString allLength();
    static QString allItem(int index);
    static QString activeElement();
    static QString elementProperty(int element, const QString& property);
    static QString elementShown(int element);
    static QString setElementValue(int element, const QString& value);
    static QString allInfo();
    static QString innerTexts(const QList<int>& indexes);
    static QString setValues(const QList<int>& indexes, const QStringList& values);
    // ClearFilled, then the name and caption rules run in the page (request
    // and answer as JSON, see page.js); it clears frames of another origin
    // too.
    static QString fillClassic(const QString& request);
    // The enhanced recognizer (request and answer as JSON, see page.js).
    static QString recognize(const QString& request);
    static QString setBoxValues(const QStringList& boxes, const QStringList& values);
    static QString focusedBox();
    static QString clearFilled();

    // The same calls, reaching into frames of another origin too: Recognize
    // and FocusedBox answer {answer, id, asked}, and the frames asked answer
    // later through frameReport.
    static QString recognizeAll(const QString& request);
    static QString setBoxValuesAll(const QStringList& boxes, const QStringList& values);
    static QString focusedBoxAll();
    static QString clearFilledAll();
    // The script every frame of another origin gets; it answers the top
    // document's requests with console lines that start with frameSecret().
    static QString frameScriptSource();
    static const QString& frameSecret();
    // A frame's answer: the JSON object after the secret, or an empty one
    // when the line is not such an answer.
    static QJsonObject frameReport(const QString& consoleLine);
    static QString objectBoxes();
    static QString contextAt(int x, int y);
    // Runs in the page's own world: the text becomes the page.
    static QString write(const QString& html);

    // A result of call(): the value, or the error word in error.
    static QJsonValue parse(const QVariant& result, QString* error);
};

} // namespace pandrel
