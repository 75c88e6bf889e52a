#pragma once

#include "platform/MessageBoxes.h"

namespace pandrel {

// Real modal message boxes on Qt Widgets.
class QtMessageBoxes final : public IMessageBoxes {
public:
    QtMessageBoxes() = default;
    MsgResult show(const QString& title, const QString& text, MsgButtons buttons,
                   MsgIcon icon) override;
};

} // namespace pandrel
