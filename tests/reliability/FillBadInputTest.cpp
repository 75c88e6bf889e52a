// The whole-form fill on a fake page with a current profile nobody meant and
// pages far larger than forms usually are.
#include "components/Plenvo/Fillin.h"
#include "fakes/FakeBrowserAccess.h"
#include "fakes/FakeSettingsStore.h"
#include "fakes/FakeWindowSystem.h"

#include <gtest/gtest.h>

namespace pandrel {
namespace {

// Runs the same fill over fakes with both walks, in batch and element by element, and expects the
// same values from each. Desk owns the store, the window list and the page. A test writes the
// Flag, puts elements on the page, calls fill and then reads the nodes by index. A new Desk for
// each walk keeps the first fill from hiding a miss in the second.
constexpr WindowId kBrowserWindow = 0x400001;

// Profiles 1 and 2 stored, one browser window in front.
struct Desk {
    test::FakeSettingsStore store;
    test::FakeWindowSystem windows;
    test::FakeBrowserAccess browsers;
    std::shared_ptr<test::FakeBrowserState> target;

    Desk()
    {
        // Each stored value names its own slot and key, so a result shows which profile and field
        // it came from: "p2v11" is slot 2, key 11.
        for (int slot = 1; slot <= 2; ++slot)
            for (int k = 1; k <= 22; ++k)
                store.set(QStringLiteral("WebInfo%1").arg(slot), QString::number(k),
                          QStringLiteral("p%1v%2").arg(slot).arg(k));
        windows.addFront(kBrowserWindow, QStringLiteral("注册 - Microsoft Internet Explorer"));
        target = browsers.addShellWindow(kBrowserWindow);
    }
    void fill(Fillin::Walk walk)
    {
        Services s;
        s.settings = &store;
        s.windows = &windows;
        s.browser = &browsers;
        // The walk has to be set before the reset, because the object is gone once the fill has
        // run.
        ComPtr<Fillin> f(new Fillin(s));
        f->setWalk(walk);
        f.reset(); // the last release runs the fill
    }
    test::FakePage& page() { return *target->page; }
};

struct FlagCase {
    const char* flag;
    const char* expected; // the e-mail box afterwards; "" untouched
};

class FlagTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagTest, OnlyADecimalSlotFillsAndTheStoreIsNeverWritten)
{
    const FlagCase c = GetParam();
    for (Fillin::Walk walk : {Fillin::Walk::Batch, Fillin::Walk::ElementByElement}) {
        Desk d;
        d.store.set(QStringLiteral("WebInfo"), QStringLiteral("Flag"), QString::fromUtf8(c.flag));
        d.page().input(QStringLiteral("email"));
        // Counted after the seeding and the Flag write, so that any increase comes from the fill
        // itself.
        const int writesBefore = d.store.writes;
        d.fill(walk);
        EXPECT_EQ(d.page().nodes[0].value, QString::fromUtf8(c.expected))
            << "Flag '" << c.flag << "'";
        // Tells a box that was left alone from one that was given an empty text; the value alone
        // would look the same.
        EXPECT_EQ(d.page().nodes[0].written, *c.expected != 0) << "Flag '" << c.flag << "'";
        EXPECT_EQ(d.store.writes, writesBefore) << "Flag '" << c.flag << "'";
        EXPECT_EQ(
            d.store.value(QLatin1String(kApp), QStringLiteral("WebInfo"), QStringLiteral("Flag")),
            QString::fromUtf8(c.flag));
    }
}

// A leading space still counts as a slot number, while a fraction, a sign or a slot without a
// profile leaves the box untouched.
INSTANTIATE_TEST_SUITE_P(Flags, FlagTest,
                         ::testing::Values(FlagCase{"abc", ""}, FlagCase{"-1", ""},
                                           FlagCase{"99999", ""}, FlagCase{"3.5", ""},
                                           FlagCase{" 2", "p2v11"}, FlagCase{"2", "p2v11"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(FillLargePage, HundredThousandElementsAndAMegabyteCaptionAreFilledToTheEnd)
{
    for (Fillin::Walk walk : {Fillin::Walk::Batch, Fillin::Walk::ElementByElement}) {
        Desk d;
        d.store.set(QStringLiteral("WebInfo"), QStringLiteral("Flag"), QStringLiteral("1"));
        // Indexes 0 to 99995 are filler, 99996 is the long caption, 99997 the phone box, 99998 the
        // fax caption and 99999 the fax box.
        for (int i = 0; i < 99996; ++i)
            d.page().cell(QStringLiteral("x"));
        // A cell holding the text of everything nested inside it.
        d.page().cell(QString(1 << 20, QLatin1Char('y')) + QStringLiteral("电话："));
        d.page().input(QStringLiteral("unknown_phone"));
        d.page().cell(QStringLiteral("传真"));
        d.page().input(QStringLiteral("fax"));
        // Stops here on a wrong count, since the checks below index the nodes directly.
        ASSERT_EQ(d.page().nodes.size(), 100000u);
        d.fill(walk);
        EXPECT_EQ(d.page().nodes[99997].value, QStringLiteral("p1v12"));
        EXPECT_EQ(d.page().nodes[99999].value, QStringLiteral("p1v13"));
    }
}

} // namespace
} // namespace pandrel
