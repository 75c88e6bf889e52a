#pragma once

#include "platform/Services.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace pandrel {

// The uninstaller's only window: confirm, and the browser integration and
// the whole settings store are removed; then the user is shown how to remove
// the installed files.
class Unfrm final : public QWidget {
    Q_OBJECT
public:
    // removalStep runs last, after the closing message; it must not wait.
    Unfrm(const Services& services, std::function<void()> removalStep, QWidget* parent = nullptr);

    void Command1_Click();
    void Command2_Click();
    // Removes what registers Pandrel with the other browsers (their host
    // manifests); runs with the removal of the browser integration.
    void setBrowserHostRemoval(std::function<void()> removal)
    {
        m_hostRemoval = std::move(removal);
    }

    static const QString kTitle;
    static const QString kConfirm;
    static const QString kKeepUsing;
    static const QString kDone;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

private:
    void Form_Load();
    void removeBrowserIntegration();
    void removeToolbarButton(const QString& identifier);
    void message(const QString& text);

    Services m_services;
    std::function<void()> m_removalStep;
    std::function<void()> m_hostRemoval;
};

} // namespace pandrel
