#pragma once

#include "platform/BrowserAccess.h"
#include "platform/Component.h"

#include <QLoggingCategory>
#include <QString>
#include <array>
#include <memory>
#include <optional>

namespace pandrel {

Q_DECLARE_LOGGING_CATEGORY(lcFill)

// Plenvo.Fillin: creating it does nothing; releasing the last reference fills
// the form of the frontmost browser window from the current profile.
class Fillin final : public Component {
public:
    // How FillForm talks to the page. Both give the same result; the batch
    // walk costs a few round trips for the whole page.
    enum class Walk { Batch, ElementByElement };

    explicit Fillin(const Services& services);

    // Field recognition. Lists are indexed by field number; index 0 is unused.
    std::array<QString, 16> NameKeys;
    std::array<QString, 23> LearnedKeys;
    std::array<QString, 23> CaptionKeys;

    short isTagIdx(QString& Tagname) const;
    short IncloudwordIdx(const QString& ParentStr) const;
    static QString StripWord(const QString& txt, short i);
    static QString trueStr(const QString& t);

    // Steps of the run that set the built-in lists.
    void setNameKeys();
    void setCaptionKeys();

    void setWalk(Walk walk) { m_walk = walk; }

protected:
    void finalRelease() override;

private:
    void loadLearnedKeys();
    WindowId FindIEWindow();
    void FillForm();
    void fillByBatch(IDocument& doc, const std::array<QString, 23>& values);
    void fillByElement(IDocument& doc, const std::array<QString, 23>& values);

    short ProfileNo = 0;
    std::unique_ptr<IBrowser> TargetIE;
    bool TargetFound = false;
    Walk m_walk = Walk::Batch;
};

} // namespace pandrel
