/*
 * Gives the locator component its browser at construction: LocateBrowser takes the named window or
 * else the frontmost one, and the constructor asks for a new browser when none was found or the
 * store is not set up. m_IEexist records whether a window was found, so asking for a new browser
 * leaves it unchanged.
 */
#include "components/Scoutel/FindIE.h"

#include "common/StoreLayout.h"
#include "components/Scoutel/BrowserLocator.h"
#include "platform/LogOnce.h"

#include <cstring>

namespace pandrel {

Q_LOGGING_CATEGORY(lcLocator, "pandrel.locator", QtInfoMsg)

FindIE::FindIE(const Services& services) : Component(services)
{
    const bool named = services.browser && services.browser->target();
    if ((!services.windows && !named) || !services.browser) {
        PANDREL_LOG_ONCE(qCWarning(lcLocator,
                                   "no %s: the browser window locator finds no browser%s",
                                   services.browser ? "window system" : "browser access",
                                   services.browser ? "" : " and opens none"));
    }
    LocateBrowser();
    const bool setUp = services.settings && StoreLayout::isSetUp(*services.settings);
    if (!setUp || !m_IEexist) {
        if (IBrowserAccess* browsers = services.browser)
            m_IEnow = browsers->createBrowser();
        else
            m_IEnow.reset();
    }
}

void* FindIE::queryInterface(const char* iid)
{
    // The cast matters: the IFindIE part may sit at its own address inside the object, so a plain
    // this could hand out the wrong pointer.
    if (iid && std::strcmp(iid, IID_IFindIE) == 0) return static_cast<IFindIE*>(this);
    return nullptr;
}

void FindIE::LocateBrowser()
{
    // A named window is taken whatever it shows: a site opens in a tab that
    // holds no page yet too.
    if (auto named = BrowserLocator::namedWindow(services().browser, false)) {
        // A named window that is gone ends the search here, without falling back to the frontmost
        // one.
        m_IEexist = *named != nullptr;
        if (m_IEexist) m_IEnow = std::move(*named);
        return;
    }
    const WindowId h = BrowserLocator::FindIEWindow(services().windows, services().browser);
    m_IEexist = false;
    if (std::unique_ptr<IBrowser> entry = BrowserLocator::shellWindowFor(services().browser, h)) {
        m_IEnow = std::move(entry);
        m_IEexist = true;
    }
}

} // namespace pandrel
