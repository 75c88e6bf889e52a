/*
 * Drives a Glintel button with mouse events sent straight to it or to one of its child parts, then
 * checks the look, the signals and the mouse capture that result. The fixture tests share one
 * shown button with a red pic1 and a blue pic2, so the picture on display tells the resting look
 * from the pressed one. The bag tests need no fixture: they write a control's properties to a
 * PropertyBag, read them into another control and compare the two.
 */
#include "sendIEtxt/Glintel.h"
#include "sendIEtxt/PropertyBag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QSignalSpy>
#include <gtest/gtest.h>

using pandrel::Glintel;
using pandrel::PropertyBag;

namespace {

// Takes a position in the target's own coordinates and derives the window and global ones.
// sendEvent delivers at once and skips Qt's hit testing, so the target gets the event even when
// the position lies outside it or another widget holds the mouse; the drag tests depend on that.
void send(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    // Qt reports the buttons still down after the event, so the release of the only button carries
    // none. A move keeps its button here, which makes it a move with the left button held by
    // default.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // No button causes a move, so button() is NoButton while buttons() still lists the held one.
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapTo(target->window(), pos)),
                      QPointF(target->mapToGlobal(pos)), b, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The size is fixed at 20 x 20, so two results compare equal as images exactly when their colours
// match.
QPixmap solid(QColor color)
{
    QPixmap p(20, 20);
    p.fill(color);
    return p;
}

class GlintelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 825 x 720 twips, the size the resident window gives each button.
        button.resize(55, 48);
        button.show();
        button.setPic1(solid(Qt::red));
        button.setPic2(solid(Qt::blue));
    }
    void TearDown() override
    {
        // Hovering captures the mouse, while a drag out of the button has already let it go, hence
        // the null check. The fixture's members still exist at this point, as gtest destroys them
        // after TearDown.
        if (QWidget::mouseGrabber()) QWidget::mouseGrabber()->releaseMouse();
    }
    Glintel button;
    // The spies connect to the button when they are constructed, so they have to be declared after
    // it.
    QSignalSpy downs{&button, &Glintel::MouseDown};
    QSignalSpy ups{&button, &Glintel::MouseUp};
    QSignalSpy moves{&button, &Glintel::MouseMove};
};

TEST_F(GlintelTest, NewInstanceShowsDesignTextNoPictureAndNeverTheArrow)
{
    Glintel fresh;
    fresh.InitProperties();
    fresh.resize(55, 48);
    fresh.show();
    EXPECT_EQ(fresh.Text(), QStringLiteral("各个各个"));
    EXPECT_TRUE(fresh.Picture().isNull());
    EXPECT_FALSE(fresh.menuIn());
    // Hovering is what would bring up the arrow; with menuIn false it has to stay hidden even
    // then.
    send(&fresh, QEvent::MouseMove, {10, 10});
    EXPECT_EQ(fresh.look(), Glintel::Look::Hover);
    EXPECT_FALSE(fresh.arrowShown());
    // This local control holds the mouse after the hover and is gone before TearDown runs, so it
    // lets go here.
    fresh.releaseMouse();
}

TEST_F(GlintelTest, PressAndReleaseOnBackgroundRaisesDownThenUpAndEndsNormal)
{
    // Each spy counts its own signal but cannot tell which of two signals came first, so both
    // handlers append to one list.
    std::vector<QString> order;
    QObject::connect(&button, &Glintel::MouseDown, [&] { order.push_back("down"); });
    QObject::connect(&button, &Glintel::MouseUp, [&] { order.push_back("up"); });
    // (3, 3) misses the picture area, which starts at (16, 6), so it is a point of the background.
    send(&button, QEvent::MouseButtonPress, {3, 3});
    EXPECT_EQ(button.look(), Glintel::Look::Pressed);
    EXPECT_EQ(button.Picture().toImage(), solid(Qt::blue).toImage());
    send(&button, QEvent::MouseButtonRelease, {3, 3});
    EXPECT_EQ(order, (std::vector<QString>{"down", "up"}));
    EXPECT_EQ(button.look(), Glintel::Look::Normal);
    EXPECT_EQ(button.Picture().toImage(), solid(Qt::red).toImage());
    ASSERT_EQ(ups.size(), 1);
    EXPECT_EQ(ups[0][0].value<short>(), 1);        // left button
    EXPECT_FLOAT_EQ(ups[0][2].value<float>(), 45); // 3 pixels in twips
}

