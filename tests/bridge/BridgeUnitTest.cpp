// The bridge's own logic: the native messaging framing and its pieces, the
// interface's types as JSON, the window matching and the registered triggers.
#include "bridge/BridgeJson.h"
#include "bridge/NativeMessaging.h"
#include "bridge/TriggerRunner.h"
#include "bridge/WindowMatcher.h"
#include "browserintegration/BrowserKeys.h"
#include "common/StoreLayout.h"
#include "fakes/FakeComponentRuntime.h"
#include "fakes/FakeSettingsStore.h"
#include "platform/ClassIds.h"
#include "platform/Registry.h"
#include "platform/sqlite/SqliteRegistry.h"

#include <QDBusArgument>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

// Reads the four bytes before the JSON as a number in the machine's own byte order, as native
// messaging defines it. Copying avoids reading from an address that may not be aligned. The frame
// must have at least four bytes, since nothing checks it here.
quint32 lengthOf(const QByteArray& frame)
{
    quint32 n = 0;
    std::memcpy(&n, frame.constData(), sizeof n);
    return n;
}

// --- framing ---------------------------------------------------------------

TEST(NativeMessagingTest, FramesReadBackWhateverWayTheBytesArrive)
{
    // The Chinese text makes bytes and characters differ: its two characters take six bytes. A
    // length counted in characters would be too small and the reader would lose its place.
    const QJsonObject a{{QStringLiteral("id"), 1},
                        {QStringLiteral("call"), QStringLiteral("填表")}};
    const QJsonObject b{{QStringLiteral("ask"), QStringLiteral("menus")}};
    const QByteArray bytes = NativeMessaging::frame(a) + NativeMessaging::frame(b);
    // The first four bytes of the joined data belong to the first message, so the length must be
    // that of its JSON alone, without the header and without the second frame.
    EXPECT_EQ(lengthOf(bytes), quint32(QJsonDocument(a).toJson(QJsonDocument::Compact).size()));

    // Steps of 1 and 3 cut the four-byte length itself, 7 cuts at changing places in header and
    // body, and the last step delivers both frames at once.
    for (int step : {1, 3, 7, int(bytes.size())}) {
        FrameReader reader;
        QList<QJsonObject> got;
        for (qsizetype at = 0; at < bytes.size(); at += step) {
            reader.append(bytes.mid(at, step));
            // One append can complete more than one message: with the full size as the step, both
            // come out of this loop after a single append. Taking one message for each append
            // would lose the second.
            while (auto m = reader.next())
                got.append(*m);
        }
        // Fatal, because the lines below read both elements.
        ASSERT_EQ(got.size(), 2) << "step " << step;
        EXPECT_EQ(got.at(0), a);
        EXPECT_EQ(got.at(1), b);
        // A frame that is only half there must not count as broken, although next() has nothing to
        // give in either case.
        EXPECT_FALSE(reader.broken());
    }
}

TEST(NativeMessagingTest, ABrokenStreamStops)
{
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // Four bytes of 0xff give a length of 4294967295. The reader must refuse it from the header
    // alone, as no body follows that it could wait for.
    QByteArray huge(4, '\xff');
    // An empty object is the two characters {}, right behind the four-byte length. Putting [] in
    // their place keeps the size, so the header still agrees and only the kind of JSON is at
    // fault.
    QByteArray notJson = NativeMessaging::frame({});
    notJson.replace(4, 2, "[]"); // a JSON array, not an object
    for (const Case& c : {Case{"oversized", huge}, Case{"not an object", notJson}}) {
        FrameReader reader;
        reader.append(c.bytes);
        EXPECT_FALSE(reader.next()) << c.what;
        // next() gives nothing both for a broken stream and for one that needs more bytes, so this
        // is what tells a caller to stop waiting.
        EXPECT_TRUE(reader.broken()) << c.what;
    }
}

