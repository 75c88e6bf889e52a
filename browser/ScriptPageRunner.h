#pragma once

#include <QObject>
#include <QString>

namespace pandrel {

class IComponentRuntime;
class IRegistry;

// Runs a registered script page: the classes it creates (ScriptPage) are
// created through the component runtime and released, which runs each
// object's final release here. The page is read, never shown, and no page the
// browser shows can create an object.
class ScriptPageRunner final : public QObject {
    Q_OBJECT
public:
    ScriptPageRunner(IRegistry* registry, IComponentRuntime* runtime, QString installDir,
                     QObject* parent = nullptr);

    // False when the page is not a registered script page of the install
    // directory. The objects are made once the caller is back in the event loop.
    bool run(const QString& path);

signals:
    // After the page's objects were created and released (test hook).
    void finished(const QString& path, const QStringList& progIds);

private:
    IRegistry* m_registry;
    IComponentRuntime* m_runtime;
    QString m_installDir;
};

} // namespace pandrel
