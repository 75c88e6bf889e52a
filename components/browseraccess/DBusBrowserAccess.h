#pragma once

#include "platform/BrowserAccess.h"

#include <memory>
#include <vector>

namespace pandrel {

class BrowserBus;

// The browser access layer: drives pandrel-browser over the session bus and
// starts it (from the install directory) when a new browser is asked for and
// none runs. The shell window list also holds the windows of every browser
// whose bridge (pandrel-bridge) is on the bus: the bundled browser's first,
// then each bridge's in the order of their bus names.
class DBusBrowserAccess final : public IBrowserAccess {
public:
    DBusBrowserAccess();
    // program: the browser to start; for tests that bring their own.
    explicit DBusBrowserAccess(QString program);
    ~DBusBrowserAccess() override;

    std::optional<int> shellWindowCount() override;
    std::unique_ptr<IBrowser> shellWindowItem(int index) override;
    std::unique_ptr<IBrowser> createBrowser() override;
    std::vector<std::int64_t> bridgedBrowserProcesses() override;
    std::optional<BrowserTarget> target() const override { return m_target; }
    void setTarget(std::optional<BrowserTarget> target) override { m_target = std::move(target); }
    // The bundled browser's window or a bridge's, when its name is on the bus
    // and its owner runs as this user.
    std::unique_ptr<IBrowser> browserFor(const BrowserTarget& target) override;

private:
    struct Source {
        std::shared_ptr<BrowserBus> bus;
        int count = 0;
    };
    // The bus names of this user's bridges, sorted.
    QStringList bridges() const;

    std::shared_ptr<BrowserBus> m_bus;
    QString m_program;
    // What the last count saw; items are numbered across it.
    std::vector<Source> m_sources;
    std::optional<BrowserTarget> m_target;
};

} // namespace pandrel
