#include "browser/BrowserWindow.h"

#include "browser/BrowserApp.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/ControlHost.h"
#include "browser/PageScript.h"

#include <QAction>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

namespace pandrel {

BrowserWindow::BrowserWindow(BrowserApp& app, uint serial) : m_app(app), m_serial(serial)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 760);

    m_view = new BrowserView(this);
    m_page = new BrowserPage(
        app.profile(), app.installDir(), [this] { return m_app.openWindow(QString())->page(); },
        m_view);
    m_view->setPage(m_page);
    setCentralWidget(m_view);
    m_controls = new ControlHost(m_page, m_view, app.runtime());

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New Window"), QKeySequence::New, this,
                    [this] { m_app.openWindow(QString()); });
    file->addSeparator();
    file->addAction(tr("&Close"), QKeySequence::Close, this, &QWidget::close);
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(m_view->pageAction(QWebEnginePage::Reload));
    view->addAction(m_view->pageAction(QWebEnginePage::Stop));
    m_toolsMenu = menuBar()->addMenu(tr("&Tools"));
    connect(m_toolsMenu, &QMenu::aboutToShow, this, &BrowserWindow::fillToolsMenu);

    m_toolBar = addToolBar(tr("Navigation"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->addAction(m_view->pageAction(QWebEnginePage::Back));
    m_toolBar->addAction(m_view->pageAction(QWebEnginePage::Forward));
    m_toolBar->addAction(m_view->pageAction(QWebEnginePage::Reload));
    m_address = new QLineEdit(m_toolBar);
    m_address->setClearButtonEnabled(true);
    m_toolBar->addWidget(m_address);
    connect(m_address, &QLineEdit::returnPressed, this, [this] { navigate(m_address->text()); });

    connect(m_page, &QWebEnginePage::titleChanged, this, &BrowserWindow::updateTitle);
    connect(m_page, &QWebEnginePage::urlChanged, this, [this] {
        m_address->setText(m_page->address().toDisplayString());
        updateTitle();
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        m_pageProcessGone = true;
        emit pageProcessEnded();
    });
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_pageProcessGone = false; });
    connect(m_page, &QWebEnginePage::loadStarted, m_controls, &ControlHost::clear);
    connect(m_page, &QWebEnginePage::loadFinished, m_controls, &ControlHost::scan);
    connect(m_page, &QWebEnginePage::scrollPositionChanged, m_controls, &ControlHost::scan);
    connect(m_page, &QWebEnginePage::contentsSizeChanged, m_controls, &ControlHost::scan);
    connect(m_view, &BrowserView::resized, m_controls, &ControlHost::scan);
    connect(m_view, &BrowserView::contextMenuWanted, this, &BrowserWindow::showContextMenu);

    reloadExtensions();
    setWindowTitle(QStringLiteral("about:blank") + titleSuffix());
}

BrowserWindow::~BrowserWindow()
{
    // Controls go before the page they sit on, and the page goes while this
    // is still a whole window: answers the page still owes arrive during its
    // destruction and must find the window closing.
    m_closing = true;
    delete m_controls;
    delete m_view;
}

QString BrowserWindow::titleSuffix()
{
    return QStringLiteral(" - Microsoft Internet Explorer");
}

void BrowserWindow::navigate(const QString& address)
{
    m_page->navigate(address);
}

void BrowserWindow::setToolBarShown(bool on)
{
    m_toolBar->setVisible(on);
}

void BrowserWindow::setMenuBarShown(bool on)
{
    menuBar()->setVisible(on);
}

void BrowserWindow::documentWritten()
{
    m_page->setWrittenByAutomation();
    m_controls->clear();
    m_controls->scan();
}

void BrowserWindow::updateTitle()
{
    // The engine makes up a title for pages without one; the document knows
    // whether it has its own, and without one the address stands in.
    QPointer<BrowserWindow> self(this);
    m_page->runJavaScript(QStringLiteral("document.title"), PageScript::worldId(),
                          [self](const QVariant& result) {
                              if (!self || self->m_closing) return;
                              QString title = result.toString().trimmed();
                              if (title.isEmpty()) {
                                  const QUrl a = self->m_page->address();
                                  title = a.isLocalFile() ? a.toLocalFile() : a.toDisplayString();
                              }
                              self->setWindowTitle(title + titleSuffix());
                          });
}

