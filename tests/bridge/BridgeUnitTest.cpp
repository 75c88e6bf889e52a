// The bridge's own logic: the native messaging framing and its pieces, the
// interface definition and its conversions, the window matching, the
// registered triggers, and the host manifests against the extension.
#include "bridge/HostManifests.h"
#include "bridge/InterfaceDefinition.h"
#include "bridge/NativeMessaging.h"
#include "bridge/TriggerRunner.h"
#include "bridge/WindowMatcher.h"
#include "browser/BrowserExtensions.h"
#include "fakes/FakeComponentRuntime.h"
#include "fakes/FakeSettingsStore.h"
#include "platform/ClassIds.h"
#include "platform/Registry.h"
#include "platform/sqlite/SqliteRegistry.h"

#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

quint32 lengthOf(const QByteArray& frame)
{
    quint32 n = 0;
    std::memcpy(&n, frame.constData(), sizeof n);
    return n;
}

// --- framing ---------------------------------------------------------------

TEST(NativeMessagingTest, FramesReadBackWhateverWayTheBytesArrive)
{
    const QJsonObject a{{QStringLiteral("id"), 1},
                        {QStringLiteral("call"), QStringLiteral("填表")}};
    const QJsonObject b{{QStringLiteral("ask"), QStringLiteral("menus")}};
    const QByteArray bytes = NativeMessaging::frame(a) + NativeMessaging::frame(b);
    EXPECT_EQ(lengthOf(bytes), quint32(QJsonDocument(a).toJson(QJsonDocument::Compact).size()));

    for (int step : {1, 3, 7, int(bytes.size())}) {
        FrameReader reader;
        QList<QJsonObject> got;
        for (qsizetype at = 0; at < bytes.size(); at += step) {
            reader.append(bytes.mid(at, step));
            while (auto m = reader.next())
                got.append(*m);
        }
        ASSERT_EQ(got.size(), 2) << "step " << step;
        EXPECT_EQ(got.at(0), a);
        EXPECT_EQ(got.at(1), b);
        EXPECT_FALSE(reader.broken());
    }
}

TEST(NativeMessagingTest, ABrokenStreamStops)
{
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray huge(4, '\xff');
    QByteArray notJson = NativeMessaging::frame({});
    notJson.replace(4, 2, "[]"); // a JSON array, not an object
    for (const Case& c : {Case{"oversized", huge}, Case{"not an object", notJson}}) {
        FrameReader reader;
        reader.append(c.bytes);
        EXPECT_FALSE(reader.next()) << c.what;
        EXPECT_TRUE(reader.broken()) << c.what;
    }
}

