#pragma once

#include <QWebEngineView>

namespace pandrel {

// The page view; its context menu is built by the window, which knows the
// registered entries.
class BrowserView final : public QWebEngineView {
    Q_OBJECT
public:
    using QWebEngineView::QWebEngineView;

signals:
    void contextMenuWanted(const QPoint& pos, const QPoint& globalPos);
    void resized();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace pandrel
