#pragma once

#include "platform/ComponentRuntime.h"

#include <QPointer>

namespace pandrel {

class Glintel;

// IE5btn.Glintel as a registered control: its widget is the image button.
class GlintelControl final : public Component, public IControl {
public:
    explicit GlintelControl(const Services& services) : Component(services) {}

    void* queryInterface(const char* iid) override;
    QWidget* widget(QWidget* parent) override;

    static ClassRegistration registration();

private:
    QPointer<Glintel> m_widget;
};

} // namespace pandrel
