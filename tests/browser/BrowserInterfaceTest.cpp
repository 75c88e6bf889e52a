// The running browser serves exactly the interface its definition file
// describes: every method, signal and property, with the same arguments in
// the same order. Other servers of the interface are generated from the same
// file, so this is what callers may rely on.
#include "components/browseraccess/BrowserInterface.h"
#include "BrowserTestSupport.h"
#include "components/browseraccess/BrowserBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <map>

namespace pandrel {
namespace {

// Each member of an interface as one line: its kind and name, then the types
// of its arguments ("in"/"out" for methods), which is what goes over the bus.
using Members = std::map<QString, QString>;
using Interfaces = std::map<QString, Members>;

// Walks the XML once, holding the enclosing interface and the open method or signal in locals. A
// method or signal is stored at its end tag, when its argument list is complete. error is written
// only on failure, so one string can serve several calls if checked after each; on failure the
// result holds whatever was read before it.
Interfaces parse(const QByteArray& xml, QString* error)
{
    Interfaces result;
    QXmlStreamReader r(xml);
    QString interface;
    QString member;
    QString args;
    while (!r.atEnd()) {
        r.readNext();
        const QString element = r.name().toString();
        const auto attribute = [&r](const char* name) {
            return r.attributes().value(QLatin1String(name)).toString();
        };
        if (r.isStartElement()) {
            if (element == QLatin1String("interface")) {
                interface = attribute("name");
                // Indexing alone creates the entry, so an interface without members still counts
                // in the result's size.
                result[interface];
            } else if (element == QLatin1String("method") || element == QLatin1String("signal")) {
                member = element + QLatin1Char(' ') + attribute("name");
                args.clear();
            } else if (element == QLatin1String("property")) {
                // A property has no arg children to wait for, so it is stored at its start tag,
                // its type and access taking the place of the arguments.
                result[interface][QLatin1String("property ") + attribute("name")] =
                    attribute("type") + QLatin1Char(' ') + attribute("access");
            } else if (element == QLatin1String("arg") && !member.isEmpty()) {
                // A signal's arguments go out; a method's default to in.
                QString direction = attribute("direction");
                if (direction.isEmpty())
                    direction =
                        QLatin1String(member.startsWith(QLatin1String("signal")) ? "out" : "in");
                // A method taking a string and returning a boolean gives "in:s out:b". Argument
                // names are left out, so renaming one doesn't count as a difference, while
                // reordering does.
                args += direction + QLatin1Char(':') + attribute("type") + QLatin1Char(' ');
            }
        } else if (r.isEndElement()) {
            if (element == QLatin1String("interface")) {
                interface.clear();
            } else if (element == QLatin1String("method") || element == QLatin1String("signal")) {
                result[interface][member] = args.trimmed();
                // An empty member marks that no method or signal is open, which makes the arg
                // branch skip strays.
                member.clear();
            }
        }
    }
    // Malformed or truncated XML also ends the loop, so only this check tells it from a normal
    // end.
    if (r.hasError()) *error = r.errorString();
    return result;
}

QString describe(const Members& members)
{
    QString text;
    for (const auto& [member, args] : members)
        text += QLatin1String("  ") + member + QLatin1String(" (") + args + QLatin1String(")\n");
    return text;
}

TEST(BrowserInterface, TheRunningBrowserServesExactlyTheDefinition)
{
    QFile file(QStringLiteral(PANDREL_BROWSER_INTERFACE_XML));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << PANDREL_BROWSER_INTERFACE_XML;
    QString error;
    const Interfaces defined = parse(file.readAll(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(defined.size(), 1u) << "one interface per definition file";
    // Both names refer into defined, which must outlive them; the size check above makes begin()
    // valid to dereference.
    const auto& [interface, expected] = *defined.begin();
    ASSERT_FALSE(expected.empty());

    const BrowserBus bus(QDBusConnection::sessionBus());
    ASSERT_TRUE(bus.start(test::browserProgram()));
    const QDBusMessage reply = bus.connection().call(QDBusMessage::createMethodCall(
        BrowserInterface::kService, BrowserInterface::kObjectPath,
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // A reply without arguments gives empty text here, which the checks below reject instead of
    // comparing.
    const Interfaces served = parse(reply.arguments().value(0).toString().toUtf8(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Other interfaces on the object, such as the Introspectable one just called, are parsed too
    // but not compared.
    ASSERT_EQ(served.count(interface), 1u) << interface.toStdString() << " is not served";
    const Members& actual = served.at(interface);

    // Compared in both directions. A member served as "in:s in:b" but defined as "in:s" lands in
    // both maps, each with its own side's arguments, so the failure text shows the two versions;
    // one present on a single side lands in one map.
    Members missing, extra;
    for (const auto& [member, args] : expected) {
        const auto it = actual.find(member);
        if (it == actual.end() || it->second != args) missing[member] = args;
    }
    for (const auto& [member, args] : actual) {
        const auto it = expected.find(member);
        if (it == expected.end() || it->second != args) extra[member] = args;
    }
    EXPECT_TRUE(missing.empty() && extra.empty())
        << "defined but not served as defined:\n"
        << describe(missing).toStdString() << "served but not defined so:\n"
        << describe(extra).toStdString();
}

} // namespace
} // namespace pandrel
