/*
 * Declares the profile editing widget, whose commands are plain public methods that a caller can
 * run without a mouse click. They share the slot number and two arrays of box pointers addressed
 * by field number. The store and the message boxes come in through the constructor.
 */
#pragma once

#include "common/StoreLayout.h"

#include <QWidget>
#include <array>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pandrel {

class ISettingsStore;
class IMessageBoxes;

// The profile editor: one profile slot at a time in 22 value boxes, read from
// and written to the settings store at the moment each command runs.
class DosselForm final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFields = StoreLayout::kFieldCount;
    static constexpr int kFirstCustom = StoreLayout::kFirstCustomField;

    DosselForm(ISettingsStore& store, IMessageBoxes& messages, QWidget* parent = nullptr);

    qint16 ShownSlot() const { return m_shownSlot; }
    void ShowProfile(qint16 slot);

    void CmdForward_Click();
    void CmdBack_Click();
    void CmdSubmit_Click();
    void CmdNew_Click();
    void CmdRefresh_Click();
    void CmdDelete_Click();
    void CmdFunction_Click();
    void Text2_GotFocus(int index);
    void Text2_LostFocus(int index);
    void Frame1_Click();

    // The boxes by field number (value boxes 1 … 22, label boxes 16 … 22).
    QLineEdit* TxtInput(int field) const { return m_txtInput.at(std::size_t(field)); }
    QLineEdit* Text2(int field) const { return m_text2.at(std::size_t(field)); }
    QLabel* Label4() const { return m_label4; }
    QPushButton* button(const QString& name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UserControl_Initialize();
    void buildLayout();
    void showPosition();
    void fitPosition();
    void setCaptionLook(QLineEdit* box, bool caption);
    QPushButton* addButton(const char* name, const QString& text, int left, int top, int width,
                           int height);
    QRect twips(int left, int top, int width, int height) const;

    // Kept as references, so both objects must outlive the form.
    ISettingsStore& m_store;
    IMessageBoxes& m_messages;
    qint16 m_shownSlot = 0;
    QFrame* m_frame1 = nullptr;
    QLabel* m_label4 = nullptr;
    QPushButton* m_cmdSubmit = nullptr;
    // One entry more than there are fields, so field 22 sits at index 22 and the accessors
    // subtract nothing. They go through at(): 0 passes the bounds check, while 23, or a negative
    // number turned into a huge size_t, throws std::out_of_range.
    std::array<QLineEdit*, kFields + 1> m_txtInput{};
    std::array<QLineEdit*, kFields + 1> m_text2{};
};

} // namespace pandrel
