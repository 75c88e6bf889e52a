#pragma once

#include "platform/BrowserAccess.h"

#include <memory>

namespace pandrel {

class BrowserBus;

// One element of a page, as the browser tagged it.
class DBusElement final : public IElement {
public:
    DBusElement(std::shared_ptr<BrowserBus> bus, uint window, QString document, int element);

    std::optional<QString> tagName() override;
    std::optional<QString> name() override;
    std::optional<QString> type() override;
    std::optional<QString> innerText() override;
    std::optional<bool> shown() override;
    bool setValue(const QString& value) override;
    // Any property by name, ignoring letter case ("TagName", "innertext", "value").
    std::optional<QString> property(const QString& name);

private:
    std::shared_ptr<BrowserBus> m_bus;
    uint m_window;
    QString m_document;
    int m_element;
};

} // namespace pandrel
