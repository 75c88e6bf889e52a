/*
 * Shows message boxes with Qt Widgets and Chinese button captions. The modal path builds the box
 * on the stack, runs it and maps the clicked button back to a result; the notice path leaves a box
 * on the heap and returns at once. Both share the icon mapping and keep the box above other
 * windows.
 */
#include "platform/qt/QtMessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace pandrel {

namespace {

QMessageBox::Icon qtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

MsgResult QtMessageBoxes::show(const QString& title, const QString& text, MsgButtons buttons,
                               MsgIcon icon)
{
    QMessageBox box(qtIcon(icon), title, text);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // These stay null unless the chosen set has such a button; they later pick the escape button
    // and identify the answer.
    QAbstractButton* cancel = nullptr;
    QAbstractButton* no = nullptr;
    switch (buttons) {
    case MsgButtons::Ok:
        box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        break;
    case MsgButtons::OkCancel:
        box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        break;
    case MsgButtons::YesNo:
        box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        break;
    }
    // The buttons are custom ones, so the box is told which of them Escape and the window's close
    // button stand for. A lone OK button needs no such hint, since Qt then uses it for Escape.
    if (cancel)
        box.setEscapeButton(cancel);
    else if (no)
        box.setEscapeButton(no);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (buttons == MsgButtons::YesNo)
        return (clicked && clicked == no) ? MsgResult::No : MsgResult::Yes;
    if (buttons == MsgButtons::OkCancel && (!clicked || clicked == cancel))
        return MsgResult::Cancel;
    return MsgResult::Ok;
}

void QtMessageBoxes::inform(const QString& title, const QString& text, MsgIcon icon)
{
    auto* box = new QMessageBox(qtIcon(icon), title, text);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    // No caller keeps the pointer, so the box deletes itself when it closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

} // namespace pandrel
