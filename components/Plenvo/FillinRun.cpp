#include "common/FillRules.h"
#include "common/StoreLayout.h"
#include "components/Plenvo/Fillin.h"
#include "components/Scoutel/BrowserLocator.h"
#include "platform/LogOnce.h"

#include <algorithm>

namespace pandrel {

Q_LOGGING_CATEGORY(lcFill, "pandrel.fill", QtInfoMsg)

namespace {
const QString kInput = QStringLiteral("INPUT");
const QString kTextArea = QStringLiteral("TEXTAREA");

// A page could collect profile values through boxes the user never sees while
// filling the visible form, so those are left empty. A failed read counts as
// unseen, as any failed read skips its element.
bool seen(IElement& el)
{
    return el.shown().value_or(false);
}

// The user sees nothing when a fill finds nothing to fill; the log says which
// step came up empty.
void logNothingFilled(BrowserLocator::Miss miss, WindowId target)
{
    switch (miss) {
    case BrowserLocator::Miss::NoWindow:
        qCInfo(lcFill, "no target window: no open window is a browser's, nothing filled");
        break;
    case BrowserLocator::Miss::NoDocument:
        qCInfo(lcFill,
               "no matching document: no browser entry shows a readable document in window "
               "0x%x, nothing filled",
               unsigned(target));
        break;
    case BrowserLocator::Miss::NotHtml:
        qCInfo(lcFill,
               "no HTML document: window 0x%x shows a document that is not HTML, "
               "nothing filled",
               unsigned(target));
        break;
    }
}

// The same for a window a request named.
void logNamedNothingFilled(BrowserLocator::Miss miss, const BrowserTarget& target)
{
    const char* why = miss == BrowserLocator::Miss::NoWindow ? "is not there"
                      : miss == BrowserLocator::Miss::NoDocument
                          ? "shows no readable document"
                          : "shows a document that is not HTML";
    qCInfo(lcFill, "the named window %u of %s %s, nothing filled", unsigned(target.window),
           qPrintable(target.service), why);
}
} // namespace

void Fillin::finalRelease()
{
    ISettingsStore* store = services().settings;

    setNameKeys();
    loadLearnedKeys();
    setCaptionKeys();

    // A request that names its window needs no window system to find it.
    const bool named = services().browser && services().browser->target();
    if (!store || (!services().windows && !named) || !services().browser) {
        PANDREL_LOG_ONCE(qCWarning(lcFill, "no %s: the whole-form filler fills nothing",
                                   !store                ? "settings store"
                                   : !services().browser ? "browser access"
                                                         : "window system"));
    }
    if (!store) return;
    const std::optional<short> profile = FillRules::profileNumber(StoreLayout::flagText(*store));
    if (!profile) return;
    ProfileNo = *profile;
    m_mode = StoreLayout::recognition(*store) == StoreLayout::Recognition::Classic ? Mode::Classic
                                                                                   : Mode::Enhanced;

    for (int k = StoreLayout::kFirstCustomField; k <= StoreLayout::kFieldCount; ++k)
        CaptionKeys[std::size_t(k)] =
            trueStr(StoreLayout::customLabel(*store, ProfileNo, k)) + QLatin1Char('|');

    TargetFound = false;
    BrowserLocator::Miss miss{};
    // The document the locator read is the one filled: no second round trip.
    std::unique_ptr<IDocument> doc;
    if (auto window = BrowserLocator::namedWindow(services().browser, true, &miss, &doc)) {
        m_target = 0;
        TargetIE = std::move(*window);
        if (!TargetIE) logNamedNothingFilled(miss, *services().browser->target());
    } else {
        m_target = FindIEWindow();
        TargetIE = BrowserLocator::shellWindowFor(services().browser, m_target, &miss, &doc);
        if (!TargetIE) logNothingFilled(miss, m_target);
    }
    TargetFound = TargetIE != nullptr;
    FillForm(std::move(doc));
    TargetIE.reset();
}

void Fillin::loadLearnedKeys()
{
    ISettingsStore* store = services().settings;
    if (!store) return;
    if (!StoreLayout::isSetUp(*store)) return;
    for (int k = 1; k <= StoreLayout::kFieldCount; ++k)
        LearnedKeys[std::size_t(k)] = StoreLayout::learnedList(*store, k);
}

WindowId Fillin::FindIEWindow()
{
    return BrowserLocator::FindIEWindow(services().windows, services().browser);
}

void Fillin::FillForm(std::unique_ptr<IDocument> doc)
{
    if (!TargetFound) return;
    ISettingsStore* store = services().settings;
    Values values;
    for (int k = 1; k <= StoreLayout::kFieldCount; ++k)
        values[std::size_t(k)] = StoreLayout::fieldValue(*store, ProfileNo, k);
    if (!doc) doc = TargetIE->document();
    if (!doc) {
        logNothingFilled(BrowserLocator::Miss::NoDocument, m_target);
        return;
    }
    // An earlier fill's values that this one does not write again must not
    // stay beside its own: whatever still holds exactly what Pandrel wrote
    // goes first, and what the person typed stays. The rules run in the page
    // do that as their first step.
    std::vector<std::pair<int, int>> classic;
    std::optional<std::vector<std::pair<int, int>>> inPage;
    if (m_walk == Walk::Batch) inPage = doc->fillClassic(classicRequest(values));
    if (inPage) {
        classic = std::move(*inPage);
    } else {
        doc->clearFilled();
        classic = m_walk == Walk::Batch ? fillByBatch(*doc, values) : fillByElement(*doc, values);
    }
    if (m_mode == Mode::Enhanced) fillEnhanced(*doc, values, classic);
}

// The rules as lists for the page: each caption list as its words, as
// IncloudwordIdx reads them.
ClassicRequest Fillin::classicRequest(const Values& values) const
{
    ClassicRequest request;
    for (int k = 1; k <= 15; ++k)
        request.names.push_back(NameKeys[std::size_t(k)]);
    for (int k = 1; k <= StoreLayout::kFieldCount; ++k) {
        request.learned.push_back(LearnedKeys[std::size_t(k)]);
        std::vector<QString> words;
        for (short w = 1;; ++w) {
            QString word = StripWord(CaptionKeys[std::size_t(k)], w);
            if (word.isEmpty()) break;
            words.push_back(std::move(word));
        }
        request.captions.push_back(std::move(words));
        request.values.push_back(values[std::size_t(k)]);
    }
    return request;
}

// The boxes the name and caption rules left alone, decided by what a person
// and a browser see of them (their autocomplete token, label, placeholder,
// name or id), in every frame and open shadow root. The browser applies the
// vetoes and guards; here an empty value is never written.
void Fillin::fillEnhanced(IDocument& doc, const Values& values,
                          const std::vector<std::pair<int, int>>& classic)
{
    RecognizeRequest request;
    request.classic = classic;
    for (int k = 1; k <= StoreLayout::kFieldCount; ++k) {
        request.learned.push_back(LearnedKeys[std::size_t(k)]);
        if (!values[std::size_t(k)].isEmpty()) request.fields.push_back(k);
    }
    if (ISettingsStore* store = services().settings)
        for (int k = StoreLayout::kFirstCustomField; k <= StoreLayout::kFieldCount; ++k) {
            const QString label = StoreLayout::customLabel(*store, ProfileNo, k).trimmed();
            if (!label.isEmpty()) request.labels.emplace_back(k, label);
        }
    const std::optional<std::vector<BoxField>> decided = doc.recognize(request);
    if (!decided) return;
    std::vector<std::pair<QString, QString>> writes;
    for (const BoxField& d : *decided) {
        if (d.field < 1 || d.field > StoreLayout::kFieldCount) continue;
        const QString& whole = values[std::size_t(d.field)];
        const QString value = d.part.isEmpty() ? whole : FillRules::namePart(whole, d.part);
        if (!value.isEmpty()) writes.emplace_back(d.box, value);
    }
    if (!writes.empty()) doc.setBoxValues(writes);
}

// Element positions and the count are plain ints: a page with more than
// 32,767 elements is filled like any other instead of being skipped.
std::vector<std::pair<int, int>> Fillin::fillByElement(IDocument& doc, const Values& values)
{
    std::vector<std::pair<int, int>> decided;
    const std::optional<int> length = doc.allLength();
    if (!length) return decided;
    const int n = *length;
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<IElement> el = doc.allItem(i);
        if (!el) continue;
        const std::optional<QString> tag = el->tagName();
        if (!tag) continue;
        if (*tag == kTextArea) {
            const std::optional<QString> name = el->name();
            if (!name) continue;
            QString lname = name->toLower();
            const short k = isTagIdx(lname);
            if (k > 0 && seen(*el)) {
                el->setValue(values[std::size_t(k)]);
                decided.emplace_back(i, k);
            }
            continue;
        }
        if (*tag != kInput) continue;
        const std::optional<QString> type = el->type();
        if (!type || !FillRules::isTextType(type->toUpper())) continue;
        const std::optional<QString> name = el->name();
        if (!name) continue;
        QString lname = name->toLower();
        if (lname.isEmpty()) continue;
        short k = isTagIdx(lname);
        if (k > 0) {
            if (seen(*el)) {
                el->setValue(values[std::size_t(k)]);
                decided.emplace_back(i, k);
            }
            continue;
        }
        QString s;
        int j = i;
        bool gaveUp = false;
        while (trueStr(s).isEmpty()) {
            --j;
            std::unique_ptr<IElement> prev = j >= 0 ? doc.allItem(j) : nullptr;
            if (!prev) {
                gaveUp = true;
                break;
            }
            const std::optional<QString> prevTag = prev->tagName();
            if (prevTag && *prevTag == kInput) {
                gaveUp = true;
                break;
            }
            s = prev->innerText().value_or(QString());
            if (j < i - 3) break;
        }
        if (gaveUp) continue;
        k = IncloudwordIdx(trueStr(s));
        if (k > 0 && seen(*el)) {
            el->setValue(values[std::size_t(k)]);
            decided.emplace_back(i, k);
        }
    }
    return decided;
}

