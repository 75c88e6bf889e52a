/*
 * Builds JavaScript as text and reads back the JSON it answers. The snippet methods return a
 * function body, mostly one PP.call made by invoke(); call() or callInstalled() wraps that body
 * into a complete expression with the document token, and parse() splits the answer into value or
 * error word. Frames take another path: frameScriptSource() embeds the per-process secret and
 * frameReport() accepts only console lines that start with it. Values from C++ enter the script as
 * JSON, so quotes or line breaks in them cannot end a string early.
 */
#include "browser/PageScript.h"

#include "pagescript/PageSource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>
#include <QVariant>
#include <QWebEngineScript>

namespace pandrel {
namespace {

// QJsonDocument holds only an array or an object, so a lone value is wrapped in an array and the
// brackets are cut off again: the string ab becomes ["ab"], then "ab" with its quotes.
QString literal(const QJsonValue& v)
{
    const QByteArray json = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QJsonArray intList(const QList<int>& values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return a;
}

} // namespace

unsigned PageScript::worldId()
{
    return QWebEngineScript::ApplicationWorld;
}

namespace {

// Every snippet runs with the element table's helpers at hand.
const QString& helpers()
{
    // Leaves four things open: the stringify call, the run call, the body function and the outer
    // function of the caller's prelude. Whoever appends this text must close them in that order,
    // reversed.
    static const QString text =
        QStringLiteral("var PP=globalThis.__pandrelPage,D=document,idOf=PP.idOf,byId=PP.byId,"
                       "fail=PP.fail;return JSON.stringify(PP.run(function(){");
    return text;
}

constexpr char kNoScript[] = "noscript";

} // namespace

// The shared page script is installed in the world once per document, by
// the first call that finds it missing.
QString PageScript::call(const QString& token, const QString& body)
{
    // Built once, since the page script's text is the same for all calls; only body and token are
    // added each time. The inner function keeps the script's own declarations out of the snippet's
    // scope.
    static const QString prelude =
        QStringLiteral("(function(){if(!globalThis.__pandrelPage){(function(){") +
        QString::fromUtf8(pageScriptSource()) +
        QStringLiteral("\nglobalThis.__pandrelPage=PandrelPage;})();}") + helpers();
    // The first brace ends the body function, the token becomes the second argument of PP.run, the
    // two parentheses close run and stringify, and the rest ends and calls the outer function. A
    // body therefore has to return its value itself.
    return prelude + body + QStringLiteral("},") + literal(token) + QStringLiteral("));})()");
}

QString PageScript::callInstalled(const QString& token, const QString& body)
{
    // The test comes before helpers(), whose first statement already reads members of the
    // installed script and would throw without it.
    static const QString prelude = QStringLiteral("(function(){if(!globalThis.__pandrelPage)"
                                                  "return JSON.stringify({e:") +
                                   literal(QLatin1String(kNoScript)) + QStringLiteral("});") +
                                   helpers();
    return prelude + body + QStringLiteral("},") + literal(token) + QStringLiteral("));})()");
}

bool PageScript::isNoScript(const QVariant& result)
{
    // Compared as text: the answers of other calls can be megabytes of JSON.
    static const QString answer =
        QStringLiteral("{\"e\":\"") + QLatin1String(kNoScript) + QStringLiteral("\"}");
    // The match is exact, so the text must stay what JSON.stringify prints in callInstalled(): no
    // spaces, and e as the sole key. The type test keeps other results from being converted to
    // text.
    return result.metaType().id() == QMetaType::QString && result.toString() == answer;
}

QString PageScript::invoke(const QString& name, const QJsonArray& args)
{
    // Both values go into one arg() call, which replaces the markers in a single pass. With two
    // chained calls, a %2 inside the first value would be taken for a marker. An error in the
    // called function's answer is passed to fail, otherwise its v is returned.
    return QStringLiteral("var r=PP.call(%1,%2);if(r.e)fail(r.e);return r.v;")
        .arg(literal(name), QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)));
}

QString PageScript::documentToken()
{
    return invoke(QStringLiteral("Document"));
}

QString PageScript::documentType()
{
    return invoke(QStringLiteral("DocumentType"));
}

QString PageScript::allLength()
{
    return invoke(QStringLiteral("AllLength"));
}

QString PageScript::allItem(int index)
{
    return invoke(QStringLiteral("AllItem"), {index});
}

QString PageScript::activeElement()
{
    return invoke(QStringLiteral("ActiveElement"));
}

QString PageScript::elementProperty(int element, const QString& property)
{
    return invoke(QStringLiteral("ElementProperty"), {element, property});
}

QString PageScript::elementShown(int element)
{
    return invoke(QStringLiteral("ElementShown"), {element});
}

QString PageScript::setElementValue(int element, const QString& value)
{
    return invoke(QStringLiteral("SetElementValue"), {element, value});
}

QString PageScript::allInfo()
{
    return invoke(QStringLiteral("AllInfo"));
}

QString PageScript::innerTexts(const QList<int>& indexes)
{
    // One argument, the list: braces around a lone array would copy it instead.
    return invoke(QStringLiteral("InnerTexts"), QJsonArray{QJsonValue(intList(indexes))});
}

// Every target is taken from the collection before the first write (the
// page script's rule), so listeners that add or remove elements as values
// arrive do not move the later ones.
QString PageScript::setValues(const QList<int>& indexes, const QStringList& values)
{
    return invoke(QStringLiteral("SetValues"),
                  {intList(indexes), QJsonArray::fromStringList(values)});
}