TEST(NativeMessagingTest, LargeMessagesGoInPiecesUnderTheBrowsersLimit)
{
    // Values that grow when escaped, characters outside the basic plane
    // that a cut could split, and Chinese text of three bytes each.
    QStringList values;
    for (int i = 0; i < 40000; ++i)
        values.append(i % 3 == 0   ? QStringLiteral("\"\\\n\x01")
                      : i % 3 == 1 ? QStringLiteral("😀张三")
                                   : QStringLiteral("地址%1").arg(i));
    const QJsonObject message{{QStringLiteral("id"), 7},
                              {QStringLiteral("call"), QStringLiteral("SetValues")},
                              {QStringLiteral("args"), QJsonArray::fromStringList(values)}};
    for (qsizetype piece : {qsizetype(1001), NativeMessaging::kPieceChars}) {
        const QList<QByteArray> frames = NativeMessaging::frames(message, 7, piece);
        ASSERT_GT(frames.size(), 1);
        QString text;
        for (qsizetype i = 0; i < frames.size(); ++i) {
            EXPECT_LE(lengthOf(frames.at(i)), 1024u * 1024u);
            const QJsonObject o = QJsonDocument::fromJson(frames.at(i).mid(4)).object();
            EXPECT_EQ(o.value(QStringLiteral("id")).toInt(), 7);
            EXPECT_EQ(o.value(QStringLiteral("more")).toBool(), i + 1 < frames.size());
            text += o.value(QStringLiteral("chunk")).toString();
        }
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

// --- interface definition -------------------------------------------------

InterfaceDefinition browserInterface()
{
    return InterfaceDefinition::fromXml(
        readFile(QStringLiteral(PANDREL_SOURCE_DIR "/browser/org.pandrel.Browser.xml")),
        QStringLiteral("org.pandrel.Browser"));
}

TEST(InterfaceDefinitionTest, ReadsTheBrowserInterface)
{
    const InterfaceDefinition def = browserInterface();
    ASSERT_FALSE(def.isEmpty());
    struct Case {
        const char* method;
        const char* in;
        const char* out;
    };
    for (const Case& c :
         {Case{"WindowCount", "", "i"}, Case{"Hwnd", "u", "u"}, Case{"AllInfo", "us", "asasasab"},
          Case{"ElementShown", "usi", "b"}, Case{"InnerTexts", "usai", "asab"},
          Case{"SetValues", "usaias", "b"}, Case{"ReleaseWindow", "u", ""}}) {
        const auto* m = def.method(QString::fromLatin1(c.method));
        ASSERT_NE(m, nullptr) << c.method;
        EXPECT_EQ(def.signatureOf(m->in), QLatin1String(c.in)) << c.method;
        EXPECT_EQ(def.signatureOf(m->out), QLatin1String(c.out)) << c.method;
    }
    EXPECT_EQ(def.method(QStringLiteral("Nothing")), nullptr);
    EXPECT_TRUE(def.xml().startsWith(QLatin1String("<interface name=\"org.pandrel.Browser\"")));
    EXPECT_TRUE(
        InterfaceDefinition::fromXml("<node/>", QStringLiteral("org.pandrel.Browser")).isEmpty());
}

TEST(InterfaceDefinitionTest, ConvertsOnlyWhatFitsTheType)
{
    struct Case {
        QJsonValue json;
        const char* type;
        bool fits;
    };
    const QJsonArray strings{QStringLiteral("a"), QStringLiteral("b")};
    const QJsonArray ints{1, 2};
    const QJsonArray bools{true, false};
    for (const Case& c :
         {Case{3, "u", true}, Case{-1, "u", false}, Case{4294967296.0, "u", false},
          Case{QStringLiteral("3"), "i", false}, Case{-3, "i", true},
          Case{QStringLiteral("x"), "s", true}, Case{1, "s", false}, Case{true, "b", true},
          Case{1, "b", false}, Case{strings, "as", true}, Case{ints, "as", false},
          Case{ints, "ai", true}, Case{strings, "ai", false}, Case{bools, "ab", true},
          Case{ints, "ab", false}, Case{strings, "v", false}}) {
        const auto v = InterfaceDefinition::fromJson(c.json, QString::fromLatin1(c.type));
        EXPECT_EQ(v.has_value(), c.fits)
            << c.type << " " << QJsonDocument(QJsonArray{c.json}).toJson().toStdString();
        if (!v) continue;
        // What comes back from the bus side goes out again as the same JSON.
        if (QLatin1String(c.type) != QLatin1String("ab")) {
            const auto back = InterfaceDefinition::toJson(*v, QString::fromLatin1(c.type));
            ASSERT_TRUE(back.has_value()) << c.type;
            EXPECT_EQ(*back, c.json) << c.type;
        }
    }
    EXPECT_FALSE(InterfaceDefinition::toJson(QVariant(3), QStringLiteral("s")));
    EXPECT_FALSE(InterfaceDefinition::toJson(QVariant(QStringLiteral("x")), QStringLiteral("u")));
}

// --- window matching -------------------------------------------------------

TEST(WindowMatcherTest, MatchesBrowserWindowsToTheScreen)
{
    using B = WindowMatcher::BrowserWindow;
    using S = WindowMatcher::ScreenWindow;
    struct Case {
        const char* what;
        std::vector<B> browser;
        std::vector<S> screen;
        QHash<uint, WindowId> expected;
    };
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
        m_app = m_dir.filePath(QStringLiteral("app"));
        QDir().mkpath(m_app);
        m_registry = std::make_unique<SqliteRegistry>(m_dir.filePath(QStringLiteral("user.db")),
                                                      m_dir.filePath(QStringLiteral("machine.db")));
        for (const char* progId : {"Trellin.KEY1pop", "Quopple.popit", "Verdane.KEY2pop"}) {
            const QString p = QString::fromLatin1(progId);
            m_runtime.add(p, QStringLiteral("{00000000-0000-0000-0000-000000000001}"), [this, p] {
                m_created.append(p);
                return ComPtr<>(new test::RecordingComponent(m_services, nullptr));
            });
        }
    }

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

    void entry(const QString& text, const QString& script, std::optional<quint32> contexts)
    {
        const QString key = BrowserExtensions::menuExtKey() + QLatin1Char('\\') + text;
        m_registry->createKey(RegRoot::Users, key);
        RegValue v;
        v.type = RegType::String;
        v.text = script;
        m_registry->setValue(RegRoot::Users, key, QString(), v);
        if (contexts) {
            RegValue c;
            c.type = RegType::Dword;
            c.dword = *contexts;
            m_registry->setValue(RegRoot::Users, key, QStringLiteral("contexts"), c);
        }
    }

    void button(const QString& id, const QString& text, const QString& script)
    {
        const QString key = BrowserExtensions::extensionsKey() + QLatin1Char('\\') + id;
        m_registry->createKey(RegRoot::LocalMachine, key);
        for (const auto& [name, value] :
             {std::pair{QStringLiteral("CLSID"), QString::fromLatin1(clsid::ScriptButton)},
              std::pair{QStringLiteral("ButtonText"), text},
              std::pair{QStringLiteral("Script"), script}}) {
            RegValue v;
            v.text = value;
            m_registry->setValue(RegRoot::LocalMachine, key, name, v);
        }
    }

    QTemporaryDir m_dir;
    QString m_app;
    std::unique_ptr<SqliteRegistry> m_registry;
    test::FakeComponentRuntime m_runtime;
    Services m_services;
    QStringList m_created;
};

TEST_F(TriggerRunnerTest, ARegisteredEntryCreatesWhatItsPageAsksFor)
{
    entry(QStringLiteral("[Pandrel]填表"),
          page(QStringLiteral("fillit.htt"), QStringLiteral("Trellin.KEY1pop")), 243);
    entry(QStringLiteral("[Pandrel]功能扩展"),
          page(QStringLiteral("fillsingle.htt"), QStringLiteral("Quopple.popit")), std::nullopt);
    TriggerRunner runner(m_registry.get(), &m_runtime, nullptr, m_app);

    const QJsonArray entries = runner.menus().value(QStringLiteral("entries")).toArray();
    ASSERT_EQ(entries.size(), 2);
    QHash<QString, QJsonObject> byText;
    for (const QJsonValue& e : entries)
        byText.insert(e.toObject().value(QStringLiteral("text")).toString(), e.toObject());
    EXPECT_EQ(
        byText.value(QStringLiteral("[Pandrel]填表")).value(QStringLiteral("contexts")).toInt(),
        243);
    EXPECT_FALSE(
        byText.value(QStringLiteral("[Pandrel]功能扩展")).contains(QStringLiteral("contexts")));

    EXPECT_EQ(runner.runEntry(QStringLiteral("[Pandrel]功能扩展")),
              QStringList{QStringLiteral("Quopple.popit")});
    EXPECT_EQ(m_created, QStringList{QStringLiteral("Quopple.popit")});
    EXPECT_TRUE(runner.runEntry(QStringLiteral("[Pandrel]不存在")).isEmpty());
}

TEST_F(TriggerRunnerTest, APageOutsideTheInstallDirectoryNeverRuns)
{
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("evil.htt"));
    QFile::copy(page(QStringLiteral("x.htt"), QStringLiteral("Verdane.KEY2pop")), outside);
    entry(QStringLiteral("outside"), outside, std::nullopt);
    // Through a link in the install directory, too.
    const QString link = m_app + QStringLiteral("/link.htt");
    QFile::link(outside, link);
    entry(QStringLiteral("link"), link, std::nullopt);
    // An unregistered page of the install directory.
    page(QStringLiteral("unregistered.htt"), QStringLiteral("Verdane.KEY2pop"));

    TriggerRunner runner(m_registry.get(), &m_runtime, nullptr, m_app);
    EXPECT_TRUE(runner.runEntry(QStringLiteral("outside")).isEmpty());
    EXPECT_TRUE(runner.runEntry(QStringLiteral("link")).isEmpty());
    EXPECT_TRUE(m_created.isEmpty());
}