TEST(NativeMessagingTest, LargeMessagesGoInPiecesUnderTheBrowsersLimit)
{
    // Values that grow when escaped, characters outside the basic plane
    // that a cut could split, and Chinese text of three bytes each.
    QStringList values;
    // The first kind shows how far text can grow: its four characters become 12 in JSON, two each
    // for the quote, the backslash and the line break and six for the control character. Placed in
    // a chunk, that text is escaped once more.
    for (int i = 0; i < 40000; ++i)
        values.append(i % 3 == 0   ? QStringLiteral("\"\\\n\x01")
                      : i % 3 == 1 ? QStringLiteral("😀张三")
                                   : QStringLiteral("地址%1").arg(i));
    const QJsonObject message{{QStringLiteral("id"), 7},
                              {QStringLiteral("call"), QStringLiteral("SetValues")},
                              {QStringLiteral("args"), QJsonArray::fromStringList(values)}};
    // The small odd size makes many cuts that fall at ever different places in the values, also
    // between the halves of a surrogate pair. The other is the size used in earnest, where the
    // limit on the frame matters.
    for (qsizetype piece : {qsizetype(1001), NativeMessaging::kPieceChars}) {
        const QList<QByteArray> frames = NativeMessaging::frames(message, 7, piece);
        // With a single frame the checks below would not test any joining.
        ASSERT_GT(frames.size(), 1);
        QString text;
        for (qsizetype i = 0; i < frames.size(); ++i) {
            // Measured on the finished frame, after escaping, because the browser counts those
            // bytes and not the characters of the piece.
            EXPECT_LE(lengthOf(frames.at(i)), 1024u * 1024u);
            // The first four bytes are the length and not part of the JSON.
            const QJsonObject o = QJsonDocument::fromJson(frames.at(i).mid(4)).object();
            EXPECT_EQ(o.value(QStringLiteral("id")).toInt(), 7);
            // True on each frame but the last: of three frames the values are true, true, false.
            // The receiver has no other sign that the message is complete.
            EXPECT_EQ(o.value(QStringLiteral("more")).toBool(), i + 1 < frames.size());
            text += o.value(QStringLiteral("chunk")).toString();
        }
        // A surrogate pair torn apart would not survive the way through UTF-8, and the joined
        // message would then differ from the one sent.
        EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object(), message) << piece;
    }
    // A small message goes whole.
    EXPECT_EQ(NativeMessaging::frames(QJsonObject{{QStringLiteral("id"), 1}}, 1).size(), 1);
}

TEST(NativeMessagingTest, TheWorstCaseIsStillUnderTheLimit)
{
    // Every character a control character: six bytes each when escaped.
    const QString text(NativeMessaging::kPieceChars * 3, QChar(0x01));
    const QList<QByteArray> frames = NativeMessaging::frames({{QStringLiteral("v"), text}}, 1);
    for (const QByteArray& f : frames)
        EXPECT_LE(lengthOf(f), 1024u * 1024u);
}

// --- interface types as JSON ------------------------------------------------

