/*
 * Turns context-menu and resize events into signals, leaving the menu and any repositioning to
 * whoever connects to them.
 */
#include "browser/BrowserView.h"

#include <QContextMenuEvent>

namespace pandrel {

void BrowserView::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuWanted(event->pos(), event->globalPos());
    event->accept();
}

void BrowserView::resizeEvent(QResizeEvent* event)
{
    QWebEngineView::resizeEvent(event);
    emit resized();
}

} // namespace pandrel
