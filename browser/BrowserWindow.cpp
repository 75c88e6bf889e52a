#include "browser/BrowserWindow.h"

#include "browser/BrowserApp.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "browser/ControlHost.h"
#include "browser/PageScript.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineHistory>

namespace pandrel {

namespace {
// How far each new window sits below and right of the one before.
constexpr int kCascadeStep = 28;
} // namespace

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

    // The program speaks Chinese throughout; the page's own context menu gets
    // the engine's translations, these are ours.
    QAction* back = pageCommand(QWebEnginePage::Back, QStringLiteral("后退"));
    QAction* forward = pageCommand(QWebEnginePage::Forward, QStringLiteral("前进"));
    QAction* stop = pageCommand(QWebEnginePage::Stop, QStringLiteral("停止(&P)"));
    QAction* reload = pageCommand(QWebEnginePage::Reload, QStringLiteral("刷新(&R)"));
    // The toolbar's buttons read without the menu's access keys.
    stop->setIconText(QStringLiteral("停止"));
    reload->setIconText(QStringLiteral("刷新"));
    reload->setShortcut(QKeySequence::Refresh);
    back->setShortcut(QKeySequence::Back);
    forward->setShortcut(QKeySequence::Forward);

    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(QStringLiteral("新建窗口(&N)"), QKeySequence::New, this,
                    [this] { m_app.openWindow(QString()); });
    file->addSeparator();
    file->addAction(QStringLiteral("关闭(&C)"), QKeySequence::Close, this, &QWidget::close);
    QMenu* view = menuBar()->addMenu(QStringLiteral("查看(&V)"));
    view->addAction(back);
    view->addAction(forward);
    view->addSeparator();
    view->addAction(stop);
    view->addAction(reload);
    // Shown only while registered buttons give it entries.
    m_toolsMenu = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    connect(m_toolsMenu, &QMenu::aboutToShow, this, &BrowserWindow::fillToolsMenu);

