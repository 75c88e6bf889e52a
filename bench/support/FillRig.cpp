/*
 * Sets up a temporary settings store, the window system and the browser access, and times form
 * fills against them. The constructor writes the profile and wires the services; a browser from
 * shownBrowser should be in front with its page loaded before timeFill is called.
 */
#include "bench/support/FillRig.h"

#include <QElapsedTimer>
#include <cstdio>

namespace pandrel::bench {

FillRig::FillRig()
    : m_protection(m_dir.filePath(QStringLiteral("key"))),
      m_store(m_dir.filePath(QStringLiteral("settings.db")), m_protection),
      m_browsers(QStringLiteral(PANDREL_APPDIR "/pandrel-browser"))
{
    m_store.setValue(kApp, QStringLiteral("WebInfo"), QStringLiteral("Flag"), QStringLiteral("1"));
    for (int k = 1; k <= 22; ++k)
        m_store.setValue(kApp, QStringLiteral("WebInfo1"), QString::number(k),
                         QStringLiteral("value %1").arg(k));
    // These point at the rig's own members, so the services are good only while the rig lives.
    m_services.settings = &m_store;
    m_services.windows = &m_windows;
    m_services.browser = &m_browsers;
}

std::unique_ptr<IBrowser> FillRig::shownBrowser(const char* program)
{
    auto browser = m_browsers.createBrowser();
    if (!browser || !m_windows.hasDisplay()) {
        std::fprintf(stderr, "%s: needs a display and pandrel-browser\n", program);
        return nullptr;
    }
    browser->setVisible(true);
    // A window without an id yet is still returned, shown but not raised.
    if (auto id = browser->hwnd()) m_windows.raiseAndActivate(*id);
    return browser;
}

void FillRig::setRecognition(StoreLayout::Recognition mode)
{
    StoreLayout::setRecognition(m_store, mode);
}

double FillRig::timeFill(Fillin::Walk walk)
{
    QElapsedTimer clock;
    clock.start();
    ComPtr<Fillin> fill(new Fillin(m_services));
    fill->setWalk(walk);
    // Released before the clock is read, so work done on release is counted; 2,500,000 ns come
    // back as 2.5.
    fill.reset();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace pandrel::bench
