#pragma once

#include "DeepIdx/IKeyTxt.h"
#include "platform/Component.h"

namespace pandrel {

// Tessik.KeyTxt: fills the focused element of the frontmost browser page with
// one profile value and learns the element's name for that field.
class KeyTxt final : public Component, public IKeyTxt {
public:
    explicit KeyTxt(const Services& services);

    void* queryInterface(const char* iid) override;
    void TagBack(const short& index, const QString& trytxt) override;

    static QString StripBlank(const QString& text);

private:
    static bool isTextType(const QString& type);
};

} // namespace pandrel
