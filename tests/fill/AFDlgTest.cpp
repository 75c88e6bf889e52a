/*
 * Checks that creating an AFDlg puts up a modal KestrupDlg and blocks until that window is closed,
 * and that the window has the expected texts, flags and geometry. Because the constructor does not
 * return while the tip is open, a polling timer is started first; it fires inside the dialog's own
 * event loop, records what the window shows and closes it. The two KestrupDlg tests build the
 * window without showing it and measure it directly.
 */
#include "DeepIdx/Hintara/AFDlg.h"
#include "DeepIdx/Hintara/KestrupDlg.h"
#include "fakes/FakeWindowSystem.h"
#include "platform/qt/Twips.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace pandrel {
namespace {

QApplication& app()
{
    // QApplication keeps using argc and argv after construction, so they are static and live as
    // long as the instance.
    static int argc = 1;
    static char name[] = "fill_afdlg_test";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

// Runs `act` on the tip window once it is up; gives up after a bound so a
// window that never appears cannot hang the test.
void whenTipShows(const std::function<void(KestrupDlg&)>& act, bool* seen)
{
    auto* timer = new QTimer(&app());
    auto deadline = std::make_shared<QDeadlineTimer>(5000);
    // The capture copies `act`, which the caller passes as a temporary that is gone before the
    // dialog opens. `seen` is copied as a pointer, so the bool must outlive the timer.
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto* dlg = qobject_cast<KestrupDlg*>(QApplication::activeModalWidget());
        if (dlg && dlg->isVisible()) {
            *seen = true;
            timer->deleteLater();
            act(*dlg);
        } else if (deadline->hasExpired()) {
            timer->deleteLater();
            // Rejecting the tip ends its modal loop, so the blocked constructor returns with
            // `*seen` still false and the test fails instead of hanging.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<KestrupDlg*>(w)) d->reject();
        }
    });
    timer->start(10);
}

struct CloseCase {
    const char* what;
    std::function<void(KestrupDlg&)> close;
};

class AFDlgTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(AFDlgTest, CreationShowsTheTipUntilClosed)
{
    app();
    test::FakeWindowSystem windows;
    Services services;
    services.windows = &windows;
    bool seen = false;
    QString title, text, button;
    Qt::WindowFlags flags;
    whenTipShows(
        [&](KestrupDlg& dlg) {
            title = dlg.windowTitle();
            text = dlg.Label1->text();
            button = dlg.Command1->text();
            flags = dlg.windowFlags();
            GetParam().close(dlg);
        },
        &seen);

    ComPtr<> tip(new AFDlg(services)); // returns only once the window is closed
    EXPECT_TRUE(seen) << GetParam().what;
    EXPECT_EQ(title, QStringLiteral("[Pandrel]提示 ！"));
    EXPECT_EQ(text, QStringLiteral("    请点击IE中要填写的表中项目(IE文字框)，并在[功能扩展] "
                                   "菜单内选择适合的内容填写。"));
    EXPECT_EQ(button, QStringLiteral("确    认"));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(windows.calls.filter(QStringLiteral("setTopmost")).size() == 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Close, AFDlgTest,
    ::testing::Values(CloseCase{"its button", [](KestrupDlg& d) { d.Command1->click(); }},
                      CloseCase{"the close box", [](KestrupDlg& d) { d.close(); }}));

TEST(KestrupDlg, PlacementConvertsTwipsWithTheScreenDpi)
{
    app();
    KestrupDlg dlg;
    auto px = [&](int twips) { return Twips::x(dlg, twips); };
    EXPECT_EQ(dlg.size(), QSize(px(4605), px(1410)));
    EXPECT_EQ(dlg.Label1->geometry(), QRect(px(1800), px(120), px(2680), px(615)));
    EXPECT_EQ(dlg.Command1->geometry(), QRect(px(3000), px(930), px(1455), px(450)));
    // At 96 dpi a pixel is 1440 / 96 = 15 twips, so 4605 gives 307 and 1410 gives 94. Other
    // resolutions give other numbers.
    if (dlg.logicalDpiX() == 96) {
        EXPECT_EQ(px(4605), 307);
        EXPECT_EQ(px(1410), 94);
    }
    EXPECT_EQ(KestrupDlg::logo().size(), QSize(115, 100));
}

TEST(KestrupDlg, TheHintShowsAllItsTextInItsLabel)
{
    app();
    KestrupDlg dlg;
    QLabel& hint = *dlg.Label1;
    // The count includes the four leading spaces.
    EXPECT_EQ(hint.text().size(), 48);
    EXPECT_LE(hint.heightForWidth(hint.width()), hint.height())
        << "in " << hint.font().pointSizeF() << " points";
}

} // namespace
} // namespace pandrel
