#pragma once

#include <QObject>
#include <QString>

class QWebEngineProfile;

namespace pandrel {

class IComponentRuntime;
class IRegistry;

// Runs a registered script page out of sight. Its script may create component
// objects by ProgID with new ActiveXObject(...); each object is created
// through the component runtime and released once the page's script is done,
// which runs the object's final release here. No other page gets that power.
class ScriptPageRunner final : public QObject {
    Q_OBJECT
public:
    ScriptPageRunner(QWebEngineProfile* profile, IRegistry* registry, IComponentRuntime* runtime,
                     QString installDir, QObject* parent = nullptr);

    // False when the page is not a registered script page of the install directory.
    bool run(const QString& path);

signals:
    // After the page's objects were created and released (test hook).
    void finished(const QString& path, const QStringList& progIds);

private:
    QWebEngineProfile* m_profile;
    IRegistry* m_registry;
    IComponentRuntime* m_runtime;
    QString m_installDir;
};

} // namespace pandrel
