/*
 * Drives a DosselForm through its own buttons and boxes and checks what it shows and what it
 * leaves in the settings store. The usual path is addProfiles() to fill the fake store, open() to
 * build the form over it, then click() to act and box(), caption() or the store to see the result.
 * Order matters: the form shows slot 1 as soon as it is built, so profiles go in before open(),
 * and a scripted answer or write failure is set before the click that meets it.
 */
#include "components/ActXpageInfo/DosselForm.h"
#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeSettingsStore.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace pandrel;
using pandrel::test::FakeMessageBoxes;
using pandrel::test::FakeSettingsStore;

namespace {

const QString kTitle = QStringLiteral("Kestrup[Pandrel]");
const QString kSaved = QStringLiteral("资料已保存,您可以继续添加资料或关闭此窗口进行其它操作。");

QString sec(int slot)
{
    return QStringLiteral("WebInfo%1").arg(slot);
}

class DosselFormTest : public ::testing::Test {
protected:
    // Profile n is named "site<n>", with password "pw<n>" and label "lab<n>" for field 16.
    void addProfiles(int count)
    {
        // Each slot gets exactly five entries, and tests count on that: three profiles make 15.
        // The other fields stay out of the store, so field 3 loads as an empty box and labels 17
        // to 22 fall back to a placeholder.
        for (int n = 1; n <= count; ++n) {
            store.set(sec(n), "1", QStringLiteral("site%1").arg(n));
            store.set(sec(n), "2", QStringLiteral("http://site%1.example/").arg(n));
            store.setProtected(sec(n), "15", QStringLiteral("pw%1").arg(n));
            store.set(sec(n), "16", QStringLiteral("custom%1").arg(n));
            store.set(sec(n), "difi16", QStringLiteral("lab%1").arg(n));
        }
    }
    // A second call replaces the form, so a reference returned by an earlier call must not be used
    // after it.
    DosselForm& open()
    {
        form = std::make_unique<DosselForm>(store, messages);
        return *form;
    }
    // Qt reports a focus widget only for the active window, so tests that look at the focus call
    // this first. A failed ASSERT here leaves just this helper, not the calling test.
    void showActive()
    {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void click(const char* name) { form->button(QLatin1String(name))->click(); }
    QString caption() const { return form->Label4()->text(); }
    QString box(int field) const { return form->TxtInput(field)->text(); }
    // One leftover entry is enough to count as an existing section, so a delete passes only when
    // it removed every key of the slot.
    bool sectionExists(int slot) const
    {
        for (const auto& [key, value] : store.all())
            if (std::get<1>(key) == sec(slot).toLower()) return true;
        return false;
    }

    FakeSettingsStore store;
    FakeMessageBoxes messages;
    // Declared last so that it is destroyed first, while the store and message boxes it was built
    // over still exist.
    std::unique_ptr<DosselForm> form;
};

TEST_F(DosselFormTest, StepsThroughStoredProfilesWithoutWrapping)
{
    addProfiles(3);
    DosselForm& f = open();
    EXPECT_EQ(caption(), "第1项");
    EXPECT_EQ(box(1), "site1");
    EXPECT_EQ(box(15), "pw1");
    EXPECT_EQ(f.TxtInput(15)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.Text2(16)->text(), "lab1");

    struct Step {
        const char* button;
        int slot;
    };
    // The third press in each direction is the one at the end of the list: forward from slot 3
    // stays on 3, and back from slot 1 stays on 1.
    const Step steps[] = {{"CmdForward", 2}, {"CmdForward", 3}, {"CmdForward", 3},
                          {"CmdBack", 2},    {"CmdBack", 1},    {"CmdBack", 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        click(step.button);
        EXPECT_EQ(f.ShownSlot(), step.slot);
        EXPECT_EQ(caption(), QStringLiteral("第%1项").arg(step.slot));
        EXPECT_EQ(box(1), QStringLiteral("site%1").arg(step.slot));
        EXPECT_EQ(box(15), QStringLiteral("pw%1").arg(step.slot));
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DosselFormTest, ReachesSlotsBeyondTwenty)
{
    addProfiles(25);
    DosselForm& f = open();
    // The form opens on slot 1, so 24 presses reach slot 25 and the other six have nowhere to go.
    for (int i = 0; i < 30; ++i)
        click("CmdForward");
    EXPECT_EQ(f.ShownSlot(), 25);
    EXPECT_EQ(caption(), "第25项");
}

// The caption keeps its box; its 9-point bold font holds one digit, and a
// longer number gets a font small enough to show the whole caption.
TEST_F(DosselFormTest, PositionCaptionShowsWholeInItsBox)
{
    addProfiles(120);
    open();
    QLabel* label = form->Label4();
    const QSize box = label->size();
    for (int slot = 1; slot <= 120; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(caption(), QStringLiteral("第%1项").arg(slot));
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(caption()),
                  label->contentsRect().width())
            << "in " << label->font().pointSizeF() << " points";
        EXPECT_TRUE(label->font().bold());
        if (slot < 10) {
            EXPECT_EQ(label->font().pointSizeF(), 9.0);
        }
        EXPECT_EQ(label->size(), box);
        click("CmdForward");
    }
}

// Field 3 is absent from the stored profiles, so text in its box can only have been typed.
// Stepping from slot 1 to 2 reloads the boxes and loses it; on slot 2 of 2 the press loads nothing
// and the text stays.
TEST_F(DosselFormTest, StepForwardDiscardsEditsOnlyWhenAProfileFollows)
{
    addProfiles(2);
    open();
    form->TxtInput(3)->setText("typed");
    click("CmdForward");
    EXPECT_EQ(box(1), "site2");
    EXPECT_EQ(box(3), "");

    form->TxtInput(3)->setText("typed again");
    click("CmdForward");
    EXPECT_EQ(caption(), "第2项");
    EXPECT_EQ(box(3), "typed again");
}

// Three spellings of the placeholder are kept apart across these tests: no colon for a label
// missing from a stored profile, an ASCII colon when the store is empty, a full-width colon after
// CmdNew. A stored label is shown as it is, even when it resembles a placeholder, as field 17 does
// here.
TEST_F(DosselFormTest, LabelBoxesShowStoredTextOrThePlaceholder)
{
    addProfiles(1);
    store.set(sec(1), "difi17", QStringLiteral("自 定 义："));
    open();
    EXPECT_EQ(form->Text2(16)->text(), "lab1");
    EXPECT_EQ(form->Text2(17)->text(), QStringLiteral("自 定 义："));
    for (int field = 18; field <= 22; ++field)
        EXPECT_EQ(form->Text2(field)->text(), QStringLiteral("自 定 义")) << field;
}

TEST_F(DosselFormTest, EmptyStoreShowsDesignerContentsAndSavesToSlotOne)
{
    DosselForm& f = open();
    EXPECT_EQ(caption(), "第1项");
    EXPECT_EQ(f.ShownSlot(), 1);
    for (int field = 16; field <= 22; ++field)
        EXPECT_EQ(f.Text2(field)->text(), QStringLiteral("自 定 义:"));

    f.TxtInput(1)->setText(QStringLiteral("我的资料"));
    f.TxtInput(15)->setText("secret");
    click("CmdSubmit");

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, kTitle);
    EXPECT_EQ(messages.shown[0].text, kSaved);
    EXPECT_EQ(messages.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::None);
    EXPECT_EQ(store.applyCalls, 1);
    // The 22 fields plus the 7 labels of fields 16 to 22 make 29, so boxes left empty are written
    // too, and a single apply call covers the whole save.
    EXPECT_EQ(store.all().size(), 29u);
    EXPECT_EQ(store.get(sec(1), "1"), QStringLiteral("我的资料"));
    EXPECT_EQ(store.protectedValue(kApp, sec(1), "15"), "secret");
    EXPECT_NE(store.get(sec(1), "15"), "secret");
    EXPECT_EQ(store.get(sec(1), "difi22"), QStringLiteral("自 定 义:"));
    EXPECT_EQ(f.ShownSlot(), 1);
}

TEST_F(DosselFormTest, NewProfileTakesTheFirstFreeSlotAndKeepsItsPlaceholders)
{
    addProfiles(3);
    DosselForm& f = open();
    showActive();
    click("CmdNew");
    EXPECT_EQ(caption(), "第4项");
    EXPECT_EQ(f.ShownSlot(), 4);
    for (int field = 1; field <= 22; ++field)
        EXPECT_EQ(box(field), "") << field;
    for (int field = 16; field <= 22; ++field)
        EXPECT_EQ(f.Text2(field)->text(), QStringLiteral("自 定 义："));
    QTRY_COMPARE(QApplication::focusWidget(), f.TxtInput(1));
    EXPECT_TRUE(store.all().size() == 3u * 5u) << "new writes nothing";

    // Neither neighbour step keeps the unsaved profile except ">>", which has nowhere to go.
    click("CmdForward");
    EXPECT_EQ(caption(), "第4项");

    // The label boxes are left alone, so the save has to store the placeholder text itself as
    // labels difi16 to difi22.
    f.TxtInput(1)->setText("site4");
    click("CmdSubmit");
    for (int field = 16; field <= 22; ++field)
        EXPECT_EQ(store.get(sec(4), QStringLiteral("difi%1").arg(field)),
                  QStringLiteral("自 定 义："));

    // With slot 4 now saved, CmdNew moves on to slot 5; stepping back drops that unsaved profile
    // and reloads slot 4.
    click("CmdNew");
    click("CmdBack");
    EXPECT_EQ(caption(), "第4项");
    EXPECT_EQ(box(1), "site4");
}

TEST_F(DosselFormTest, SaveWithoutNameIsRefusedAndKeepsBoxes)
{
    addProfiles(1);
    DosselForm& f = open();
    const auto before = store.all();

    click("CmdRefresh");
    EXPECT_EQ(box(1), "");
    EXPECT_EQ(f.Text2(16)->text(), "lab1") << "clear leaves the labels";
    f.TxtInput(2)->setText("kept");
    click("CmdSubmit");

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, kTitle);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("请输入'资料名称[网站名称]'"));
    EXPECT_EQ(messages.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(store.all(), before);
    EXPECT_EQ(box(2), "kept");

    // A name of blanks is a name.
    f.TxtInput(1)->setText(" ");
    click("CmdSubmit");
    EXPECT_EQ(messages.shown.back().text, kSaved);
    EXPECT_EQ(store.get(sec(1), "1"), " ");
}

TEST_F(DosselFormTest, FailedSaveSaysSoInsteadOfClaimingSuccess)
{
    addProfiles(1);
    open();
    form->TxtInput(2)->setText("changed");
    // Switched on after the profile is stored and loaded, so that the save is the step that fails.
    store.failWrites = true;
    click("CmdSubmit");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text, kSaved);
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(store.get(sec(1), "2"), "http://site1.example/");
}

