#pragma once

#include "platform/ComponentRuntime.h"

#include <QLoggingCategory>
#include <QPointer>

namespace pandrel {

Q_DECLARE_LOGGING_CATEGORY(lcEditor)

class DosselForm;

// The profile editor control ActXpageInfo.Dossel. It has no methods or events
// of its own: the host places its widget and the user works with it.
class Dossel final : public Component, public IControl {
public:
    explicit Dossel(const Services& services);

    void* queryInterface(const char* iid) override;
    QWidget* widget(QWidget* parent) override;

    static ClassRegistration registration();

private:
    QPointer<QWidget> m_widget;
};

} // namespace pandrel
