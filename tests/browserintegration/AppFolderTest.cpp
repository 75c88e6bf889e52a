// What belongs to the install directory: the rule both the bundled browser
// and the bridge apply before a script page runs.
#include "browserintegration/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

TEST(AppFolderTest, InsideMeansInsideAfterResolvingLinksAndDots)
{
    QTemporaryDir root;
    const QString app = root.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/sub")));
    const QString outside = root.filePath(QStringLiteral("evil.htt"));
    for (const QString& f : {app + "/key1.htt", app + "/sub/page.htt", outside}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(outside, app + QStringLiteral("/link.htt")));
    const struct {
        QString path;
        bool inside;
    } cases[] = {
        {app + "/key1.htt", true},  {app + "/sub/page.htt", true}, {app + "/../evil.htt", false},
        {app + "/link.htt", false}, {app + "/missing.htt", false}, {app, false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(AppFolder::isInside(c.path, app), c.inside);
    }
    // A folder whose name starts like the install directory is not inside it.
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("x")));
    QFile near(app + QStringLiteral("x/key1.htt"));
    ASSERT_TRUE(near.open(QIODevice::WriteOnly));
    EXPECT_FALSE(AppFolder::isInside(near.fileName(), app));
}

} // namespace
} // namespace pandrel