// One delete scenario. In MiddleOfFour slot 2 of 4 is deleted and remaining is {1, 3, 4}: slot 2
// then holds site3 and slot 3 holds site4. The form stays on slot 2 but shows profile 3, which is
// why shownSlot and shownProfile are separate.
struct DeleteCase {
    const char* name;
    int profiles;
    int deleteSlot;
    MsgResult answer;
    std::vector<int> remaining; // former profile numbers, slot by slot
    int shownSlot;
    int shownProfile; // whose values the boxes show afterwards
};

class DosselDeleteTest : public DosselFormTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DosselDeleteTest, MovesLaterProfilesDownAndDropsTheLastSection)
{
    const DeleteCase& c = GetParam();
    addProfiles(c.profiles);
    DosselForm& f = open();
    for (int slot = 1; slot < c.deleteSlot; ++slot)
        click("CmdForward");
    ASSERT_EQ(f.ShownSlot(), c.deleteSlot);
    // Has to be set before the click, since the question is asked and answered inside it.
    messages.answer = c.answer;

    click("CmdDelete");

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, kTitle);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("确认您将删除此项填表资料！"));
    EXPECT_EQ(messages.shown[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::Exclamation);

    for (std::size_t i = 0; i < c.remaining.size(); ++i) {
        const int slot = int(i) + 1;
        const int former = c.remaining[i];
        SCOPED_TRACE(slot);
        EXPECT_EQ(store.get(sec(slot), "1"), QStringLiteral("site%1").arg(former));
        EXPECT_EQ(store.get(sec(slot), "difi16"), QStringLiteral("lab%1").arg(former));
        EXPECT_EQ(store.protectedValue(kApp, sec(slot), "15"), QStringLiteral("pw%1").arg(former));
        EXPECT_NE(store.get(sec(slot), "15"), QStringLiteral("pw%1").arg(former));
    }
    // MiddleOfFour leaves 3 profiles, so section 4 must be gone. Cancelled keeps all 4, which
    // gives 5, a slot that was never filled, and the check is skipped.
    const int goneSlot = int(c.remaining.size()) + 1;
    if (goneSlot <= c.profiles) {
        EXPECT_FALSE(sectionExists(goneSlot));
    }

    EXPECT_EQ(f.ShownSlot(), c.shownSlot);
    EXPECT_EQ(caption(), QStringLiteral("第%1项").arg(c.shownSlot));
    EXPECT_EQ(box(1), QStringLiteral("site%1").arg(c.shownProfile));
    EXPECT_EQ(box(15), QStringLiteral("pw%1").arg(c.shownProfile));
    EXPECT_EQ(f.Text2(16)->text(), QStringLiteral("lab%1").arg(c.shownProfile));
}

