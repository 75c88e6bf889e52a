#pragma once

#include "platform/ComponentRuntime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace pandrel::test {

// A component that only counts its life: stands for a class whose real
// behaviour (a modal window, say) a unit test must not run.
class RecordingComponent final : public Component {
public:
    RecordingComponent(const Services& services, int* finalReleases)
        : Component(services), m_finalReleases(finalReleases)
    {
    }

protected:
    void finalRelease() override
    {
        if (m_finalReleases) ++*m_finalReleases;
    }

private:
    int* m_finalReleases;
};

// Creates objects from factories the test registers by ProgID, and records
// every creation asked of it.
class FakeComponentRuntime final : public IComponentRuntime {
public:
    using Factory = std::function<ComPtr<>()>;

    void add(const QString& progId, const QString& clsid, Factory factory)
    {
        m_classes[progId.toLower()] = {clsid, std::move(factory)};
    }
    ComPtr<> createByProgId(const QString& progId) override
    {
        created << progId;
        auto it = m_classes.find(progId.toLower());
        return it == m_classes.end() ? ComPtr<>() : it->second.factory();
    }
    ComPtr<> createByClsid(const QString& clsid) override
    {
        created << clsid;
        for (auto& [p, c] : m_classes)
            if (c.clsid.compare(clsid, Qt::CaseInsensitive) == 0) return c.factory();
        return {};
    }
    QString clsidForProgId(const QString& progId) override
    {
        auto it = m_classes.find(progId.toLower());
        return it == m_classes.end() ? QString() : it->second.clsid;
    }
    bool isControlClass(const QString&) override { return false; }

    QStringList created;

private:
    struct Class {
        QString clsid;
        Factory factory;
    };
    std::map<QString, Class> m_classes;
};

} // namespace pandrel::test
