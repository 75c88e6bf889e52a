#include "browserintegration/ScriptPage.h"

#include "browserintegration/AppFolder.h"
#include "browserintegration/RegisteredEntries.h"
#include "platform/ComponentRuntime.h"

#include <QFile>
#include <QRegularExpression>

namespace pandrel {
namespace {

// The script with its comments blanked out and its strings kept: a class named
// in a comment is not created. "<!--" and a "-->" that starts a line are line
// comments in a page's script, as browsers read it.
QString withoutComments(const QString& code)
{
    QString out;
    out.reserve(code.size());
    const QStringView view(code);
    QChar quote; // the open string's quote, or null
    bool lineStart = true;
    qsizetype i = 0;
    auto at = [&](const char* s) { return view.mid(i).startsWith(QLatin1String(s)); };
    while (i < code.size()) {
        const QChar c = code.at(i);
        if (!quote.isNull()) {
            out += c;
            ++i;
            if (c == QLatin1Char('\\') && i < code.size())
                out += code.at(i++);
            else if (c == quote || (c == QLatin1Char('\n') && quote != QLatin1Char('`')))
                quote = QChar();
            continue;
        }
        if (at("//") || at("<!--") || (lineStart && at("-->"))) {
            while (i < code.size() && code.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (at("/*")) {
            const qsizetype end = code.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? code.size() : end + 2;
            out += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) quote = c;
        if (c == QLatin1Char('\n'))
            lineStart = true;
        else if (!c.isSpace())
            lineStart = false;
        out += c;
        ++i;
    }
    return out;
}

} // namespace

ScriptPage ScriptPage::read(IRegistry* registry, const QString& path, const QString& installDir)
{
    ScriptPage page;
    if (!registry || !RegisteredEntries::isRegisteredScript(*registry, path) ||
        !AppFolder::isInside(path, installDir)) {
        page.m_refusal = Refusal::NotRegistered;
        return page;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        page.m_refusal = Refusal::Unreadable;
        return page;
    }
    page.m_progIds = progIdsOf(QString::fromUtf8(f.readAll()));
    return page;
}

QStringList ScriptPage::progIdsOf(const QString& html)
{
    // An HTML comment hides what it holds, a script element included; inside
    // a script element "<!--" is the script's own business.
    static const QRegularExpression part(
        QStringLiteral(R"(<!--.*?-->|<script\b[^>]*>(.*?)</script\s*>)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression asked(QStringLiteral(
        R"(new\s+ActiveXObject\s*\(\s*(["'])([A-Za-z_][A-Za-z0-9_]*\.[A-Za-z_][A-Za-z0-9_]*)\1\s*\))"));
    QStringList out;
    for (auto p = part.globalMatch(html); p.hasNext();) {
        const QRegularExpressionMatch m = p.next();
        if (m.capturedStart(1) < 0) continue; // a comment
        for (auto a = asked.globalMatch(withoutComments(m.captured(1))); a.hasNext();)
            out.append(a.next().captured(2));
    }
    return out;
}

QStringList ScriptPage::create(IComponentRuntime* runtime,
                               const std::function<void(const QString& progId)>& cannotCreate) const
{
    QStringList created;
    if (!runtime) return created;
    for (const QString& progId : m_progIds) {
        // Created and dropped: the last release runs the object's work here.
        if (ComPtr<> object = runtime->createByProgId(progId))
            created.append(progId);
        else if (cannotCreate)
            cannotCreate(progId);
    }
    return created;
}

} // namespace pandrel