// LastOfFour has no later profile to move into slot 4, so the form steps back to 3. OnlyProfile
// empties the store yet expects the boxes to go on showing profile 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosselDeleteTest,
    ::testing::Values(DeleteCase{"MiddleOfFour", 4, 2, MsgResult::Ok, {1, 3, 4}, 2, 3},
                      DeleteCase{"LastOfFour", 4, 4, MsgResult::Ok, {1, 2, 3}, 3, 3},
                      DeleteCase{"OnlyProfile", 1, 1, MsgResult::Ok, {}, 1, 1},
                      DeleteCase{"Cancelled", 4, 2, MsgResult::Cancel, {1, 2, 3, 4}, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// No answer is scripted, so the fake's default has to confirm the question; the ASSERT ends the
// test if it did not. The save then writes what the boxes still show, password included.
TEST_F(DosselFormTest, DeletedOnlyProfileCanBeSavedBack)
{
    addProfiles(1);
    open();
    click("CmdDelete");
    ASSERT_FALSE(sectionExists(1));
    click("CmdSubmit");
    EXPECT_EQ(store.get(sec(1), "1"), "site1");
    EXPECT_EQ(store.protectedValue(kApp, sec(1), "15"), "pw1");
}

TEST_F(DosselFormTest, RefusedDeleteChangesNothingAndStaysOnTheProfile)
{
    // Slot 2 needs later profiles moved down, slot 4 only a removal, so both paths meet the
    // failing store.
    for (int slot : {2, 4}) {
        SCOPED_TRACE(slot);
        store = FakeSettingsStore();
        addProfiles(4);
        open();
        for (int i = 1; i < slot; ++i)
            click("CmdForward");
        const auto before = store.all();
        store.failWrites = true;
        click("CmdDelete");
        EXPECT_EQ(store.all(), before);
        EXPECT_EQ(form->ShownSlot(), slot);
        EXPECT_EQ(caption(), QStringLiteral("第%1项").arg(slot));
        EXPECT_EQ(box(1), QStringLiteral("site%1").arg(slot));
    }
}

TEST_F(DosselFormTest, RepairEmptiesTheLearnedListsOnlyOnOk)
{
    const QString question = QStringLiteral(
        "引起填表混乱的主要原因为，使用[功能扩展]项时没有正确的选择对应的填表项修改方法有两个："
        "\r\n1.选择取消--之后正确使用[功能扩展]填写一遍失真表格；\r\n2.选择确定--恢复程序安装时的"
        "默认值。");
    for (MsgResult answer : {MsgResult::Cancel, MsgResult::Ok}) {
        SCOPED_TRACE(int(answer));
        store = FakeSettingsStore();
        messages.shown.clear();
        // Shares the section with the numbered lists but is not one of them, so a repair that
        // wiped the whole section would show up here.
        store.set("Tag", "RegAlready", "RegAlready");
        for (int k = 1; k <= 22; ++k)
            store.set("Tag", QString::number(k), "|name|");
        open();
        messages.answer = answer;
        click("CmdFunction");
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].title, "Quorrant");
        EXPECT_EQ(messages.shown[0].text, question);
        EXPECT_EQ(messages.shown[0].buttons, MsgButtons::OkCancel);
        EXPECT_EQ(messages.shown[0].icon, MsgIcon::Exclamation);
        const QString expected = answer == MsgResult::Ok ? "|" : "|name|";
        for (int k = 1; k <= 22; ++k)
            EXPECT_EQ(store.get("Tag", QString::number(k)), expected);
        EXPECT_EQ(store.get("Tag", "RegAlready"), "RegAlready");
    }
}

