// The bundled browser serves exactly the interface the definition file
// describes, which is what every bridge serves: same methods, same
// arguments in and out.
#include "bridge/InterfaceDefinition.h"
#include "browser/BrowserService.h"

#include <QFile>
#include <QMetaMethod>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

TEST(InterfaceAgreementTest, TheBundledBrowserServesTheDefinition)
{
    QFile f(QStringLiteral(PANDREL_SOURCE_DIR "/browser/org.pandrel.Browser.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const InterfaceDefinition def =
        InterfaceDefinition::fromXml(f.readAll(), QStringLiteral("org.pandrel.Browser"));
    ASSERT_FALSE(def.isEmpty());

    const QMetaObject& meta = BrowserService::staticMetaObject;
    QStringList served;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        if (m.methodType() != QMetaMethod::Slot || m.access() != QMetaMethod::Public) continue;
        const QString name = QString::fromLatin1(m.name());
        served.append(name);
        // In: the arguments before the message; out: the result and the
        // arguments after it (QtDBus's convention for several outputs).
        int in = 0, out = m.returnType() == QMetaType::Void ? 0 : 1;
        bool afterMessage = false;
        for (const QByteArray& type : m.parameterTypes()) {
            if (type == "QDBusMessage")
                afterMessage = true;
            else if (afterMessage)
                ++out;
            else
                ++in;
        }
        const auto* declared = def.method(name);
        ASSERT_NE(declared, nullptr) << name.toStdString() << " is not in the definition";
        EXPECT_EQ(declared->in.size(), in) << name.toStdString();
        EXPECT_EQ(declared->out.size(), out) << name.toStdString();
    }
    for (const char* name : {"WindowCount", "AllInfo", "SetValues", "ElementShown", "Hwnd"})
        EXPECT_TRUE(served.contains(QLatin1String(name))) << name;
}

} // namespace
} // namespace pandrel