QString PageScript::fillClassic(const QString& request)
{
    // Text that is not a JSON object, including an array or broken JSON, is sent on as {}, so the
    // page function still receives an object.
    const QJsonDocument parsed = QJsonDocument::fromJson(request.toUtf8());
    return invoke(QStringLiteral("FillClassicAll"),
                  {parsed.isObject() ? QJsonValue(parsed.object()) : QJsonValue(QJsonObject{})});
}

QString PageScript::recognize(const QString& request)
{
    const QJsonDocument parsed = QJsonDocument::fromJson(request.toUtf8());
    return invoke(QStringLiteral("Recognize"),
                  {parsed.isObject() ? QJsonValue(parsed.object()) : QJsonValue(QJsonObject{})});
}

QString PageScript::setBoxValues(const QStringList& boxes, const QStringList& values)
{
    return invoke(QStringLiteral("SetBoxValues"),
                  {QJsonArray::fromStringList(boxes), QJsonArray::fromStringList(values)});
}

QString PageScript::focusedBox()
{
    return invoke(QStringLiteral("FocusedBox"), {true});
}

QString PageScript::clearFilled()
{
    return invoke(QStringLiteral("ClearFilled"));
}

QString PageScript::recognizeAll(const QString& request)
{
    const QJsonDocument parsed = QJsonDocument::fromJson(request.toUtf8());
    return invoke(QStringLiteral("RecognizeAll"),
                  {parsed.isObject() ? QJsonValue(parsed.object()) : QJsonValue(QJsonObject{})});
}

QString PageScript::setBoxValuesAll(const QStringList& boxes, const QStringList& values)
{
    return invoke(QStringLiteral("SetBoxValuesAll"),
                  {QJsonArray::fromStringList(boxes), QJsonArray::fromStringList(values)});
}

QString PageScript::focusedBoxAll()
{
    return invoke(QStringLiteral("FocusedBoxAll"));
}

QString PageScript::clearFilledAll()
{
    return invoke(QStringLiteral("ClearFilledAll"));
}

const QString& PageScript::frameSecret()
{
    // New at each start of the browser, and only ever inside its own script
    // worlds, which a page cannot read.
    static const QString secret = [] {
        // Four 32-bit numbers in hex, each padded to 8 digits (1f becomes 0000001f), so the secret
        // has a fixed length of 8 + 32 + 1 = 41 characters. It must not change while the process
        // runs, because scripts already handed out carry it.
        QString s = QStringLiteral("pandrel-");
        for (int i = 0; i < 4; ++i)
            s +=
                QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
        return s + QLatin1Char(':');
    }();
    return secret;
}

QString PageScript::frameScriptSource()
{
    // In the top document this returns before defining anything; there the page script is
    // installed by call() instead.
    return QStringLiteral("(function(){if(window===window.top)return;") +
           QString::fromUtf8(pageScriptSource()) +
           QStringLiteral("\nglobalThis.__pandrelPage=PandrelPage;PandrelPage.serveParent(") +
           literal(frameSecret()) + QStringLiteral(");})();");
}

QJsonObject PageScript::frameReport(const QString& consoleLine)
{
    // A line with the right start but no JSON object after it also gives an empty object.
    if (!consoleLine.startsWith(frameSecret())) return {};
    return QJsonDocument::fromJson(consoleLine.mid(frameSecret().size()).toUtf8()).object();
}

QString PageScript::objectBoxes()
{
    // Each row is id, classid, left, top, width, height; a missing classid becomes an empty
    // string. The coordinates are relative to the viewport, so they hold only until the page
    // scrolls or its layout changes.
    return QStringLiteral(
        "var os=D.getElementsByTagName('object'),r=[];"
        "for(var i=0;i<os.length;++i){var o=os[i],b=o.getBoundingClientRect();"
        "r.push([idOf(o),o.getAttribute('classid')||'',b.left,b.top,b.width,b.height]);}"
        "return r;");
}

QString PageScript::contextAt(int x, int y)
{
    // A point with no element under it answers an empty object, so the four flags are absent then,
    // not false. The numbers are viewport coordinates in CSS pixels.
    return QStringLiteral(
               "var e=D.elementFromPoint(%1,%2);if(!e)return {};"
               "return {control:!!(e.closest('input,textarea,select,button')||e.isContentEditable),"
               "image:e.tagName==='IMG',anchor:!!e.closest('a[href]'),table:!!e.closest('table')};")
        .arg(x)
        .arg(y);
}

QString PageScript::write(const QString& html)
{
    return QStringLiteral("D.open();D.write(%1);D.close();return true;").arg(literal(html));
}

QJsonValue PageScript::parse(const QVariant& result, QString* error)
{
    // A result that is no string, or is not a JSON object, ends up as an empty object here and is
    // reported as "script", apart from the error words the page gives.
    const QJsonObject o = QJsonDocument::fromJson(result.toString().toUtf8()).object();
    if (o.isEmpty()) {
        *error = QStringLiteral("script");
        return {};
    }
    if (o.contains(QStringLiteral("e"))) {
        *error = o.value(QStringLiteral("e")).toString();
        return {};
    }
    // Callers can reuse one error string: it is empty after a success, which also tells a null
    // value from a failure.
    error->clear();
    return o.value(QStringLiteral("v"));
}

} // namespace pandrel
