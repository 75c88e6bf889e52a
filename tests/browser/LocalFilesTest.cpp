// Which local files the bundled browser loads as pages through its own scheme.
#include "browser/LocalFiles.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace pandrel {
namespace {

TEST(LocalFilesTest, HttFilesLoadAsPagesAndShowAsFiles)
{
    // The upper-case name pins that the extension matches in any case; the web address pins that
    // the extension alone doesn't move a remote page to the local scheme.
    const struct {
        const char* address;
        const char* loaded;
    } cases[] = {
        {"/app/blank.htt", "pandrel-local:/app/blank.htt"},
        {"/app/ONLINE.HTT", "pandrel-local:/app/ONLINE.HTT"},
        {"/app/help.htm", "file:///app/help.htm"},
        {"http://example.com/a.htt", "http://example.com/a.htt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const QUrl loaded = LocalFiles::loadUrl(QString::fromUtf8(c.address));
        EXPECT_EQ(loaded.toString(), QString::fromUtf8(c.loaded));
        // Feeds the loaded address back through displayUrl, so the internal scheme must be gone in
        // every case, including those that never had it.
        const QUrl shown = LocalFiles::displayUrl(loaded);
        EXPECT_FALSE(shown.scheme() == QLatin1String(LocalFiles::scheme()));
    }
}

} // namespace
} // namespace pandrel
