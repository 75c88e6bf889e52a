#pragma once

#include "platform/MessageBoxes.h"

#include <QString>
#include <vector>

namespace pandrel::test {

// Answers every message box with a chosen result and remembers what was shown,
// the notices apart.
class FakeMessageBoxes final : public IMessageBoxes {
public:
    struct Shown {
        QString title;
        QString text;
        MsgButtons buttons;
        MsgIcon icon;
    };

    MsgResult show(const QString& title, const QString& text, MsgButtons buttons,
                   MsgIcon icon) override
    {
        shown.push_back({title, text, buttons, icon});
        order.push_back(text);
        return answer;
    }

    void inform(const QString& title, const QString& text, MsgIcon icon) override
    {
        informed.push_back({title, text, MsgButtons::Ok, icon});
        order.push_back(text);
    }

    std::vector<Shown> shown;
    // The notices, which nothing waited for.
    std::vector<Shown> informed;
    // The texts of both, in the order they came.
    std::vector<QString> order;
    MsgResult answer = MsgResult::Ok;
};

} // namespace pandrel::test