// The same walk on one read of every element's tag, name and type, one read
// of the caption candidates' texts and one write of all values. All texts are
// read before anything is written, so it gives the element walk's result
// except on a page whose own scripts rewrite caption text as values arrive.
std::vector<std::pair<int, int>> Fillin::fillByBatch(IDocument& doc, const Values& values)
{
    std::vector<std::pair<int, int>> decided;
    const std::optional<std::vector<ElementInfo>> infos = doc.allInfo();
    if (!infos) return decided;
    const int n = int(infos->size());

    struct Decision {
        int index;
        short field;            // > 0: recognised by name
        int firstCandidate = 0; // caption look-back: range in candidates
        int candidateCount = 0;
    };
    std::vector<Decision> decisions;
    std::vector<int> candidates;

    for (int i = 0; i < n; ++i) {
        const ElementInfo& el = (*infos)[std::size_t(i)];
        if (el.tagName == kTextArea) {
            QString lname = el.name.toLower();
            const short k = isTagIdx(lname);
            if (k > 0 && el.shown) decisions.push_back({i, k});
            continue;
        }
        if (el.tagName != kInput || !FillRules::isTextType(el.type.toUpper())) continue;
        // An unseen box is skipped here; as an input it still ends the
        // look-back of the boxes behind it.
        if (!el.shown) continue;
        QString lname = el.name.toLower();
        if (lname.isEmpty()) continue;
        const short k = isTagIdx(lname);
        if (k > 0) {
            decisions.push_back({i, k});
            continue;
        }
        // The look-back reads at most the four elements in front, nearest
        // first, and never past an input.
        Decision d{i, 0, int(candidates.size()), 0};
        for (int j = i - 1; j >= 0 && j >= i - 4; --j) {
            if ((*infos)[std::size_t(j)].tagName == kInput) break;
            candidates.push_back(j);
            ++d.candidateCount;
        }
        if (d.candidateCount > 0) decisions.push_back(d);
    }

    std::vector<std::optional<QString>> texts;
    std::vector<int> textSlot;
    if (!candidates.empty()) {
        std::vector<int> wanted = candidates;
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        auto read = doc.innerTexts(wanted);
        if (read && read->size() == wanted.size())
            texts = std::move(*read);
        else
            texts.assign(wanted.size(), std::nullopt);
        textSlot.assign(std::size_t(n), -1);
        for (std::size_t s = 0; s < wanted.size(); ++s)
            textSlot[std::size_t(wanted[s])] = int(s);
    }

    std::vector<std::pair<int, QString>> writes;
    for (const Decision& d : decisions) {
        short k = d.field;
        if (k == 0) {
            QString caption;
            for (int c = 0; c < d.candidateCount && caption.isEmpty(); ++c) {
                const int j = candidates[std::size_t(d.firstCandidate + c)];
                caption = trueStr(texts[std::size_t(textSlot[std::size_t(j)])].value_or(QString()));
            }
            k = IncloudwordIdx(caption);
        }
        if (k > 0) {
            writes.emplace_back(d.index, values[std::size_t(k)]);
            decided.emplace_back(d.index, k);
        }
    }
    if (!writes.empty()) doc.setValues(writes);
    return decided;
}

} // namespace pandrel
