#pragma once

#include "components/BrowserAccess.h"

#include <memory>

namespace pandrel {

class BrowserBus;

// One browser window of the browser process.
class DBusBrowser final : public IBrowser {
public:
    // owned: this handle made the window; a window nobody showed closes with it.
    DBusBrowser(std::shared_ptr<BrowserBus> bus, uint window, bool owned);
    ~DBusBrowser() override;

    std::unique_ptr<IDocument> document() override;
    std::optional<WindowId> hwnd() override;
    bool setToolBar(bool on) override;
    bool setMenuBar(bool on) override;
    bool setVisible(bool on) override;
    bool navigate(const QString& address) override;

    uint window() const { return m_window; }

private:
    std::shared_ptr<BrowserBus> m_bus;
    uint m_window;
    bool m_owned;
};

} // namespace pandrel
