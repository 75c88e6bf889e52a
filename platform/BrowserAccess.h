#pragma once

#include "platform/WindowSystem.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pandrel {

// Everything that fails (a closed window, an element that is gone, an index
// outside the collection) answers std::nullopt / false / nullptr, so callers
// can tell a failure from an empty value.

struct ElementInfo {
    QString tagName; // upper case
    QString name;    // empty when absent
    QString type;    // as the page has it, any case
    // Rendered, not hidden by visibility and of non-zero width and height:
    // a box a person can see.
    bool shown = true;
};

// What the second recognizer of the enhanced recognition is told: the
// decisions of the name and caption rules (positions in All of the top-level
// document, with their fields), the learned lists of fields 1 to 22, the
// profile's custom captions and which fields have a value.
struct RecognizeRequest {
    std::vector<std::pair<int, int>> classic;
    std::vector<QString> learned;
    std::vector<std::pair<int, QString>> labels;
    std::vector<int> fields;
};

// The name and caption rules of a whole-form fill, handed to the page to run
// where the elements are: the built-in name lists of fields 1 to 15, the
// learned lists of fields 1 to 22 (looked up first), each field's caption
// words and the 22 values, all indexed from field 1.
struct ClassicRequest {
    std::vector<QString> names;
    std::vector<QString> learned;
    std::vector<std::vector<QString>> captions;
    std::vector<QString> values;
};

// A box the second recognizer decided on. field is a profile field number;
// part is empty, or "given" / "family" for a part of the person's name
// (field 10).
struct BoxField {
    QString box;
    int field = 0;
    QString part;
};

// The focused element as the enhanced single-field fill sees it, inside
// frames and shadow roots too.
struct FocusedBox {
    QString box;
    QString tagName; // upper case
    QString type;
    QString name;
    QString id;
};

class IElement {
public:
    virtual ~IElement() = default;
    virtual std::optional<QString> tagName() = 0;
    virtual std::optional<QString> name() = 0;
    virtual std::optional<QString> type() = 0;
    virtual std::optional<QString> innerText() = 0;
    // As ElementInfo::shown.
    virtual std::optional<bool> shown() = 0;
    virtual bool setValue(const QString& value) = 0;
};

class IDocument {
public:
    virtual ~IDocument() = default;
    // "HTMLDocument" for an HTML page, another name for anything else.
    virtual std::optional<QString> typeName() = 0;
    virtual std::optional<int> allLength() = 0;
    virtual std::unique_ptr<IElement> allItem(int index) = 0;
    virtual std::unique_ptr<IElement> activeElement() = 0;
    virtual bool write(const QString& html) = 0;

    // Batch calls, one round trip each; indexes are positions in All.
    virtual std::optional<std::vector<ElementInfo>> allInfo() = 0;
    // The text of each listed element; nullopt entries for elements that are gone.
    virtual std::optional<std::vector<std::optional<QString>>>
    innerTexts(const std::vector<int>& indexes) = 0;
    virtual bool setValues(const std::vector<std::pair<int, QString>>& values) = 0;

    // In one round trip: clearFilled, then the name and caption rules run in
    // the page and the values written into the boxes they decide on that a
    // person can see; those boxes (positions in All, fields). nullopt when
    // the browser cannot, and the caller reads and writes the page itself.
    virtual std::optional<std::vector<std::pair<int, int>>> fillClassic(const ClassicRequest&)
    {
        return std::nullopt;
    }

    // The enhanced recognition; a browser that does not offer it answers
    // nullopt / false, and the classic rules are all there is.
    virtual std::optional<std::vector<BoxField>> recognize(const RecognizeRequest&)
    {
        return std::nullopt;
    }
    // Writes each value into its box as named by recognize or focusedBox.
    virtual bool setBoxValues(const std::vector<std::pair<QString, QString>>&) { return false; }
    // nullopt when no element has the focus or the call fails.
    virtual std::optional<FocusedBox> focusedBox() { return std::nullopt; }
    // Empties the boxes that still hold what an earlier write put there (the
    // person changed none of them); false when the browser cannot.
    virtual bool clearFilled() { return false; }
};

class IBrowser {
public:
    virtual ~IBrowser() = default;
    virtual std::unique_ptr<IDocument> document() = 0;
    virtual std::optional<WindowId> hwnd() = 0;
    virtual bool setToolBar(bool on) = 0;
    virtual bool setMenuBar(bool on) = 0;
    virtual bool setVisible(bool on) = 0;
    // Starts loading and returns at once.
    virtual bool navigate(const QString& address) = 0;
};

// A browser window a request named: the bus name of the server that shows it
// (the bundled browser's or a bridge's) and the window there, as that server
// numbers its windows.
struct BrowserTarget {
    QString service;
    std::uint32_t window = 0;
};

// The shell window list and browser creation.
class IBrowserAccess {
public:
    virtual ~IBrowserAccess() = default;
    virtual std::optional<int> shellWindowCount() = 0;
    virtual std::unique_ptr<IBrowser> shellWindowItem(int index) = 0;
    // A new, invisible browser window; starts the browser when none runs.
    virtual std::unique_ptr<IBrowser> createBrowser() = 0;
    // The processes of the browsers that serve their windows through a
    // connected bridge: their top-level windows are browser windows too.
    virtual std::vector<std::int64_t> bridgedBrowserProcesses() { return {}; }

    // The window a request named. While one is set, the fills and the site
    // command act on it instead of the frontmost browser window, with no
    // window walk: where a program cannot see the others' windows (Wayland),
    // the browser says which one it is.
    virtual std::optional<BrowserTarget> target() const { return std::nullopt; }
    virtual void setTarget(std::optional<BrowserTarget> target) { (void)target; }
    // That window as a browser object; null when no server of this user
    // shows it.
    virtual std::unique_ptr<IBrowser> browserFor(const BrowserTarget& target)
    {
        (void)target;
        return nullptr;
    }
};

// Names a target for as long as it lives, then puts back the one before, so
// a request that runs inside another (a modal tip's event loop) keeps each
// its own.
class ScopedBrowserTarget final {
public:
    ScopedBrowserTarget(IBrowserAccess* browsers, std::optional<BrowserTarget> target)
        : m_browsers(browsers), m_previous(browsers ? browsers->target() : std::nullopt)
    {
        if (m_browsers) m_browsers->setTarget(std::move(target));
    }
    ~ScopedBrowserTarget()
    {
        if (m_browsers) m_browsers->setTarget(std::move(m_previous));
    }
    ScopedBrowserTarget(const ScopedBrowserTarget&) = delete;
    ScopedBrowserTarget& operator=(const ScopedBrowserTarget&) = delete;

private:
    IBrowserAccess* m_browsers;
    std::optional<BrowserTarget> m_previous;
};

} // namespace pandrel
