#pragma once

#include "common/SqliteSettingsStore.h"
#include "common/StoreLayout.h"
#include "components/Plenvo/Fillin.h"
#include "components/browseraccess/DBusBrowserAccess.h"
#include "platform/sodium/SodiumDataProtection.h"
#include "platform/x11/X11WindowSystem.h"

#include <QTemporaryDir>
#include <memory>

namespace pandrel::bench {

// What a whole-form fill on the real browser needs: a store whose profile 1
// holds "value K" in every field K and is the chosen one, the real window
// system and the real browser.
class FillRig {
public:
    FillRig();

    // A shown browser window in front of the others; null, with a message
    // naming `program`, when there is no display or no browser.
    std::unique_ptr<IBrowser> shownBrowser(const char* program);

    // The recognition mode of the fills, as the file menu sets it.
    void setRecognition(StoreLayout::Recognition mode);

    // Milliseconds from creating a filler to its release having filled the
    // frontmost page.
    double timeFill(Fillin::Walk walk);

private:
    QTemporaryDir m_dir;
    SodiumDataProtection m_protection;
    SqliteSettingsStore m_store;
    X11WindowSystem m_windows;
    DBusBrowserAccess m_browsers;
    Services m_services;
};

} // namespace pandrel::bench
