#pragma once

#include <QString>

namespace pandrel {

enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgIcon { None, Information, Exclamation, Question, Critical };
enum class MsgResult { Ok, Cancel, Yes, No };

// Modal message boxes, behind one interface so tests can answer them.
class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    virtual MsgResult show(const QString& title, const QString& text, MsgButtons buttons,
                           MsgIcon icon) = 0;
    // A box with one OK button that returns at once and stays until the
    // person closes it: a notice nothing waits for. Boxes that answer at once
    // (tests) may leave it to show.
    virtual void inform(const QString& title, const QString& text, MsgIcon icon)
    {
        show(title, text, MsgButtons::Ok, icon);
    }
};

} // namespace pandrel
