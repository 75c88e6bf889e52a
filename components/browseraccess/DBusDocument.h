/*
 * Declares the D-Bus form of IDocument, which addresses a page by window number and token over a
 * shared BrowserBus. It also overrides the calls that IDocument answers with nullopt or false by
 * default, from fillClassic to clearFilled.
 */
#pragma once

#include "platform/BrowserAccess.h"

#include <QDBusPendingReply>
#include <memory>

namespace pandrel {

// A forward declaration is enough here, since shared_ptr can hold an incomplete type; sources that
// call into the bus need its full header.
class BrowserBus;

// One document of a browser window; its calls fail once the window shows
// another document (write keeps the document).
class DBusDocument final : public IDocument {
public:
    DBusDocument(std::shared_ptr<BrowserBus> bus, uint window, QString token);

    std::optional<QString> typeName() override;
    std::optional<int> allLength() override;
    std::unique_ptr<IElement> allItem(int index) override;
    std::unique_ptr<IElement> activeElement() override;
    bool write(const QString& html) override;
    std::optional<std::vector<ElementInfo>> allInfo() override;
    std::optional<std::vector<std::optional<QString>>>
    innerTexts(const std::vector<int>& indexes) override;
    bool setValues(const std::vector<std::pair<int, QString>>& values) override;
    std::optional<std::vector<std::pair<int, int>>>
    fillClassic(const ClassicRequest& request) override;
    std::optional<std::vector<BoxField>> recognize(const RecognizeRequest& request) override;
    bool setBoxValues(const std::vector<std::pair<QString, QString>>& values) override;
    std::optional<FocusedBox> focusedBox() override;
    bool clearFilled() override;

private:
    // Takes a call already sent, whose answer is an int rather than an object.
    std::unique_ptr<IElement> element(QDBusPendingReply<int> reply, const char* method);

    // Shared ownership keeps the bus alive for as long as this document exists.
    std::shared_ptr<BrowserBus> m_bus;
    uint m_window;
    QString m_token;
};

} // namespace pandrel