// A line box holds 32,767 characters unless told otherwise; the editor's boxes
// have no limit, so a longer stored value is shown and saved back whole.
TEST_F(DosselFormTest, LongValuesSurviveShowingAndSaving)
{
    // 40,000 characters, past the 32,767 limit. Each field adds its own number at the end, so a
    // cut tail or a value in the wrong box shows: "3" makes 40,001 and "15" makes 40,002.
    const QString text = QString(20000, QChar(0x5B57)) + QString(20000, QLatin1Char('a'));
    addProfiles(1);
    store.set(sec(1), "3", text + "3");
    store.setProtected(sec(1), "15", text + "15");
    store.set(sec(1), "difi16", text + "16");
    open();
    EXPECT_EQ(box(3).size(), 40001);
    EXPECT_EQ(box(15).size(), 40002);
    EXPECT_EQ(form->Text2(16)->text().size(), 40002);
    form->TxtInput(4)->insert(text + "4");
    EXPECT_EQ(box(4).size(), 40001);

    click("CmdSubmit");
    EXPECT_TRUE(store.get(sec(1), "3") == text + "3");
    EXPECT_TRUE(store.protectedValue(kApp, sec(1), "15") == text + "15");
    EXPECT_TRUE(store.get(sec(1), "difi16") == text + "16");
    EXPECT_TRUE(store.get(sec(1), "4") == text + "4");
}

