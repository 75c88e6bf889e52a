#include "browser/PageScript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariant>
#include <QWebEngineScript>

namespace pandrel {
namespace {

// The element table lives on the document (as seen from this world), so a
// new document always starts a new table with a new token, and an element
// handed out once stays that element for as long as it is in the document.
const char* const kHelper = R"JS(
var D = document, P = D.__pandrelA;
if (!P) {
  P = {tok: Date.now().toString(36) + '-' + Math.random().toString(36).slice(2),
       ids: new WeakMap(), els: new Map(), next: 1};
  D.__pandrelA = P;
}
function idOf(e) {
  var i = P.ids.get(e);
  if (!i) { i = P.next++; P.ids.set(e, i); P.els.set(i, e); }
  return i;
}
function byId(i) {
  var e = P.els.get(i);
  return e && e.isConnected && e.ownerDocument === D ? e : null;
}
function fail(w) { throw {pandrelError: w}; }
function all() { return D.getElementsByTagName('*'); }
function typeOf(e) { return typeof e.type === 'string' ? e.type : ''; }
function nameOf(e) { var n = e.getAttribute('name'); return n === null ? '' : n; }
function textOf(e) { return typeof e.innerText === 'string' ? e.innerText : (e.textContent || ''); }
// A box a person can see: it has a layout box of some width and height (none
// under display:none, on it or an ancestor) and is not hidden by visibility.
function shown(e) {
  var r = e.getBoundingClientRect();
  return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility === 'visible';
}
function valueSetter(e) {
  var proto = e instanceof HTMLInputElement ? HTMLInputElement.prototype
            : e instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype
            : e instanceof HTMLSelectElement ? HTMLSelectElement.prototype : null;
  var d = proto && Object.getOwnPropertyDescriptor(proto, 'value');
  return d && d.set ? d.set : null;
}
function setVal(e, v) {
  var s = valueSetter(e);
  if (s) s.call(e, v);
  else if ('value' in e) e.value = v;
  else return false;
  e.dispatchEvent(new Event('input', {bubbles: true}));
  e.dispatchEvent(new Event('change', {bubbles: true}));
  return true;
}
)JS";

QString literal(const QJsonValue& v)
{
    const QByteArray json = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString intList(const QList<int>& values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

} // namespace

unsigned PageScript::worldId()
{
    return QWebEngineScript::ApplicationWorld;
}

QString PageScript::call(const QString& token, const QString& body)
{
    return QStringLiteral("(function(){") + QString::fromLatin1(kHelper) +
           QStringLiteral("try{var T=") + literal(token) +
           QStringLiteral(";if(T&&T!==P.tok)return JSON.stringify({e:'gone'});"
                          "var r=(function(){") +
           body +
           QStringLiteral("})();return JSON.stringify({v:r===undefined?null:r});}"
                          "catch(x){if(x&&x.pandrelError)return JSON.stringify({e:x.pandrelError});"
                          "return JSON.stringify({e:'script',m:String(x)});}})()");
}

QString PageScript::documentToken()
{
    return QStringLiteral("return P.tok;");
}

QString PageScript::documentType()
{
    return QStringLiteral("var t=(D.contentType||'').toLowerCase();"
                          "if(t==='text/html'||t==='application/xhtml+xml')return 'HTMLDocument';"
                          "if(t.indexOf('image/')===0)return 'ImageDocument';"
                          "if(t.indexOf('text/')===0)return 'TextDocument';"
                          "if(t.indexOf('xml')>=0)return 'XMLDocument';"
                          "return 'Document';");
}

QString PageScript::allLength()
{
    return QStringLiteral("return all().length;");
}

QString PageScript::allItem(int index)
{
    return QStringLiteral("var a=all(),i=%1;if(i<0||i>=a.length)fail('range');return idOf(a[i]);")
        .arg(index);
}

QString PageScript::activeElement()
{
    return QStringLiteral("var e=D.activeElement;if(!e)fail('none');return idOf(e);");
}

QString PageScript::elementProperty(int element, const QString& property)
{
    return QStringLiteral("var e=byId(%1);if(!e)fail('gone');switch(%2){"
                          "case 'tagname':return e.tagName.toUpperCase();"
                          "case 'name':return nameOf(e);"
                          "case 'type':if(typeof e.type!=='string')fail('noprop');return e.type;"
                          "case 'innertext':return textOf(e);"
                          "case 'value':if(!('value' in e))fail('noprop');return String(e.value);"
                          "}fail('noprop');")
        .arg(element)
        .arg(literal(property.toLower()));
}

QString PageScript::elementShown(int element)
{
    return QStringLiteral("var e=byId(%1);if(!e)fail('gone');return shown(e);").arg(element);
}

QString PageScript::setElementValue(int element, const QString& value)
{
    return QStringLiteral("var e=byId(%1);if(!e)fail('gone');if(!setVal(e,%2))fail('noprop');"
                          "return true;")
        .arg(element)
        .arg(literal(value));
}

QString PageScript::allInfo()
{
    // Parallel arrays keep the answer compact for very large documents.
    return QStringLiteral(
        "var a=all(),n=a.length,T=new Array(n),N=new Array(n),Y=new Array(n),S=new Array(n);"
        "for(var i=0;i<n;++i){var e=a[i];T[i]=e.tagName.toUpperCase();"
        "N[i]=nameOf(e);Y[i]=typeOf(e);S[i]=shown(e);}return [T,N,Y,S];");
}

QString PageScript::innerTexts(const QList<int>& indexes)
{
    return QStringLiteral("var a=all(),x=%1,r=new Array(x.length);"
                          "for(var i=0;i<x.length;++i){var e=x[i]>=0?a[x[i]]:null;"
                          "r[i]=e?textOf(e):null;}return r;")
        .arg(intList(indexes));
}

QString PageScript::setValues(const QList<int>& indexes, const QStringList& values)
{
    QJsonArray v;
    for (const QString& s : values)
        v.append(s);
    // Every target is taken from the collection before the first write: the
    // events of a write may run page listeners that add or remove elements,
    // which would shift every later position. An element a listener took out
    // of the document is not written.
    return QStringLiteral("var a=all(),x=%1,v=%2,t=new Array(x.length),ok=true,i;"
                          "for(i=0;i<x.length;++i)t[i]=x[i]>=0?a[x[i]]:null;"
                          "for(i=0;i<x.length;++i){var e=t[i];"
                          "if(!e||!e.isConnected||!setVal(e,v[i]))ok=false;}return ok;")
        .arg(intList(indexes))
        .arg(QString::fromUtf8(QJsonDocument(v).toJson(QJsonDocument::Compact)));
}

QString PageScript::objectBoxes()
{
    return QStringLiteral(
        "var os=D.getElementsByTagName('object'),r=[];"
        "for(var i=0;i<os.length;++i){var o=os[i],b=o.getBoundingClientRect();"
        "r.push([idOf(o),o.getAttribute('classid')||'',b.left,b.top,b.width,b.height]);}"
        "return r;");
}

QString PageScript::contextAt(int x, int y)
{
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
    const QJsonObject o = QJsonDocument::fromJson(result.toString().toUtf8()).object();
    if (o.isEmpty()) {
        *error = QStringLiteral("script");
        return {};
    }
    if (o.contains(QStringLiteral("e"))) {
        *error = o.value(QStringLiteral("e")).toString();
        return {};
    }
    error->clear();
    return o.value(QStringLiteral("v"));
}

} // namespace pandrel