TEST(BridgeJsonTest, AnAnswerConvertsOnlyWhenItFitsTheType)
{
    // Conversion gives an optional, and this table asks only whether it holds something. The short
    // names below follow the D-Bus type letters, as do the labels of the rows: u, i, s and b for
    // single values, as, ai and ab for lists of them.
    const auto as = [](auto v) { return v.has_value(); };
    const QJsonArray strings{QStringLiteral("a"), QStringLiteral("b")};
    const QJsonArray ints{1, 2};
    const QJsonArray bools{true, false};
    const auto u = [&](const QJsonValue& v) { return as(BridgeJson::to<uint>(v)); };
    const auto i = [&](const QJsonValue& v) { return as(BridgeJson::to<int>(v)); };
    const auto s = [&](const QJsonValue& v) { return as(BridgeJson::to<QString>(v)); };
    const auto b = [&](const QJsonValue& v) { return as(BridgeJson::to<bool>(v)); };
    const auto sl = [&](const QJsonValue& v) { return as(BridgeJson::to<QStringList>(v)); };
    const auto il = [&](const QJsonValue& v) { return as(BridgeJson::to<QList<int>>(v)); };
    const auto bl = [&](const QJsonValue& v) { return as(BridgeJson::to<QList<bool>>(v)); };
    struct Row {
        const char* what;
        QJsonValue json;
        // Hides the type converted to, so that rows for seven different types can share one table.
        std::function<bool(const QJsonValue&)> convert;
        bool fits;
    };
    // The limits are tried on both sides: 4294967295 fits an unsigned number and 4294967296 does
    // not. Nothing is bent to fit: 1.5 is not cut, -0.5 is not rounded to 0, "3" is not a number,
    // 1 is not true and null is not an empty text. One unfit element makes its whole list unfit,
    // while an empty list fits.
    for (const Row& r : std::initializer_list<Row>{
             {"u 3", 3, u, true},
             {"u 0", 0, u, true},
             {"u max", 4294967295.0, u, true},
             {"u negative", -1, u, false},
             {"u too large", 4294967296.0, u, false},
             {"u fraction", 1.5, u, false},
             {"u string", QStringLiteral("3"), u, false},
             {"i negative", -3, i, true},
             {"i string", QStringLiteral("3"), i, false},
             {"i too large", 2147483648.0, i, false},
             {"i fraction", -0.5, i, false},
             {"s text", QStringLiteral("x"), s, true},
             {"s number", 1, s, false},
             {"s null", QJsonValue(), s, false},
             {"b true", true, b, true},
             {"b number", 1, b, false},
             {"as strings", strings, sl, true},
             {"as empty", QJsonArray(), sl, true},
             {"as numbers", ints, sl, false},
             {"as one null", QJsonArray{QStringLiteral("a"), QJsonValue()}, sl, false},
             {"ai numbers", ints, il, true},
             {"ai strings", strings, il, false},
             {"ai not an array", 1, il, false},
             {"ab booleans", bools, bl, true},
             {"ab numbers", ints, bl, false},
         })
        EXPECT_EQ(r.convert(r.json), r.fits) << r.what;
}

TEST(BridgeJsonTest, ValuesSurviveTheWayThereAndBack)
{
    // The optional is compared with the plain value. An empty optional equals no value, so a
    // conversion that fails is caught here too.
    EXPECT_EQ(BridgeJson::to<uint>(BridgeJson::from(4294967295u)), 4294967295u);
    EXPECT_EQ(BridgeJson::to<int>(BridgeJson::from(-7)), -7);
    EXPECT_EQ(BridgeJson::to<bool>(BridgeJson::from(true)), true);
    EXPECT_EQ(BridgeJson::to<QString>(BridgeJson::from(QStringLiteral("张三😀"))),
              QStringLiteral("张三😀"));
    // The null QString has to go out as an empty text. As a JSON null it would be refused on the
    // way back, and the whole list with it.
    const QStringList texts{QStringLiteral("a"), QString(), QStringLiteral("地址")};
    EXPECT_EQ(BridgeJson::to<QStringList>(BridgeJson::from(texts)), texts);
    const QList<int> indexes{0, -1, 100000};
    EXPECT_EQ(BridgeJson::to<QList<int>>(BridgeJson::from(indexes)), indexes);
    // Each argument becomes one element, and the list stays a nested array. That is the form the
    // extension expects, with the position telling the arguments apart.
    EXPECT_EQ(BridgeJson::args(1u, QStringLiteral("doc"), indexes),
              (QJsonArray{1, QStringLiteral("doc"), QJsonArray{0, -1, 100000}}));
}

// --- window matching -------------------------------------------------------

