/*
 * Keeps browser windows and their pages in memory, so code written against the browser interfaces
 * can run with no browser present. FakeBrowserAccess gives out browsers, a browser gives its
 * document, and a document gives elements; these are thin handles made afresh on request. What
 * they read and change lives in FakeBrowserState and FakePage, held by shared pointers, so a test
 * can keep its own pointer, set failures before a call and look at the outcome after the handles
 * are gone.
 */
#pragma once

#include "platform/BrowserAccess.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pandrel::test {

// One element of a fake page; the flags make single reads fail as a closed
// or odd element would.
struct FakeNode {
    explicit FakeNode(QString tag_ = {}, QString name_ = {}, QString type_ = {}, QString text_ = {})
        : tag(std::move(tag_)), name(std::move(name_)), type(std::move(type_)),
          text(std::move(text_))
    {
    }
    QString tag; // upper case, as the browser reports it
    QString name;
    QString type;
    QString text;
    QString value;
    bool shown = true; // a box a person can see
    // Set by a successful write, so a test can tell an empty string written from nothing written.
    bool written = false;
    // Read by FakeElement::tagName() alone; allInfo() reports the tag whatever this says.
    bool tagFails = false;
    // Honoured by the single read and by innerTexts(), where it blanks this node's entry and no
    // other.
    bool innerTextFails = false;
    bool writeFails = false;
};

// A page: the document's element collection in document order.
struct FakePage {
    QString typeName = QStringLiteral("HTMLDocument");
    std::vector<FakeNode> nodes;
    // An index into nodes; -1, or any other index out of range, means no element is active.
    int activeIndex = -1;
    // Fails allLength() and allInfo(); access by a known index goes on working.
    bool lengthFails = false;
    QString written; // text given to write()
    // Round trips counted by kind, so tests can see which path a caller took.
    int singleCalls = 0;
    // Rises by one per call, however many elements the call covers: the texts of 50 nodes cost 1
    // here, but 50 allItem() and 50 innerText() calls add 100 to singleCalls.
    int batchCalls = 0;

    // Returns the new node's index, 0 for the first, which is also its place in allInfo(). Keep
    // the index rather than a reference into nodes, since a later add may move the storage.
    int add(FakeNode node)
    {
        nodes.push_back(std::move(node));
        return int(nodes.size()) - 1;
    }
    int input(const QString& name, const QString& type = QStringLiteral("text"))
    {
        return add(FakeNode(QStringLiteral("INPUT"), name, type));
    }
    int textArea(const QString& name) { return add(FakeNode(QStringLiteral("TEXTAREA"), name)); }
    int cell(const QString& text) { return add(FakeNode(QStringLiteral("TD"), {}, {}, text)); }
};

// Holds the page and an index, not a pointer to the node, so it survives nodes being added, and it
// keeps the page alive by itself.
class FakeElement final : public IElement {
public:
    FakeElement(std::shared_ptr<FakePage> page, int index) : m_page(std::move(page)), m_index(index)
    {
    }
    std::optional<QString> tagName() override
    {
        // Counted before the failure check: a failed read is a round trip too.
        ++m_page->singleCalls;
        if (node().tagFails) return std::nullopt;
        return node().tag;
    }
    std::optional<QString> name() override
    {
        ++m_page->singleCalls;
        return node().name;
    }
    std::optional<QString> type() override
    {
        ++m_page->singleCalls;
        return node().type;
    }
    std::optional<QString> innerText() override
    {
        ++m_page->singleCalls;
        if (node().innerTextFails) return std::nullopt;
        return node().text;
    }
    std::optional<bool> shown() override
    {
        ++m_page->singleCalls;
        return node().shown;
    }
    bool setValue(const QString& value) override
    {
        ++m_page->singleCalls;
        // A refused write leaves value and written as they were.
        if (node().writeFails) return false;
        node().value = value;
        node().written = true;
        return true;
    }

private:
    // Does no range check. FakeDocument checks the index before it makes an element, so this holds
    // as long as a test does not shrink nodes afterwards.
    FakeNode& node() { return m_page->nodes[std::size_t(m_index)]; }
    std::shared_ptr<FakePage> m_page;
    int m_index;
};

