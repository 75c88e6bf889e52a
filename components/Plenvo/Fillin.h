#pragma once

#include "common/StoreLayout.h"
#include "platform/BrowserAccess.h"
#include "platform/Component.h"

#include <QLoggingCategory>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pandrel {

Q_DECLARE_LOGGING_CATEGORY(lcFill)

// Plenvo.Fillin: creating it does nothing; releasing the last reference fills
// the form of the frontmost browser window from the current profile.
class Fillin final : public Component {
public:
    // How FillForm talks to the page. Both give the same result; the batch
    // walk costs one round trip for the whole page where the browser runs the
    // rules in the page, a few where it only reads and writes for them.
    enum class Walk { Batch, ElementByElement };

    explicit Fillin(const Services& services);

    // Field recognition. Lists are indexed by field number; index 0 is unused.
    std::array<QString, 16> NameKeys;
    std::array<QString, StoreLayout::kFieldCount + 1> LearnedKeys;
    std::array<QString, StoreLayout::kFieldCount + 1> CaptionKeys;

    short isTagIdx(QString& Tagname) const;
    short IncloudwordIdx(const QString& ParentStr) const;
    static QString StripWord(const QString& txt, short i);
    static QString trueStr(const QString& t);

    // Steps of the run that set the built-in lists.
    void setNameKeys();
    void setCaptionKeys();

    void setWalk(Walk walk) { m_walk = walk; }

    // Classic: the name and caption rules only, on the top-level document.
    // Enhanced: those first, then the browser's second recognizer for the
    // boxes they left alone. Read from the store at each fill.
    enum class Mode { Classic, Enhanced };

protected:
    void finalRelease() override;

private:
    void loadLearnedKeys();
    WindowId FindIEWindow();
    // doc: the target's document where the caller has it already.
    void FillForm(std::unique_ptr<IDocument> doc = nullptr);
    using Values = std::array<QString, StoreLayout::kFieldCount + 1>;
    // Each returns the boxes it decided on: position in All and field.
    ClassicRequest classicRequest(const Values& values) const;
    std::vector<std::pair<int, int>> fillByBatch(IDocument& doc, const Values& values);
    std::vector<std::pair<int, int>> fillByElement(IDocument& doc, const Values& values);
    void fillEnhanced(IDocument& doc, const Values& values,
                      const std::vector<std::pair<int, int>>& classic);

    short ProfileNo = 0;
    WindowId m_target = 0;
    std::unique_ptr<IBrowser> TargetIE;
    bool TargetFound = false;
    Walk m_walk = Walk::Batch;
    Mode m_mode = Mode::Enhanced;
};

} // namespace pandrel
