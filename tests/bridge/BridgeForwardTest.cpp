// The bridge's service in this process on the test's session bus, with the
// test at the other end of its pipe playing the extension: every call of the
// browser interface's definition is passed on under its own name with its
// arguments by their signatures, and the answer comes back in the output
// types; a call the extension never answers is dropped, in its bounded
// time, with an error to the caller.
#include "bridge/BridgeService.h"
#include "bridge/ExtensionPort.h"
#include "bridge/InterfaceDefinition.h"
#include "bridge/NativeMessaging.h"
#include "bridge/TriggerRunner.h"
#include "components/browseraccess/BrowserInterface.h"
#include "support/SessionSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pandrel {
namespace {

using test::waitUntil;

InterfaceDefinition definition()
{
    QFile file(BrowserInterface::kDefinition);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return InterfaceDefinition::parse(QString::fromUtf8(file.readAll()),
                                      BrowserInterface::kInterface)
        .value();
}

// A value of a signature, as a caller would send it, and as JSON.
QVariant sample(const QString& signature)
{
    if (signature == QLatin1String("u")) return QVariant::fromValue(7u);
    if (signature == QLatin1String("i")) return QVariant::fromValue(3);
    if (signature == QLatin1String("b")) return QVariant::fromValue(true);
    if (signature == QLatin1String("s")) return QVariant::fromValue(QStringLiteral("张"));
    if (signature == QLatin1String("as"))
        return QVariant::fromValue(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    if (signature == QLatin1String("ai")) return QVariant::fromValue(QList<int>{1, 2});
    if (signature == QLatin1String("ab")) return QVariant::fromValue(QList<bool>{true, false});
    return {};
}

QJsonValue sampleJson(const QString& signature)
{
    if (signature == QLatin1String("u")) return 7;
    if (signature == QLatin1String("i")) return 3;
    if (signature == QLatin1String("b")) return true;
    if (signature == QLatin1String("s")) return QStringLiteral("张");
    if (signature == QLatin1String("as"))
        return QJsonArray{QStringLiteral("a"), QStringLiteral("b")};
    if (signature == QLatin1String("ai")) return QJsonArray{1, 2};
    if (signature == QLatin1String("ab")) return QJsonArray{true, false};
    return {};
}

class BridgeForward : public ::testing::Test {
protected:
    void SetUp() override
    {
        int toBridge[2], fromBridge[2];
        ASSERT_EQ(::pipe2(toBridge, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(fromBridge, O_CLOEXEC | O_NONBLOCK), 0);
        m_write = toBridge[1];
        m_read = fromBridge[0];
        m_port = std::make_unique<ExtensionPort>(toBridge[0], fromBridge[1]);
        m_service = std::make_unique<BridgeService>(QDBusConnection::sessionBus(), *m_port,
                                                    m_triggers, nullptr, 0);
        QObject::connect(m_port.get(), &ExtensionPort::received, m_service.get(),
                         &BridgeService::received);
        ASSERT_TRUE(m_service->start());
        // The caller has a connection of its own, as another program would.
        m_caller = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller")));
    }
    void TearDown() override
    {
        QDBusConnection::sessionBus().unregisterObject(BrowserInterface::kObjectPath);
        QDBusConnection::sessionBus().interface()->unregisterService(m_service->busName());
        QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
        ::close(m_write);
        ::close(m_read);
    }

    QDBusPendingCall call(const QString& method, const QList<QVariant>& args)
    {
        QDBusMessage m =
            QDBusMessage::createMethodCall(m_service->busName(), BrowserInterface::kObjectPath,
                                           BrowserInterface::kInterface, method);
        m.setArguments(args);
        return m_caller->asyncCall(m, 60000);
    }
    // The next message the bridge sent the extension; empty when none came.
    QJsonObject next(int ms = 5000)
    {
        std::optional<QJsonObject> m;
        waitUntil(
            [&] {
                char buffer[65536];
                ssize_t n;
                while ((n = ::read(m_read, buffer, sizeof buffer)) > 0)
                    m_reader.append(QByteArray(buffer, n));
                return (m = m_reader.next()).has_value();
            },
            ms, 5);
        return m.value_or(QJsonObject());
    }
    void send(const QJsonObject& message)
    {
        const QByteArray frame = NativeMessaging::frame(message);
        ASSERT_EQ(::write(m_write, frame.constData(), size_t(frame.size())), frame.size());
    }
    static bool finished(QDBusPendingCall& pending, int ms = 10000)
    {
        return waitUntil([&] { return pending.isFinished(); }, ms, 5);
    }

    TriggerRunner m_triggers{nullptr, nullptr, nullptr, QString()};
    int m_write = -1;
    int m_read = -1;
    FrameReader m_reader;
    std::unique_ptr<ExtensionPort> m_port;
    std::unique_ptr<BridgeService> m_service;
    std::unique_ptr<QDBusConnection> m_caller;
};

// Whatever the definition holds is passed on by its name and signatures: the
// test goes by the definition too, so a method added there is checked here
// without a line of its own.
TEST_F(BridgeForward, EveryCallOfTheDefinitionGoesByItsNameAndSignatures)
{
    const InterfaceDefinition def = definition();
    // Answered by the bridge itself or refused (BridgeServiceTest).
    const QStringList own{QStringLiteral("Hwnd"),           QStringLiteral("CreateWindow"),
                          QStringLiteral("Write"),          QStringLiteral("ContextMenuEntries"),
                          QStringLiteral("ToolbarButtons"), QStringLiteral("HostedControls")};
    int forwarded = 0;
    for (const QString& name : def.methodNames()) {
        if (own.contains(name)) continue;
        SCOPED_TRACE(name.toStdString());
        const InterfaceDefinition::Method& m = *def.method(name);
        QList<QVariant> args;
        QJsonArray expected;
        for (const QString& sig : m.in) {
            args << sample(sig);
            expected << sampleJson(sig);
        }
        QDBusPendingCall pending = call(name, args);
        const QJsonObject request = next();
        EXPECT_EQ(request.value(QStringLiteral("call")).toString(), name);
        EXPECT_EQ(request.value(QStringLiteral("args")).toArray(), expected);
        QJsonArray result;
        for (const QString& sig : m.out)
            result << sampleJson(sig);
        send({{QStringLiteral("id"), request.value(QStringLiteral("id"))},
              {QStringLiteral("result"), result}});
        ASSERT_TRUE(finished(pending));
        ASSERT_FALSE(pending.isError()) << pending.error().message().toStdString();
        const QDBusMessage reply = pending.reply();
        ASSERT_EQ(reply.arguments().size(), m.out.size());
        EXPECT_EQ(reply.signature(), m.out.join(QString()));
        ++forwarded;
    }
    EXPECT_GE(forwarded, 20);
}

TEST_F(BridgeForward, ACallThatDoesNotFitTheDefinitionIsRefusedWithoutAskingTheExtension)
{
    QDBusPendingCall wrongTypes = call(QStringLiteral("AllLength"), {QStringLiteral("7"), 3});
    ASSERT_TRUE(finished(wrongTypes));
    EXPECT_EQ(wrongTypes.error().type(), QDBusError::InvalidArgs);
    QDBusPendingCall unknown = call(QStringLiteral("NoSuchCall"), {});
    ASSERT_TRUE(finished(unknown));
    EXPECT_TRUE(unknown.isError());
    EXPECT_TRUE(next(300).isEmpty()) << "the extension heard of neither";
}

// An answer that never comes: the caller hears so within the bound of its
// kind of call, page calls waiting the longer one; an answer after that is
// dropped and the bridge goes on serving.
TEST_F(BridgeForward, ACallLeftUnansweredIsDroppedInItsTime)
{
    m_service->setAnswerTimes(300, 1500);
    QElapsedTimer clock;
    clock.start();
    QDBusPendingCall shortCall = call(QStringLiteral("AllLength"), {7u, QStringLiteral("d")});
    QDBusPendingCall pageCall = call(QStringLiteral("AllInfo"), {7u, QStringLiteral("d")});
    const QJsonObject first = next();
    const QJsonObject second = next();
    ASSERT_TRUE(finished(shortCall));
    EXPECT_EQ(shortCall.error().type(), QDBusError::Timeout);
    EXPECT_FALSE(pageCall.isFinished()) << "a page call waits longer";
    ASSERT_TRUE(finished(pageCall));
    EXPECT_EQ(pageCall.error().type(), QDBusError::Timeout);
    EXPECT_GE(clock.elapsed(), 1400);

    // The late answers find nobody waiting; the next call is served.
    send({{QStringLiteral("id"), first.value(QStringLiteral("id"))},
          {QStringLiteral("result"), QJsonArray{5}}});
    QDBusPendingReply<int> count = call(QStringLiteral("WindowCount"), {});
    const QJsonObject request = next();
    ASSERT_EQ(request.value(QStringLiteral("call")).toString(), QStringLiteral("WindowCount"));
    send({{QStringLiteral("id"), request.value(QStringLiteral("id"))},
          {QStringLiteral("result"), QJsonArray{2}}});
    ASSERT_TRUE(finished(count));
    EXPECT_EQ(count.value(), 2);
}

} // namespace
} // namespace pandrel
