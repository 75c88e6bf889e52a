#pragma once

#include "platform/Services.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace pandrel {

// The uninstaller's only window: confirm, and the resident program ends, the
// browser integration, the whole settings store and the user's files that
// hold their data are removed; then the user is shown how to remove the
// installed files.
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
    // Ends a running resident program; runs first, so that nothing shows or
    // writes the store while it goes.
    void setResidentEnd(std::function<void()> end) { m_residentEnd = std::move(end); }
    // Removes the user's files beside the store (key, site list, the bundled
    // browser's profile); runs right after the store is deleted.
    void setUserFileRemoval(std::function<void()> removal)
    {
        m_userFileRemoval = std::move(removal);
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
    void removeIntegrationAndData();
    void message(const QString& text);

    Services m_services;
    std::function<void()> m_removalStep;
    std::function<void()> m_hostRemoval;
    std::function<void()> m_residentEnd;
    std::function<void()> m_userFileRemoval;
};

} // namespace pandrel