TEST_F(TriggerRunnerTest, ButtonsComeInTheOrderRegistrationMadeThem)
{
    // Identifiers are random: here the options button's sorts first.
    const QString fill = QStringLiteral("{F0000000-0000-0000-0000-000000000000}");
    const QString options = QStringLiteral("{A0000000-0000-0000-0000-000000000000}");
    button(options, QStringLiteral("选项"),
           page(QStringLiteral("key2.htt"), QStringLiteral("Verdane.KEY2pop")));
    button(fill, QStringLiteral("填表"),
           page(QStringLiteral("key1.htt"), QStringLiteral("Trellin.KEY1pop")));
    test::FakeSettingsStore store;
    store.setValue(QString::fromLatin1(kApp), QStringLiteral("Uninstall"), QStringLiteral("Key1"),
                   fill);
    store.setValue(QString::fromLatin1(kApp), QStringLiteral("Uninstall"), QStringLiteral("Key2"),
                   options);
    TriggerRunner runner(m_registry.get(), &m_runtime, &store, m_app);

    QStringList texts;
    for (const QJsonValue& b : runner.menus().value(QStringLiteral("buttons")).toArray())
        texts.append(b.toObject().value(QStringLiteral("text")).toString());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("填表"), QStringLiteral("选项")}));

    // The shortcut does what the fill button does.
    EXPECT_EQ(runner.runFill(), QStringList{QStringLiteral("Trellin.KEY1pop")});
    EXPECT_EQ(runner.runButton(options), QStringList{QStringLiteral("Verdane.KEY2pop")});
}