TEST(WindowMatcherTest, MatchesBrowserWindowsToTheScreen)
{
    using B = WindowMatcher::BrowserWindow;
    using S = WindowMatcher::ScreenWindow;
    // A browser window is given as id, title and rank, a screen window as handle and title. The
    // order of the screen windows matters, because ranks are matched against it.
    struct Case {
        const char* what;
        std::vector<B> browser;
        std::vector<S> screen;
        // Goes from the browser's id to the handle on the screen. A window without a partner is
        // absent rather than paired with 0.
        QHash<uint, WindowId> expected;
    };
    // Titles are settled first and ranks share out what is left. With two windows titled "Form",
    // id 2 has rank 0 and takes the first on the screen, 10, and id 1 takes 20. In the untitled
    // case "Beta" takes 10 by its title although its rank is 1, and the window without a title
    // gets the remaining 30. In the last case "A" gets nothing, since the one window there belongs
    // to "B".
    const std::vector<Case> cases{
        {"titles decide",
         {{1, QStringLiteral("Alpha"), 1}, {2, QStringLiteral("Beta"), 0}},
         {{10, QStringLiteral("Alpha - Chromium")}, {20, QStringLiteral("Beta - Chromium")}},
         {{1, 10}, {2, 20}}},
        {"same titles go by focus order",
         {{1, QStringLiteral("Form"), 1}, {2, QStringLiteral("Form"), 0}},
         {{10, QStringLiteral("Form — Mozilla Firefox")},
          {20, QStringLiteral("Form — Mozilla Firefox")}},
         {{2, 10}, {1, 20}}},
        {"a title is not a longer title's start",
         {{1, QStringLiteral("Form"), 0}, {2, QStringLiteral("Form 2"), 1}},
         {{20, QStringLiteral("Form 2 - Chromium")}, {10, QStringLiteral("Form - Chromium")}},
         {{1, 10}, {2, 20}}},
        {"no title: order",
         {{1, QString(), 0}, {2, QStringLiteral("Beta"), 1}},
         {{10, QStringLiteral("Beta - Chromium")}, {30, QStringLiteral("Chromium")}},
         {{2, 10}, {1, 30}}},
        {"more browser windows than on the screen",
         {{1, QStringLiteral("A"), 0}, {2, QStringLiteral("B"), 1}},
         {{10, QStringLiteral("B - Chromium")}},
         {{2, 10}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowMatcher::match(c.browser, c.screen), c.expected) << c.what;
}

// --- triggers --------------------------------------------------------------

class TriggerRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A directory below the temporary one plays the install directory, so the two databases
        // lie outside it.
        m_app = m_dir.filePath(QStringLiteral("app"));
        QDir().mkpath(m_app);
        m_registry = std::make_unique<SqliteRegistry>(m_dir.filePath(QStringLiteral("user.db")),
                                                      m_dir.filePath(QStringLiteral("machine.db")));
        // Each component gets a factory that notes its own name when it is asked for. The tests
        // can thus see what a page really created, apart from what the runner reports.
        for (const char* progId : {progid::KEY1pop, progid::popit, progid::KEY2pop}) {
            const QString p = QString::fromLatin1(progId);
            // The name is captured by value, because the factory is called long after this round
            // of the loop is over.
            m_runtime.add(p, QStringLiteral("{00000000-0000-0000-0000-000000000001}"), [this, p] {
                m_created.append(p);
                return ComPtr<>(new test::RecordingComponent(m_services, nullptr));
            });
        }
    }

    // Writes a page whose script creates the one component named, and gives its path for
    // registering. The file is closed when the function returns, so the runner finds the full
    // text. Writing the page does not register it; that is left to entry() and button().
    QString page(const QString& name, const QString& progId)
    {
        const QString path = m_app + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(
            QStringLiteral("<html><body><script>\nvar o = new ActiveXObject(\"%1\");\no = null;\n"
                           "</script></body></html>")
                .arg(progId)
                .toUtf8());
        return path;
    }

    // Puts a menu entry under the user's root, with its text as part of the key. Two entries with
    // the same text would therefore be one.
    void entry(const QString& text, const QString& script, std::optional<quint32> contexts)
    {
        const QString key = BrowserKeys::menuExtEntry(text);
        m_registry->createKey(RegRoot::Users, key);
        RegValue v;
        v.type = RegType::String;
        v.text = script;
        m_registry->setValue(RegRoot::Users, key, QString(), v);
        // Without contexts the value is not written at all, since the runner must tell an absent
        // value from a number.
        if (contexts) {
            RegValue c;
            c.type = RegType::Dword;
            c.dword = *contexts;
            m_registry->setValue(RegRoot::Users, key, BrowserKeys::contexts(), c);
        }
    }

    // Buttons go under the machine's root, unlike menu entries, and their key is the identifier
    // and not the text.
    void button(const QString& id, const QString& text, const QString& script)
    {
        const QString key = BrowserKeys::extension(id);
        m_registry->createKey(RegRoot::LocalMachine, key);
        for (const auto& [name, value] :
             {std::pair{BrowserKeys::clsid(), QString::fromLatin1(clsid::ScriptButton)},
              std::pair{BrowserKeys::buttonText(), text},
              std::pair{BrowserKeys::script(), script}}) {
            RegValue v;
            v.text = value;
            m_registry->setValue(RegRoot::LocalMachine, key, name, v);
        }
    }

    // Declared first and so removed last: the registry closes its databases before the directory
    // that holds them is deleted.
    QTemporaryDir m_dir;
    QString m_app;
    std::unique_ptr<SqliteRegistry> m_registry;
    test::FakeComponentRuntime m_runtime;
    Services m_services;
    // Filled by the factories in the order of creation. It is not emptied between two runs within
    // a test.
    QStringList m_created;
};

