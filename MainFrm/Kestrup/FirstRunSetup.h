#pragma once

#include "browserintegration/BrowserRegistration.h"

#include <QString>

namespace pandrel {

struct Services;

// Runs at every start before the menus load: records the install directory
// and, for a new user, seeds the samples and registers the browser integration.
class FirstRunSetup final {
public:
    FirstRunSetup(const Services& services, const QString& installDir,
                  BrowserRegistration::IdentifierSource newIdentifier = {});
    void run();

    static const QString kVersionHintTitle;
    static const QString kVersionHintText;

private:
    void writeSampleProfiles();

    const Services& m_services;
    QString m_installDir;
    BrowserRegistration::IdentifierSource m_newIdentifier;
};

} // namespace pandrel