void BrowserWindow::showEvent(QShowEvent* event)
{
    reloadExtensions();
    QMainWindow::showEvent(event);
}

void BrowserWindow::reloadExtensions()
{
    for (QAction* a : std::as_const(m_buttons)) {
        m_toolBar->removeAction(a);
        a->deleteLater();
    }
    m_buttons.clear();
    if (!m_app.registry()) return;
    for (const ToolbarButton& b : BrowserExtensions::toolbarButtons(*m_app.registry())) {
        QIcon icon(b.icon);
        if (!b.hotIcon.isEmpty()) icon.addFile(b.hotIcon, QSize(), QIcon::Active);
        auto* action = new QAction(icon, b.text, this);
        action->setToolTip(b.statusText.isEmpty() ? b.text : b.statusText);
        action->setStatusTip(b.statusText);
        const QString script = b.script;
        connect(action, &QAction::triggered, this, [this, script] { m_app.runScriptPage(script); });
        m_toolBar->addAction(action);
        m_buttons.append(action);
    }
}

QList<QPair<QString, QRect>> BrowserWindow::toolbarButtons() const
{
    QList<QPair<QString, QRect>> list;
    for (QAction* a : m_buttons) {
        QWidget* w = m_toolBar->widgetForAction(a);
        QRect r;
        if (w && w->isVisible()) r = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
        list.append({a->text(), r});
    }
    return list;
}

void BrowserWindow::fillToolsMenu()
{
    m_toolsMenu->clear();
    if (!m_app.registry()) return;
    for (const ToolbarButton& b : BrowserExtensions::toolbarButtons(*m_app.registry())) {
        if (b.menuText.isEmpty()) continue;
        QAction* a = m_toolsMenu->addAction(QIcon(b.icon), b.menuText);
        a->setStatusTip(b.statusText);
        const QString script = b.script;
        connect(a, &QAction::triggered, this, [this, script] { m_app.runScriptPage(script); });
    }
}

void BrowserWindow::contextEntries(const QPoint& pos, std::function<void(QList<MenuExtEntry>)> done)
{
    QPointer<BrowserWindow> self(this);
    const bool selection = m_page->hasSelection();
    m_page->runJavaScript(PageScript::call(QString(), PageScript::contextAt(pos.x(), pos.y())),
                          PageScript::worldId(), [self, selection, done](const QVariant& result) {
                              if (!self || self->m_closing) return;
                              QString error;
                              const QJsonObject o = PageScript::parse(result, &error).toObject();
                              const std::uint32_t context = BrowserExtensions::contextOf(
                                  o.value(QStringLiteral("control")).toBool(),
                                  o.value(QStringLiteral("image")).toBool(),
                                  o.value(QStringLiteral("anchor")).toBool(), selection,
                                  o.value(QStringLiteral("table")).toBool());
                              QList<MenuExtEntry> entries;
                              if (self->m_app.registry())
                                  for (const MenuExtEntry& e :
                                       BrowserExtensions::menuEntries(*self->m_app.registry()))
                                      if (e.showsIn(context)) entries.append(e);
                              done(entries);
                          });
}

void BrowserWindow::showContextMenu(const QPoint& pos, const QPoint& globalPos)
{
    QPointer<BrowserWindow> self(this);
    contextEntries(pos, [self, globalPos](const QList<MenuExtEntry>& entries) {
        if (!self || self->m_closing) return;
        QMenu* menu = self->m_view->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (!entries.isEmpty()) menu->addSeparator();
        for (const MenuExtEntry& e : entries) {
            const QString script = e.script;
            menu->addAction(e.text, self, [self, script] { self->m_app.runScriptPage(script); });
        }
        menu->popup(globalPos);
    });
}

} // namespace pandrel
