#include "MainFrm/Kestrup/EditorPage.h"

#include "common/RegMod.h"
#include "common/StoreLayout.h"
#include "platform/BrowserAccess.h"
#include "platform/ClassIds.h"
#include "platform/Services.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QUrl>

namespace pandrel {

namespace {

// Text pasted into the page must stay text: a quote or '<' in a directory or
// in a registry value could otherwise end the attribute and add markup.
QString htmlEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A local path as a file address, so blanks, '#' or '?' in it stay part of the path.
QString fileAddress(const QString& path)
{
    QString address = QUrl::fromLocalFile(QDir::cleanPath(path)).toString(QUrl::FullyEncoded);
    if (address.endsWith(QLatin1Char('/'))) address.chop(1);
    return address;
}

// blank.htt carries this marker, so the wait can tell it from the empty
// document a new window starts with.
bool isBlankPage(IBrowser& browser)
{
    std::unique_ptr<IDocument> doc = browser.document();
    if (!doc) return false;
    std::optional<std::vector<ElementInfo>> all = doc->allInfo();
    if (!all) return false;
    for (const ElementInfo& e : *all)
        if (e.tagName == QLatin1String("META") &&
            e.name.compare(QLatin1String("pandrel-blank"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QString editorPageHtml(const QString& registryClsid, const QString& installDir)
{
    QString clsid = registryClsid;
    if (clsid.endsWith(QChar(0))) clsid.chop(1);
    clsid = clsid.size() >= 2 ? clsid.mid(1, clsid.size() - 2) : QString();

    const QString dir = htmlEscaped(fileAddress(installDir));
    const QString gap = QStringLiteral("　　　　　　");
    // The window is named for what it shows, not for the blank page written
    // over; "退  出" closes it, and goes to the blank page where a browser
    // refuses a page's close.
    return QStringLiteral("<html><head><title>") + QString::fromUtf8(kEditorTitle) +
           QStringLiteral("</title></head><body bgcolor='#CCCCCC' leftmargin='0' topmargin='0' "
                          "marginwidth='0' marginheight='0'><p align=center><object "
                          "width='768' height='392' classid='clsid:") +
           htmlEscaped(clsid) + QStringLiteral("'></object></p><p align='center'>") + gap +
           QStringLiteral("<a href='") + dir +
           QStringLiteral("/blank.htt' onclick='window.close()'>退  出</a>") + gap +
           QStringLiteral("<a href='") + dir + QStringLiteral("/online.htt'>填表样板</a>") + gap +
           QStringLiteral("<a href='") + dir +
           QStringLiteral("/help.htm'>帮助</a></p></body></html>");
}

void OpenEditorPage(const Services& services, const QString& installDir,
                    std::chrono::milliseconds loadBound)
{
    if (!services.browser) return;
    std::unique_ptr<IBrowser> browser = services.browser->createBrowser();
    if (!browser) return;
    browser->setToolBar(true);
    browser->setMenuBar(true);
    browser->setVisible(true);
    browser->navigate(fileAddress(installDir) + QStringLiteral("/blank.htt"));

    // Blocks the resident thread like the fixed wait it replaces, but only
    // until the blank page is there; typed tokens queue meanwhile.
    const QDeadlineTimer deadline(loadBound);
    while (!isBlankPage(*browser) && !deadline.hasExpired())
        QThread::msleep(50);

    QString clsid;
    if (services.registry)
        clsid = RegMod(*services.registry)
                    .readText(RegRoot::ClassesRoot,
                              QLatin1String(progid::Dossel) + QStringLiteral("\\Clsid"), QString());

    if (std::unique_ptr<IDocument> doc = browser->document())
        doc->write(editorPageHtml(clsid, installDir));
    // The window stays open; it belongs to the user now.
}

void mnu_WebEdit1_Click(const Services& services, const QString& installDir)
{
    if (services.settings) StoreLayout::markHelpShown(*services.settings);
    OpenEditorPage(services, installDir);
}

} // namespace pandrel