class FakeDocument final : public IDocument {
public:
    explicit FakeDocument(std::shared_ptr<FakePage> page) : m_page(std::move(page)) {}
    std::optional<QString> typeName() override { return m_page->typeName; }
    std::optional<int> allLength() override
    {
        ++m_page->singleCalls;
        if (m_page->lengthFails) return std::nullopt;
        return int(m_page->nodes.size());
    }
    std::unique_ptr<IElement> allItem(int index) override
    {
        ++m_page->singleCalls;
        // With three nodes, 2 gives an element while 3 and -1 give nullptr; both outcomes have
        // been counted.
        if (index < 0 || index >= int(m_page->nodes.size())) return nullptr;
        return std::make_unique<FakeElement>(m_page, index);
    }
    std::unique_ptr<IElement> activeElement() override
    {
        if (m_page->activeIndex < 0 || m_page->activeIndex >= int(m_page->nodes.size()))
            return nullptr;
        return std::make_unique<FakeElement>(m_page, m_page->activeIndex);
    }
    bool write(const QString& html) override
    {
        m_page->written = html;
        return true;
    }
    std::optional<std::vector<ElementInfo>> allInfo() override
    {
        ++m_page->batchCalls;
        if (m_page->lengthFails) return std::nullopt;
        std::vector<ElementInfo> infos;
        infos.reserve(m_page->nodes.size());
        // One record per node in page order, so a position in the result is the index that
        // innerTexts() and setValues() take.
        for (const FakeNode& n : m_page->nodes)
            infos.push_back({n.tag, n.name, n.type, n.shown});
        return infos;
    }
    std::optional<std::vector<std::optional<QString>>>
    innerTexts(const std::vector<int>& indexes) override
    {
        ++m_page->batchCalls;
        std::vector<std::optional<QString>> texts;
        // The answer stays in step with the request: a bad index or failing node takes its place
        // as nullopt. On a page of two nodes, {0, 9} gives the first node's text, then nullopt.
        for (int i : indexes) {
            if (i < 0 || i >= int(m_page->nodes.size()) ||
                m_page->nodes[std::size_t(i)].innerTextFails)
                texts.push_back(std::nullopt);
            else
                texts.push_back(m_page->nodes[std::size_t(i)].text);
        }
        return texts;
    }
    bool setValues(const std::vector<std::pair<int, QString>>& values) override
    {
        ++m_page->batchCalls;
        // One failure does not stop the rest, so false means that at least one value was not
        // written while others may have been. An empty list gives true, and for a repeated index
        // the last value stays.
        bool all = true;
        for (const auto& [i, v] : values) {
            if (i < 0 || i >= int(m_page->nodes.size()) ||
                m_page->nodes[std::size_t(i)].writeFails) {
                all = false;
                continue;
            }
            m_page->nodes[std::size_t(i)].value = v;
            m_page->nodes[std::size_t(i)].written = true;
        }
        return all;
    }

private:
    std::shared_ptr<FakePage> m_page;
};

// One browser window: its top-level window id and its page.
struct FakeBrowserState {
    // Stays empty for a window made by addNamedWindow() unless the test fills it in.
    std::optional<WindowId> hwnd;
    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
    bool documentFails = false;
    bool visible = false;
    bool toolBar = false;
    bool menuBar = false;
    QString navigatedTo;
};

class FakeBrowser final : public IBrowser {
public:
    explicit FakeBrowser(std::shared_ptr<FakeBrowserState> state) : m_state(std::move(state)) {}
    std::unique_ptr<IDocument> document() override
    {
        if (m_state->documentFails) return nullptr;
        return std::make_unique<FakeDocument>(m_state->page);
    }
    std::optional<WindowId> hwnd() override { return m_state->hwnd; }
    bool setToolBar(bool on) override
    {
        m_state->toolBar = on;
        return true;
    }
    bool setMenuBar(bool on) override
    {
        m_state->menuBar = on;
        return true;
    }
    bool setVisible(bool on) override
    {
        m_state->visible = on;
        return true;
    }
    bool navigate(const QString& address) override
    {
        m_state->navigatedTo = address;
        return true;
    }
    const std::shared_ptr<FakeBrowserState>& state() const { return m_state; }

private:
    std::shared_ptr<FakeBrowserState> m_state;
};

// The shell window list and browser creation, in memory.
class FakeBrowserAccess final : public IBrowserAccess {
public:
    // Returns the very state the list holds, so changes the test makes later show through browsers
    // already given out.
    std::shared_ptr<FakeBrowserState> addShellWindow(WindowId hwnd)
    {
        auto s = std::make_shared<FakeBrowserState>();
        s->hwnd = hwnd;
        shellWindows.push_back(s);
        return s;
    }
    std::optional<int> shellWindowCount() override
    {
        // Counts requests for the length, failed ones included; shellWindowItem() does not add to
        // it.
        ++shellListReads;
        if (countFails) return std::nullopt;
        return int(shellWindows.size());
    }
    std::unique_ptr<IBrowser> shellWindowItem(int index) override
    {
        if (index < 0 || index >= int(shellWindows.size())) return nullptr;
        return std::make_unique<FakeBrowser>(shellWindows[std::size_t(index)]);
    }
    std::vector<std::int64_t> bridgedBrowserProcesses() override { return bridged; }
    std::unique_ptr<IBrowser> createBrowser() override
    {
        auto s = std::make_shared<FakeBrowserState>();
        // The size is taken before the push, so the first browser gets 0x7000 and the second
        // 0x7001. It goes into created, not into shellWindows.
        s->hwnd = WindowId(0x7000 + created.size());
        created.push_back(s);
        return std::make_unique<FakeBrowser>(s);
    }

    // A window a request can name: served under that bus name, and in no
    // shell window list (as a window on a screen nobody can walk).
    std::shared_ptr<FakeBrowserState> addNamedWindow(const QString& service, std::uint32_t window)
    {
        auto s = std::make_shared<FakeBrowserState>();
        // Adding the same service and window again replaces the earlier state.
        named[{service, window}] = s;
        return s;
    }
    std::optional<BrowserTarget> target() const override { return m_target; }
    void setTarget(std::optional<BrowserTarget> target) override { m_target = std::move(target); }
    std::unique_ptr<IBrowser> browserFor(const BrowserTarget& target) override
    {
        // Looks up the target passed in, not the one kept by setTarget(); service and window must
        // both match.
        const auto it = named.find({target.service, target.window});
        if (it == named.end()) return nullptr;
        return std::make_unique<FakeBrowser>(it->second);
    }

    std::vector<std::shared_ptr<FakeBrowserState>> shellWindows;
    std::vector<std::shared_ptr<FakeBrowserState>> created;
    std::map<std::pair<QString, std::uint32_t>, std::shared_ptr<FakeBrowserState>> named;
    // The processes of the browsers whose bridge is connected.
    std::vector<std::int64_t> bridged;
    int shellListReads = 0;
    bool countFails = false;

private:
    std::optional<BrowserTarget> m_target;
};

} // namespace pandrel::test