    m_toolBar = addToolBar(QStringLiteral("标准按钮"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->addAction(back);
    m_toolBar->addAction(forward);
    m_toolBar->addAction(reload);
    m_address = new QLineEdit(m_toolBar);
    m_address->setClearButtonEnabled(true);
    m_toolBar->addWidget(m_address);
    connect(m_address, &QLineEdit::returnPressed, this, [this] { navigate(m_address->text()); });

    connect(m_page, &QWebEnginePage::titleChanged, this, &BrowserWindow::updateTitle);
    // Under load the title signal can be answered before the document has
    // parsed its <title>; once loaded the document knows for sure.
    connect(m_page, &QWebEnginePage::loadFinished, this, &BrowserWindow::updateTitle);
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
    // window.close() from the page (the editor's "退  出") ends the window.
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);

    reloadRegisteredButtons();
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

QAction* BrowserWindow::pageCommand(QWebEnginePage::WebAction which, const QString& text)
{
    QAction* engine = m_view->pageAction(which);
    auto* a = new QAction(engine->icon(), text, this);
    a->setEnabled(engine->isEnabled());
    connect(engine, &QAction::changed, a, [a, engine] { a->setEnabled(engine->isEnabled()); });
    connect(a, &QAction::triggered, m_page, [this, which] { m_page->triggerAction(which); });
    return a;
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
    // The written document is where the window starts: nothing to go back to,
    // and like a page opened by script it may close its window (the engine
    // lets a page close only a window with no history behind it).
    m_page->history()->clear();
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
    reloadRegisteredButtons();
    // Placed once, before the window manager maps it; later shows keep the
    // place the user gave it.
    if (!m_placed) {
        m_placed = true;
        placeOnScreen();
    }
    QMainWindow::showEvent(event);
}

QRect BrowserWindow::placement(QSize wanted, QMargins frame, QRect area,
                               std::optional<QPoint> frameTopLeft)
{
    const QSize border(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize size = wanted.boundedTo(area.size() - border).expandedTo(QSize(1, 1));
    const QRect outer(QPoint(), size + border);
    QPoint at;
    if (frameTopLeft)
        at = area.contains(QRect(*frameTopLeft, outer.size())) ? *frameTopLeft : area.topLeft();
    else
        at = area.center() - outer.center();
    at.setX(qBound(area.left(), at.x(), area.right() + 1 - outer.width()));
    at.setY(qBound(area.top(), at.y(), area.bottom() + 1 - outer.height()));
    return QRect(at + QPoint(frame.left(), frame.top()), size);
}

void BrowserWindow::placeOnScreen()
{
    // A window manager may put a new window partly off the screen; each new
    // window goes a step below and right of the last one shown, inside the
    // screen's free area.
    const BrowserWindow* previous = nullptr;
    for (BrowserWindow* w : m_app.windows())
        if (w != this && w->isVisible()) previous = w;
    QScreen* screen = previous ? previous->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // Until the manager has framed a window its frame is unknown: a title bar
    // and thin borders, as most managers draw them.
    QMargins frame(8, 32, 8, 8);
    std::optional<QPoint> at;
    if (previous) {
        const QRect outer = previous->frameGeometry();
        const QRect inner = previous->geometry();
        if (outer != inner)
            frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        at = outer.topLeft() + QPoint(kCascadeStep, kCascadeStep);
    }
    setGeometry(placement(size(), frame, screen->availableGeometry(), at));
}

void BrowserWindow::reloadRegisteredButtons()
{
    fillToolsMenu();
    m_toolsMenu->menuAction()->setVisible(!m_toolsMenu->isEmpty());
    for (QAction* a : std::as_const(m_buttons)) {
        m_toolBar->removeAction(a);
        a->deleteLater();
    }
    m_buttons.clear();
    if (!m_app.registry()) return;
    for (const ToolbarButton& b : RegisteredEntries::toolbarButtons(*m_app.registry())) {
        QIcon icon(b.icon);
        if (!b.hotIcon.isEmpty()) icon.addFile(b.hotIcon, QSize(), QIcon::Active);
        auto* action = new QAction(icon, b.text, this);
        action->setToolTip(b.statusText.isEmpty() ? b.text : b.statusText);
        action->setStatusTip(b.statusText);
        action->setData(b.script);
        // Where this browser shows the menus itself (Wayland), the fill
        // button has the extension's shortcut, so the keyboard reaches it
        // in all three browsers alike.
        if (m_app.showsProfileMenu(b.script))
            action->setShortcut(QKeySequence(QStringLiteral("Alt+Shift+Y")));
        const QString script = b.script;
        connect(action, &QAction::triggered, this,
                [this, script] { m_app.runScriptPage(script, this, underButton(script)); });
        m_toolBar->addAction(action);
        m_buttons.append(action);
    }
}

QPoint BrowserWindow::underButton(const QString& script) const
{
    // A menu the button (or its tools-menu entry, chosen from the keyboard)
    // shows opens under the button; the pointer may be anywhere, and on
    // Wayland its place is not known at all.
    for (QAction* a : m_buttons) {
        if (a->data().toString() != script) continue;
        if (QWidget* button = m_toolBar->widgetForAction(a); button && button->isVisible())
            return button->mapToGlobal(QPoint(0, button->height()));
    }
    return m_view->mapToGlobal(QPoint(0, 0));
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
    for (const ToolbarButton& b : RegisteredEntries::toolbarButtons(*m_app.registry())) {
        if (b.menuText.isEmpty()) continue;
        QAction* a = m_toolsMenu->addAction(QIcon(b.icon), b.menuText);
        a->setStatusTip(b.statusText);
        const QString script = b.script;
        connect(a, &QAction::triggered, this,
                [this, script] { m_app.runScriptPage(script, this, underButton(script)); });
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
                              const std::uint32_t context = RegisteredEntries::contextOf(
                                  o.value(QStringLiteral("control")).toBool(),
                                  o.value(QStringLiteral("image")).toBool(),
                                  o.value(QStringLiteral("anchor")).toBool(), selection,
                                  o.value(QStringLiteral("table")).toBool());
                              QList<MenuExtEntry> entries;
                              if (self->m_app.registry())
                                  for (const MenuExtEntry& e :
                                       RegisteredEntries::menuEntries(*self->m_app.registry()))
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
            menu->addAction(e.text, self, [self, script, globalPos] {
                self->m_app.runScriptPage(script, self, globalPos);
            });
        }
        menu->popup(globalPos);
    });
}

} // namespace pandrel