TEST_F(TriggerRunnerTest, ARegisteredEntryCreatesWhatItsPageAsksFor)
{
    // The two entries differ in the component, and in that one has contexts and the other none, so
    // a mix-up of the two shows.
    entry(BrowserKeys::fillEntry(),
          page(QStringLiteral("fillit.htt"), QString::fromLatin1(progid::KEY1pop)), 243);
    entry(BrowserKeys::singleEntry(),
          page(QStringLiteral("fillsingle.htt"), QString::fromLatin1(progid::popit)), std::nullopt);
    // No settings store is given. The entries have to work without one; it matters for the
    // buttons.
    TriggerRunner runner(m_registry.get(), &m_runtime, nullptr, m_app);

    const QJsonArray entries = runner.menus().value(QStringLiteral("entries")).toArray();
    ASSERT_EQ(entries.size(), 2);
    // Looked up by text, so the checks do not depend on the order in which the registry lists the
    // entries.
    QHash<QString, QJsonObject> byText;
    for (const QJsonValue& e : entries)
        byText.insert(e.toObject().value(QStringLiteral("text")).toString(), e.toObject());
    EXPECT_EQ(byText.value(BrowserKeys::fillEntry()).value(QStringLiteral("contexts")).toInt(),
              243);
    // An entry registered without contexts must be passed on without them. A 0 in their place
    // would be a statement of its own.
    EXPECT_FALSE(byText.value(BrowserKeys::singleEntry()).contains(QStringLiteral("contexts")));
    // Which of the resident program's menus each one's page pops: the
    // extension shows that menu in the entry's place.
    EXPECT_EQ(byText.value(BrowserKeys::fillEntry()).value(QStringLiteral("menu")).toString(),
              QStringLiteral("profile"));
    EXPECT_EQ(byText.value(BrowserKeys::singleEntry()).value(QStringLiteral("menu")).toString(),
              QStringLiteral("field"));

    // What comes back is the list of components the page's script created, here just one.
    EXPECT_EQ(runner.runEntry(BrowserKeys::singleEntry()),
              QStringList{QString::fromLatin1(progid::popit)});
    // The factories confirm it, and show that asking for the menus and running one entry did not
    // create the other entry's component.
    EXPECT_EQ(m_created, QStringList{QString::fromLatin1(progid::popit)});
    EXPECT_TRUE(runner.runEntry(QStringLiteral("[Pandrel]不存在")).isEmpty());
}

