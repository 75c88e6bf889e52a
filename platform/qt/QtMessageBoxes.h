#pragma once

#include "platform/MessageBoxes.h"

namespace pandrel {

// Real message boxes on Qt Widgets: modal ones, and notices that wait for nobody.
class QtMessageBoxes final : public IMessageBoxes {
public:
    QtMessageBoxes() = default;
    MsgResult show(const QString& title, const QString& text, MsgButtons buttons,
                   MsgIcon icon) override;
    void inform(const QString& title, const QString& text, MsgIcon icon) override;
};

} // namespace pandrel