// Enter presses the focused button, as Space does.
TEST_F(DosselFormTest, EnterPressesTheFocusedButton)
{
    addProfiles(2);
    // The loop also presses the delete and repair buttons; with Cancel their questions change
    // nothing.
    messages.answer = MsgResult::Cancel;
    open();
    showActive();
    for (QPushButton* button : form->findChildren<QPushButton*>()) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(button->objectName().toStdString() +
                         (key == Qt::Key_Enter ? " Enter" : " Return"));
            QSignalSpy clicked(button, &QPushButton::clicked);
            // A press can move the focus elsewhere, as CmdNew does to the name box, so it is set
            // and awaited anew for each key.
            button->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), button);
            QTest::keyClick(QApplication::focusWidget(), key);
            EXPECT_EQ(clicked.count(), 1);
        }
    }
    // Guards the loop above, which would pass without testing anything if no button were found.
    EXPECT_EQ(form->findChildren<QPushButton*>().size(), 7);
}

TEST_F(DosselFormTest, LabelBoxLooksLikeACaptionUntilEntered)
{
    addProfiles(1);
    DosselForm& f = open();
    showActive();
    QLineEdit* label = f.Text2(16);
    EXPECT_FALSE(label->hasFrame());

    label->setFocus();
    QTRY_VERIFY(label->hasFocus());
    EXPECT_TRUE(label->hasFrame());
    EXPECT_EQ(label->selectionStart(), 0);
    EXPECT_EQ(label->selectedText(), "lab1");
    EXPECT_NE(label->palette().color(QPalette::Base), f.palette().color(QPalette::Window));

    // A click on the bare frame hands the focus to the save button.
    auto* frame = f.findChild<QFrame*>("Frame1");
    // Aims 4 pixels inside the right edge at half height, to hit the frame itself and not a box
    // within it.
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(frame->width() - 4, frame->height() / 2));
    QTRY_COMPARE(QApplication::focusWidget(), f.button("CmdSubmit"));
    EXPECT_FALSE(label->hasFrame());
    EXPECT_EQ(label->palette().color(QPalette::Base), f.palette().color(QPalette::Window));
    EXPECT_EQ(label->text(), "lab1");
}

} // namespace
