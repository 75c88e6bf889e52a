#pragma once

#include "platform/BrowserAccess.h"

#include <memory>

namespace pandrel {

class BrowserBus;

// The browser access layer: drives pandrel-browser over the session bus and
// starts it (from the install directory) when a new browser is asked for and
// none runs.
class DBusBrowserAccess final : public IBrowserAccess {
public:
    DBusBrowserAccess();
    // program: the browser to start; for tests that bring their own.
    explicit DBusBrowserAccess(QString program);
    ~DBusBrowserAccess() override;

    std::optional<int> shellWindowCount() override;
    std::unique_ptr<IBrowser> shellWindowItem(int index) override;
    std::unique_ptr<IBrowser> createBrowser() override;

private:
    std::shared_ptr<BrowserBus> m_bus;
    QString m_program;
};

} // namespace pandrel
