#pragma once

#include "platform/Component.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <map>

class QWidget;

namespace pandrel {

class BrowserPage;
class IComponentRuntime;

// Puts registered controls over the <object classid='clsid:...'> elements of a
// trusted page and keeps them over the elements' boxes.
class ControlHost final : public QObject {
    Q_OBJECT
public:
    ControlHost(BrowserPage* page, QWidget* view, IComponentRuntime* runtime);
    ~ControlHost() override;

    // Looks at the document again: hosts new objects, moves hosted ones.
    void scan();
    // Drops every hosted control (the document is being replaced).
    void clear();

    // Every object element seen, hosted or refused.
    struct Hosted {
        QString clsid;
        bool hosted = false;
        QRect geometry; // the element's box in the view
    };
    QList<Hosted> hosted() const;

private:
    struct Entry {
        QString clsid;
        QRect box;
        ComPtr<> object;
        QPointer<QWidget> widget;
    };
    void place(const QList<QVariant>& boxes);

    BrowserPage* m_page;
    QWidget* m_view;
    IComponentRuntime* m_runtime;
    std::map<int, Entry> m_controls; // by element id
    bool m_scanning = false;
    bool m_rescan = false;
};

} // namespace pandrel