TEST(TriggerPagesTest, TheShippedPagesAskForTheirTriggers)
{
    struct Case {
        const char* page;
        const char* progId;
    };
    for (const Case& c :
         {Case{"fillit.htt", "Trellin.KEY1pop"}, Case{"key1.htt", "Trellin.KEY1pop"},
          Case{"key2.htt", "Verdane.KEY2pop"}, Case{"fillsingle.htt", "Quopple.popit"}}) {
        const QString page = QString::fromUtf8(
            readFile(QStringLiteral(PANDREL_SOURCE_DIR "/shipped/files/") + QLatin1String(c.page)));
        EXPECT_EQ(TriggerRunner::progIdsOf(page), QStringList{QString::fromLatin1(c.progId)})
            << c.page;
    }
    // Text outside the script asks for nothing.
    EXPECT_TRUE(
        TriggerRunner::progIdsOf(QStringLiteral("<p>new ActiveXObject(\"A.B\")</p>")).isEmpty());
}

// --- host manifests ---------------------------------------------------------

QJsonObject extensionManifest(const char* name)
{
    return QJsonDocument::fromJson(
               readFile(QStringLiteral(PANDREL_SOURCE_DIR "/extension/") + QLatin1String(name)))
        .object();
}

TEST(HostManifestsTest, NamesAgreeWithTheExtension)
{
    // Chromium's ID: the first 16 bytes of the key's SHA-256, each hex digit as a letter a-p.
    const QByteArray key = QByteArray::fromBase64(extensionManifest("manifest.chromium.json")
                                                      .value(QStringLiteral("key"))
                                                      .toString()
                                                      .toLatin1());
    const QByteArray hex =
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
    QByteArray id;
    for (char c : hex)
        id.append(char('a' + QByteArray(1, c).toInt(nullptr, 16)));
    EXPECT_EQ(id, QByteArray(HostManifests::kChromiumExtensionId));

    EXPECT_EQ(extensionManifest("manifest.firefox.json")
                  .value(QStringLiteral("browser_specific_settings"))
                  .toObject()
                  .value(QStringLiteral("gecko"))
                  .toObject()
                  .value(QStringLiteral("id"))
                  .toString(),
              QLatin1String(HostManifests::kFirefoxExtensionId));

    const QString background =
        QString::fromUtf8(readFile(QStringLiteral(PANDREL_SOURCE_DIR "/extension/background.js")));
    EXPECT_TRUE(background.contains(
        QStringLiteral("const HOST = '%1';").arg(QLatin1String(HostManifests::kHostName))));
}

TEST(HostManifestsTest, UserManifestsAreWrittenOnceAndRemoved)
{
    QTemporaryDir home;
    const QString app = QStringLiteral("/opt/pan drel");
    ASSERT_TRUE(HostManifests::installForUser(app, home.path()));
    const QString chromium =
        HostManifests::chromiumUserDir(home.path()) + QStringLiteral("/org.pandrel.bridge.json");
    const QString firefox =
        HostManifests::firefoxUserDir(home.path()) + QStringLiteral("/org.pandrel.bridge.json");

    const QJsonObject c = QJsonDocument::fromJson(readFile(chromium)).object();
    EXPECT_EQ(c.value(QStringLiteral("path")).toString(),
              QStringLiteral("/opt/pan drel/pandrel-bridge"));
    EXPECT_EQ(c.value(QStringLiteral("allowed_origins")).toArray(),
              QJsonArray{QStringLiteral("chrome-extension://jdbckcalhcpbdlglnahjfbhecejbjjhm/")});
    const QJsonObject f = QJsonDocument::fromJson(readFile(firefox)).object();
    EXPECT_EQ(f.value(QStringLiteral("allowed_extensions")).toArray(),
              QJsonArray{QStringLiteral("pandrel@pandrel.org")});
    EXPECT_EQ(f.value(QStringLiteral("type")).toString(), QStringLiteral("stdio"));

    // A second start leaves the same file alone.
    const QDateTime before = QFileInfo(chromium).lastModified().addSecs(-100);
    {
        QFile f(chromium);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(before, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(HostManifests::installForUser(app, home.path()));
    EXPECT_EQ(QFileInfo(chromium).lastModified(), before);
    // A moved installation is written anew.
    ASSERT_TRUE(HostManifests::installForUser(QStringLiteral("/usr/lib/pandrel"), home.path()));
    EXPECT_TRUE(readFile(chromium).contains("/usr/lib/pandrel/pandrel-bridge"));

    HostManifests::removeForUser(home.path());
    EXPECT_FALSE(QFile::exists(chromium));
    EXPECT_FALSE(QFile::exists(firefox));
    EXPECT_TRUE(QFileInfo(HostManifests::chromiumUserDir(home.path())).isDir());
}

} // namespace
} // namespace pandrel