TEST_F(TriggerRunnerTest, APageOutsideTheInstallDirectoryNeverRuns)
{
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("evil.htt"));
    // The page is first written inside the install directory and then copied. The copy is a
    // well-formed page that would run from the right place, so its location is the one reason to
    // refuse it.
    QFile::copy(page(QStringLiteral("x.htt"), QString::fromLatin1(progid::KEY2pop)), outside);
    entry(QStringLiteral("outside"), outside, std::nullopt);
    // Through a link in the install directory, too.
    const QString link = m_app + QStringLiteral("/link.htt");
    // The link's own path lies in the install directory and its target does not. Comparing the
    // path as written would let it through, so the runner must look at where the link leads.
    QFile::link(outside, link);
    entry(QStringLiteral("link"), link, std::nullopt);
    // An unregistered page of the install directory.
    page(QStringLiteral("unregistered.htt"), QString::fromLatin1(progid::KEY2pop));

    TriggerRunner runner(m_registry.get(), &m_runtime, nullptr, m_app);
    EXPECT_TRUE(runner.runEntry(QStringLiteral("outside")).isEmpty());
    EXPECT_TRUE(runner.runEntry(QStringLiteral("link")).isEmpty());
    // An empty result could still hide a component created along the way; the factories show that
    // there was none.
    EXPECT_TRUE(m_created.isEmpty());
    // Nor does the extension show a menu in its place.
    for (const QJsonValue& e : runner.menus().value(QStringLiteral("entries")).toArray())
        EXPECT_FALSE(e.toObject().contains(QStringLiteral("menu")));
}

TEST_F(TriggerRunnerTest, ButtonsComeInTheOrderRegistrationMadeThem)
{
    // Identifiers are random: here the options button's sorts first.
    const QString fill = QStringLiteral("{F0000000-0000-0000-0000-000000000000}");
    // This button also gets registered first, below. Neither sorting by identifier nor the order
    // of writing gives the expected result, so it has to come from the store.
    const QString options = QStringLiteral("{A0000000-0000-0000-0000-000000000000}");
    button(options, QStringLiteral("选项"),
           page(QStringLiteral("key2.htt"), QString::fromLatin1(progid::KEY2pop)));
    button(fill, QStringLiteral("填表"),
           page(QStringLiteral("key1.htt"), QString::fromLatin1(progid::KEY1pop)));
    test::FakeSettingsStore store;
    // Ties each identifier to its place: the fill button is the first key's and the options button
    // the second's. The registry alone does not say which is which.
    StoreLayout::setButtonIdentifier(store, StoreLayout::key1(), fill);
    StoreLayout::setButtonIdentifier(store, StoreLayout::key2(), options);
    TriggerRunner runner(m_registry.get(), &m_runtime, &store, m_app);

    // Two lists read in step, so the same index in both belongs to one button.
    QStringList texts, menus;
    for (const QJsonValue& b : runner.menus().value(QStringLiteral("buttons")).toArray()) {
        texts.append(b.toObject().value(QStringLiteral("text")).toString());
        menus.append(b.toObject().value(QStringLiteral("menu")).toString());
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("填表"), QStringLiteral("选项")}));
    // The menu's name is derived from the component the button's page creates: KEY1pop gives
    // "profile" and KEY2pop "options".
    EXPECT_EQ(menus, (QStringList{QStringLiteral("profile"), QStringLiteral("options")}));

    // The shortcut does what the fill button does.
    EXPECT_EQ(runner.runFill(), QStringList{QString::fromLatin1(progid::KEY1pop)});
    // A button is run by its identifier, whereas a menu entry is run by its text.
    EXPECT_EQ(runner.runButton(options), QStringList{QString::fromLatin1(progid::KEY2pop)});
}

} // namespace
} // namespace pandrel
