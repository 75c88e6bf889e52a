/*
 * Shows real modal boxes through QtMessageBoxes and answers them from inside, since show() does
 * not return until the box is closed. A polling timer, started before show(), runs in the box's
 * own event loop, records title, text, icon and button count, then clicks a button or rejects the
 * box. The checks follow after show() returns.
 */
#include "platform/qt/QtMessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace pandrel;

namespace {

struct BoxCase {
    const char* name;
    MsgButtons buttons;
    MsgIcon icon;
    QMessageBox::Icon qtIcon;
    // Must equal the button's text exactly, with any mnemonic ampersand.
    const char* press; // button text, or nullptr for the Escape key
    MsgResult expected;
    int buttonCount;
};

class MessageBoxesTest : public ::testing::TestWithParam<BoxCase> {
protected:
    // Answers the next modal box once it shows, recording what it looked like.
    void answerWhenShown(const std::function<void(QMessageBox*)>& answer)
    {
        // On the heap because it must outlive this call: it fires later, while show() blocks. It
        // deletes itself once a box was found.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, answer] {
            // Null until a modal widget is up, and the cast also passes over modal widgets of
            // other kinds; in both cases the next tick, 10 ms later, tries again.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Stopped before the answer is given, so that no further tick can answer a second
                // time.
                timer->stop();
                timer->deleteLater();
                answer(box);
            }
        });
        timer->start(10);
    }
};

TEST_P(MessageBoxesTest, ShowsTheGivenBoxAndReportsTheAnswer)
{
    const BoxCase& c = GetParam();
    QString seenTitle, seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    int seenButtons = 0;
    // Capturing locals by reference works because the answer runs during show() below, while they
    // are still alive.
    answerWhenShown([&](QMessageBox* box) {
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        seenButtons = int(box->buttons().size());
        if (!c.press) {
            // Ends the box without a clicked button. What show() reports then depends on the
            // button set: Ok when that is the one button, Cancel for Ok and Cancel.
            box->reject();
            return;
        }
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QString::fromUtf8(c.press)) button->click();
        }
    });
    QtMessageBoxes boxes;
    const MsgResult result =
        boxes.show(QStringLiteral("填表"), QStringLiteral("请先选择资料"), c.buttons, c.icon);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(seenTitle, QStringLiteral("填表"));
    EXPECT_EQ(seenText, QStringLiteral("请先选择资料"));
    EXPECT_EQ(seenIcon, c.qtIcon);
    EXPECT_EQ(seenButtons, c.buttonCount);
}

// Between them the cases cover the five icons used here and both ways out of a box, by button and
// by closing. The name of a case becomes part of the test's name, where GoogleTest allows just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxesTest,
    ::testing::Values(BoxCase{"OkPressed", MsgButtons::Ok, MsgIcon::Information,
                              QMessageBox::Information, "确定", MsgResult::Ok, 1},
                      BoxCase{"OkClosed", MsgButtons::Ok, MsgIcon::Exclamation,
                              QMessageBox::Warning, nullptr, MsgResult::Ok, 1},
                      BoxCase{"OkCancelOk", MsgButtons::OkCancel, MsgIcon::Exclamation,
                              QMessageBox::Warning, "确定", MsgResult::Ok, 2},
                      BoxCase{"OkCancelCancel", MsgButtons::OkCancel, MsgIcon::Question,
                              QMessageBox::Question, "取消", MsgResult::Cancel, 2},
                      BoxCase{"OkCancelClosed", MsgButtons::OkCancel, MsgIcon::None,
                              QMessageBox::NoIcon, nullptr, MsgResult::Cancel, 2},
                      BoxCase{"YesNoNo", MsgButtons::YesNo, MsgIcon::Critical,
                              QMessageBox::Critical, "否", MsgResult::No, 2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
