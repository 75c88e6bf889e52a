#pragma once

#include "components/IFindIE.h"
#include "platform/Component.h"

#include <QLoggingCategory>
#include <memory>

namespace pandrel {

Q_DECLARE_LOGGING_CATEGORY(lcLocator)

// Scoutel.FindIE: on creation takes the frontmost browser window, or a new
// invisible browser when there is none to take.
class FindIE final : public Component, public IFindIE {
public:
    explicit FindIE(const Services& services);

    void* queryInterface(const char* iid) override;

    IBrowser* IEnow() override { return m_IEnow.get(); }
    void setIEnow(std::unique_ptr<IBrowser> browser) override { m_IEnow = std::move(browser); }
    bool IEexist() const override { return m_IEexist; }
    void setIEexist(bool exist) override { m_IEexist = exist; }

private:
    void LocateBrowser();

    std::unique_ptr<IBrowser> m_IEnow;
    bool m_IEexist = false;
};

} // namespace pandrel
