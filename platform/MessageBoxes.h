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
};

} // namespace pandrel