// The position in MouseUp stays relative to the part that was hit: (2, 4) gives 2 * 15 = 30 and 4
// * 15 = 60 twips. Mapped to the button it would be (18, 10), hence 270 and 150.
TEST_F(GlintelTest, PressOnPictureAreaRaisesNoDownAndUpRelativeToThePictureArea)
{
    QWidget* picture = button.pictureArea();
    send(picture, QEvent::MouseButtonPress, {2, 4});
    EXPECT_EQ(button.look(), Glintel::Look::Pressed);
    EXPECT_EQ(downs.size(), 0);
    send(picture, QEvent::MouseButtonRelease, {2, 4});
    ASSERT_EQ(ups.size(), 1);
    EXPECT_FLOAT_EQ(ups[0][2].value<float>(), 30);
    EXPECT_FLOAT_EQ(ups[0][3].value<float>(), 60);
    EXPECT_EQ(button.look(), Glintel::Look::Normal);
}

TEST_F(GlintelTest, DragBeyondTheRightEdgeTurnsNormalAndRaisesNoUp)
{
    send(&button, QEvent::MouseButtonPress, {10, 10});
    // x = 70 lies beyond the width of 55. Leaving ends the press and the capture, so the release
    // that follows finds nothing to raise.
    send(&button, QEvent::MouseMove, {70, 10});
    EXPECT_EQ(button.look(), Glintel::Look::Normal);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    send(&button, QEvent::MouseButtonRelease, {70, 10});
    EXPECT_EQ(downs.size(), 1);
    EXPECT_EQ(ups.size(), 0);
}

TEST_F(GlintelTest, MoveInsideHoversAndCapturesOnlyBackgroundMovesAreRaised)
{
    send(&button, QEvent::MouseMove, {5, 5});
    EXPECT_EQ(button.look(), Glintel::Look::Hover);
    EXPECT_EQ(QWidget::mouseGrabber(), &button);
    EXPECT_EQ(button.edgeLineColor(1), QApplication::palette().color(QPalette::Light));
    EXPECT_EQ(button.edgeLineColor(4), QApplication::palette().color(QPalette::Shadow));
    // Moves over the child parts are not passed on as MouseMove, so the count stays at the one
    // background move.
    send(button.pictureArea(), QEvent::MouseMove, {1, 1});
    send(button.caption(), QEvent::MouseMove, {1, 1});
    EXPECT_EQ(moves.size(), 1);
    // The first move after a press replaces the pressed look by the hover look.
    send(&button, QEvent::MouseButtonPress, {5, 5});
    send(&button, QEvent::MouseMove, {6, 5});
    EXPECT_EQ(button.look(), Glintel::Look::Hover);
}

TEST_F(GlintelTest, ArrowPressAndReleaseChangeTheLookButRaiseNothing)
{
    button.setMenuIn(true);
    // The arrow shows only from a hover with menuIn set, so both come before the press on it.
    send(&button, QEvent::MouseMove, {5, 5});
    QWidget* arrow = button.arrowGlyph();
    send(arrow, QEvent::MouseButtonPress, {1, 1});
    EXPECT_EQ(button.look(), Glintel::Look::Pressed);
    send(arrow, QEvent::MouseButtonRelease, {1, 1});
    EXPECT_EQ(button.look(), Glintel::Look::Normal);
    EXPECT_EQ(downs.size(), 0);
    EXPECT_EQ(ups.size(), 0);
}

TEST_F(GlintelTest, ArrowFollowsMenuInOnHoverHidesWhenNormalAndStaysOnPress)
{
    struct Case {
        bool menuIn;
        bool onHover;
    };
    for (Case c : {Case{false, false}, Case{true, true}}) {
        button.setMenuIn(c.menuIn);
        send(&button, QEvent::MouseMove, {5, 5});
        EXPECT_EQ(button.arrowShown(), c.onHover) << c.menuIn;
        send(&button, QEvent::MouseButtonPress, {5, 5});
        EXPECT_EQ(button.arrowShown(), c.onHover) << c.menuIn;
        // x = 80 is outside the button, which brings back the normal look and hides the arrow in
        // both cases.
        send(&button, QEvent::MouseMove, {80, 5});
        EXPECT_FALSE(button.arrowShown()) << c.menuIn;
        send(&button, QEvent::MouseButtonRelease, {80, 5});
    }
}

// The far edge lines sit 20 twips inside the size: the bottom one at 720 - 20 = 700, the right one
// at 825 - 20 = 805.
TEST_F(GlintelTest, LayoutAt825By720Twips)
{
    EXPECT_DOUBLE_EQ(button.captionTopTwips(), 500);
    EXPECT_DOUBLE_EQ(button.edgeLineTwips(3).y1(), 700);
    EXPECT_DOUBLE_EQ(button.edgeLineTwips(3).x2(), 825);
    EXPECT_DOUBLE_EQ(button.edgeLineTwips(4).x1(), 805);
    EXPECT_DOUBLE_EQ(button.edgeLineTwips(4).y2(), 720);
    EXPECT_EQ(button.edgeLineTwips(1), QLineF(0, 0, 825, 0));
    EXPECT_EQ(button.edgeLineTwips(2), QLineF(0, 0, 0, 720));
    // Design positions of the parts stay put.
    EXPECT_EQ(button.pictureArea()->geometry(), QRect(16, 6, 24, 23));
    EXPECT_EQ(button.arrowGlyph()->geometry().topLeft(), QPoint(40, 5));
}

TEST_F(GlintelTest, TooltipBelongsToThePictureAreaOnly)
{
    button.setToolTipText(QStringLiteral("提示"));
    EXPECT_EQ(button.pictureArea()->toolTip(), QStringLiteral("提示"));
    EXPECT_TRUE(button.toolTip().isEmpty());
    EXPECT_TRUE(button.caption()->toolTip().isEmpty());
}

TEST_F(GlintelTest, DisabledControlKeepsItsLook)
{
    send(&button, QEvent::MouseMove, {5, 5});
    // Disabling comes during a hover, so a reset to the normal look would show.
    button.setEnabledProperty(false);
    EXPECT_FALSE(button.Enabled());
    EXPECT_EQ(button.look(), Glintel::Look::Hover);
}

TEST(GlintelBag, RoundTripInOrderWithoutDefaults)
{
    Glintel source;
    source.setText(QStringLiteral("填表资料"));
    source.setPic1(solid(Qt::red));
    source.setPic2(solid(Qt::green));
    source.setMenuIn(true);
    source.setToolTipText(QStringLiteral("tip"));
    source.resize(55, 48);
    source.show();
    PropertyBag bag;
    source.WriteProperties(bag);
    // Enabled keeps its default and Picture shows pic1 from the layout.
    EXPECT_EQ(bag.names(),
              (QStringList{"Text", "pic2", "pic1", "Picture", "menuIn", "ToolTipText"}));

    PropertyBag restoredBag;
    // Going through the saved bytes, not the same bag object, covers the storage format as well.
    ASSERT_TRUE(restoredBag.load(bag.save()));
    Glintel restored;
    restored.ReadProperties(restoredBag);
    restored.resize(55, 48);
    restored.show();
    EXPECT_EQ(restored.Text(), QStringLiteral("填表资料"));
    EXPECT_TRUE(restored.menuIn());
    EXPECT_EQ(restored.ToolTipText(), QStringLiteral("tip"));
    EXPECT_EQ(restored.pic2().toImage(), solid(Qt::green).toImage());
    EXPECT_EQ(restored.Picture().toImage(), solid(Qt::red).toImage());
}

TEST(GlintelBag, MissingNamesReadAsDefaults)
{
    PropertyBag bag;
    bag.WriteProperty(QStringLiteral("pic1"), solid(Qt::red), QVariant());
    Glintel restored;
    // Set beforehand so that a read which skipped missing names would leave it true and fail
    // below.
    restored.setMenuIn(true);
    restored.ReadProperties(bag);
    EXPECT_FALSE(restored.menuIn());
    EXPECT_TRUE(restored.Enabled());
    EXPECT_EQ(restored.Text(), QStringLiteral("各个各个"));
    EXPECT_TRUE(restored.pic2().isNull());
    EXPECT_FALSE(restored.pic1().isNull());

    Glintel fresh;
    PropertyBag empty;
    fresh.InitProperties();
    // A control that holds only defaults writes no names at all.
    fresh.WriteProperties(empty);
    EXPECT_TRUE(empty.names().isEmpty());
    EXPECT_FALSE(PropertyBag().load(QByteArray("junk")));
}

TEST(GlintelBag, EveryPropertyWriteNotifiesTheHost)
{
    Glintel button;
    QSignalSpy changed(&button, &Glintel::PropertyChanged);
    // Writing the value a property already has still notifies. Setting pic1 reports only "pic1",
    // although it can change the picture shown.
    button.setEnabledProperty(true);
    button.setText(QStringLiteral("x"));
    button.setPic2({});
    button.setPic1({});
    button.setPicture({});
    button.setMenuIn(false);
    button.setToolTipText({});
    QStringList names;
    for (const auto& args : changed)
        names << args[0].toString();
    EXPECT_EQ(names,
              (QStringList{"Enabled", "Text", "pic2", "pic1", "Picture", "menuIn", "ToolTipText"}));
}

} // namespace
