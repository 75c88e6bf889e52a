/*
 * Builds the profile editor and lets the user page through, change, add and delete the numbered
 * profiles in the settings store. m_shownSlot is the shared state: navigation and CmdNew_Click()
 * set it, and saving and deleting act on the slot it names. Reads go straight through StoreLayout,
 * while changes are gathered as a list of steps and applied as one batch. The focus and click
 * handlers are reached through eventFilter(), which buildLayout() installs, so the layout has to
 * exist before a profile is loaded.
 */
#include "components/ActXpageInfo/DosselForm.h"

#include "platform/qt/Twips.h"

#include "common/StoreLayout.h"
#include "platform/MessageBoxes.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <limits>
#include <vector>

namespace pandrel {

namespace {

const QString kTitle = QStringLiteral("Kestrup[Pandrel]");
// The library's application title; the repair question carries no title of its own.
const QString kLibraryTitle = QStringLiteral("Quorrant");
// Three captions for a custom field without a name of its own: the first as the form is built, the
// second for a loaded profile without a stored label, the third after CmdNew_Click(). They differ
// in the colon: ASCII, none and full-width.
const QString kDesignLabel = QStringLiteral("自 定 义:");
const QString kEmptyLabel = QStringLiteral("自 定 义");
const QString kNewLabel = QStringLiteral("自 定 义：");

// One row places a caption and its box in twips; both share top. label1Index only goes into the
// caption's object name and does not follow the field order: field 8 has index 16.
struct CaptionRow {
    const char* text;
    int label1Index;
    int captionLeft;
    int captionWidth;
    int boxLeft;
    int boxWidth;
    int top;
};

// Fields 1 … 15, in field order.
const CaptionRow kCaptionRows[] = {
    {"1.资料名称[网站名称]:", 0, 240, 2205, 2520, 3855, 720},
    {"2.网    址:", 1, 240, 1155, 1440, 4935, 1080},
    {"3.关 键 词:", 2, 240, 1155, 1440, 4935, 1440},
    {"4.网站简介:", 3, 240, 1155, 1440, 4935, 1800},
    {"5.公司名称:", 4, 240, 1155, 1440, 4935, 2160},
    {"6.地    址:", 5, 240, 1155, 1440, 4935, 2520},
    {"7.邮    编:", 6, 240, 1155, 1440, 4935, 2880},
    {"8.登 录 名:", 16, 240, 1155, 1440, 4935, 3240},
    {"9.所在城市:", 17, 240, 1155, 1440, 4935, 3600},
    {"10.姓    名:", 8, 120, 1260, 1440, 4935, 3960},
    {"11.电子邮件:", 9, 120, 1260, 1440, 4935, 4320},
    {"12.电    话:", 10, 6480, 1260, 7800, 3495, 720},
    {"13.传    真:", 12, 6480, 1260, 7800, 3495, 1080},
    {"14.身份证号:", 13, 6480, 1260, 7800, 3495, 1440},
    {"15.密    码:", 14, 6480, 1260, 7800, 3495, 1800},
};

constexpr int kBoxHeight = 300;
constexpr int kCaptionHeight = 210;
constexpr int kLabelBoxHeight = 270;
// A line box cuts its text at 32,767 characters by default, and a save would
// then store the shortened value.
constexpr int kNoLengthLimit = std::numeric_limits<int>::max();
// Below this a caption would be unreadable; only slots past 999 come near it.
constexpr qreal kSmallestPositionPoints = 6.0;

// The families are tried in list order, so the first one installed is used. Sizes are in points
// and may be fractional, which the half-point steps of fitPosition() rely on.
QFont songti(qreal points, bool bold)
{
    QFont font;
    // 宋体 is rarely installed here; the CJK font the package pulls in stands in.
    font.setFamilies(
        {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

// The boxes must exist before UserControl_Initialize() loads the first profile into them. Store
// and message boxes are held by reference and must outlive the form.
DosselForm::DosselForm(ISettingsStore& store, IMessageBoxes& messages, QWidget* parent)
    : QWidget(parent), m_store(store), m_messages(messages)
{
    buildLayout();
    UserControl_Initialize();
}

QRect DosselForm::twips(int left, int top, int width, int height) const
{
    return Twips::rect(*this, left, top, width, height);
}

// Places the button inside m_frame1, which has to be created first. The object name is what
// button() searches by.
QPushButton* DosselForm::addButton(const char* name, const QString& text, int left, int top,
                                   int width, int height)
{
    auto* button = new QPushButton(text, m_frame1);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(twips(left, top, width, height));
    // Enter presses the focused button, as Space does; outside a dialog Qt
    // leaves that to buttons marked so.
    button->setAutoDefault(true);
    return button;
}

// Gives null when no button has that name.
QPushButton* DosselForm::button(const QString& name) const
{
    return findChild<QPushButton*>(name);
}

// Runs once, from the constructor. The frame comes first because the other widgets are its
// children, and their positions count from its corner.
void DosselForm::buildLayout()
{
    setFont(songti(9, false));
    resize(twips(0, 0, 11505, 5835).size());

    m_frame1 = new QFrame(this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_frame1->setGeometry(twips(0, -80, 11480, 5880));
    m_frame1->installEventFilter(this);

    auto* hint =
        new QLabel(QStringLiteral("[在此窗口可修改或添加新的填表资料，请根据填表类型选择适合的"
                                  "项目填写（其中'资料名称'必填）]"),
                   m_frame1);
    hint->setObjectName(QStringLiteral("Label2"));
    hint->setGeometry(twips(240, 240, 8100, 180));

    const QFont captionFont = songti(10.5, false);
    for (int field = 1; field <= kFields; ++field) {
        auto* box = new QLineEdit(m_frame1);
        box->setObjectName(QStringLiteral("TxtInput%1").arg(field));
        box->setMaxLength(kNoLengthLimit);
        // The array is indexed by the field number itself, counted from 1, as TxtInput() callers
        // expect.
        m_txtInput[std::size_t(field)] = box;
        if (field < kFirstCustom) {
            const CaptionRow& row = kCaptionRows[field - 1];
            auto* caption = new QLabel(QString::fromUtf8(row.text), m_frame1);
            caption->setObjectName(QStringLiteral("Label1_%1").arg(row.label1Index));
            caption->setFont(captionFont);
            caption->setGeometry(twips(row.captionLeft, row.top, row.captionWidth, kCaptionHeight));
            box->setGeometry(twips(row.boxLeft, row.top, row.boxWidth, kBoxHeight));
        } else {
            // Custom rows lie 360 twips apart: the first at 2160, the third at 2160 + 360 * 2 =
            // 2880.
            const int top = 2160 + 360 * (field - kFirstCustom);
            auto* label = new QLineEdit(kDesignLabel, m_frame1);
            label->setObjectName(QStringLiteral("Text2_%1").arg(field));
            label->setMaxLength(kNoLengthLimit);
            label->setGeometry(twips(6480, top, 1200, kLabelBoxHeight));
            setCaptionLook(label, true);
            // Focus changes of the label box reach Text2_GotFocus() and Text2_LostFocus() only
            // through this filter.
            label->installEventFilter(this);
            m_text2[std::size_t(field)] = label;
            box->setGeometry(twips(7800, top, 3495, kBoxHeight));
        }
    }
    // Only the display is masked; text() still gives the clear password, which saving passes on to
    // be sealed.
    TxtInput(StoreLayout::kPasswordField)->setEchoMode(QLineEdit::Password);

    m_cmdSubmit = addButton("CmdSubmit", QStringLiteral("确认保存"), 1200, 4800, 1095, 375);
    QPushButton* back = addButton("CmdBack", QStringLiteral("<<"), 2520, 4800, 975, 375);
    m_label4 = new QLabel(QStringLiteral("第1项"), m_frame1);
    m_label4->setObjectName(QStringLiteral("Label4"));
    m_label4->setAlignment(Qt::AlignCenter);
    m_label4->setGeometry(twips(3645, 4900, 525, 180));
    // Measures the caption against the label's width, so text and geometry have to be set before
    // it.
    fitPosition();
    QPushButton* forward = addButton("CmdForward", QStringLiteral(">>"), 4320, 4800, 1095, 375);
    QPushButton* add = addButton("CmdNew", QStringLiteral("添加资料"), 5520, 4800, 1095, 375);
    QPushButton* repair =
        addButton("CmdFunction", QStringLiteral("功能扩展修正"), 1200, 5400, 2295, 375);
    repair->setToolTip(QStringLiteral("处理由于不正确使用功能扩展而引起的填写表格失真。"));
    QPushButton* clear = addButton("CmdRefresh", QStringLiteral("重  写"), 4320, 5400, 1095, 375);
    QPushButton* remove = addButton("CmdDelete", QStringLiteral("删   除"), 5520, 5400, 1095, 375);

    auto* note = new QLabel(
        QStringLiteral(
            "注:请根据填表目的选择填表内容及项目，一般申请登录网站填写[1-11]，"
            "个人申请资料填写[8-15]，也可全部填写，程序将根据网页要求内容自动识别"
            "应填写的内容提交。可根据需要添加自定义项目,或修改自定义项目标题。-参见帮助"),
        m_frame1);
    note->setObjectName(QStringLiteral("Label3"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setGeometry(twips(7440, 4700, 3855, 1095));

    connect(m_cmdSubmit, &QPushButton::clicked, this, &DosselForm::CmdSubmit_Click);
    connect(back, &QPushButton::clicked, this, &DosselForm::CmdBack_Click);
    connect(forward, &QPushButton::clicked, this, &DosselForm::CmdForward_Click);
    connect(add, &QPushButton::clicked, this, &DosselForm::CmdNew_Click);
    connect(repair, &QPushButton::clicked, this, &DosselForm::CmdFunction_Click);
    connect(clear, &QPushButton::clicked, this, &DosselForm::CmdRefresh_Click);
    connect(remove, &QPushButton::clicked, this, &DosselForm::CmdDelete_Click);

    // Fields top to bottom, left column first, then the buttons.
    QWidget* previous = nullptr;
    // setTabOrder() links two widgets at a time, so the lambda remembers the last one by
    // reference. The first call has no predecessor and only records its widget.
    auto chain = [&previous](QWidget* next) {
        if (previous) setTabOrder(previous, next);
        previous = next;
    };
    for (int field = 1; field <= kFields; ++field) {
        // A custom field's label comes before its value box, so tabbing reaches the name first.
        if (field >= kFirstCustom) chain(Text2(field));
        chain(TxtInput(field));
    }
    for (QWidget* w :
         {static_cast<QWidget*>(m_cmdSubmit), static_cast<QWidget*>(back),
          static_cast<QWidget*>(forward), static_cast<QWidget*>(add), static_cast<QWidget*>(repair),
          static_cast<QWidget*>(clear), static_cast<QWidget*>(remove)})
        chain(w);
    // Giving the form the focus puts the cursor into the profile name.
    setFocusProxy(TxtInput(1));
}

// As a caption the box loses its frame and takes the window colour, so it looks like a plain label
// until it is edited. The colours come from the form's palette because the box's own Base colour
// has been overwritten by an earlier call.
void DosselForm::setCaptionLook(QLineEdit* box, bool caption)
{
    box->setFrame(!caption);
    QPalette look = box->palette();
    look.setColor(QPalette::Base, palette().color(caption ? QPalette::Window : QPalette::Base));
    box->setPalette(look);
}

void DosselForm::UserControl_Initialize()
{
    // Starting from 0 makes the forward step try slot 1. If that slot has no profile, the step
    // returns early and the number stays 0.
    m_shownSlot = 0;
    CmdForward_Click();
    // An empty store keeps the designer contents; a save must still go to slot 1.
    if (m_shownSlot == 0) m_shownSlot = 1;
}

// Fills the boxes only; m_shownSlot and the position caption are left to the caller. Text typed
// but not saved is replaced.
void DosselForm::ShowProfile(qint16 slot)
{
    for (int field = 1; field <= kFields; ++field) {
        TxtInput(field)->setText(StoreLayout::fieldValue(m_store, slot, field));
        if (field >= kFirstCustom) {
            const QString label = StoreLayout::customLabel(m_store, slot, field);
            Text2(field)->setText(label.isEmpty() ? kEmptyLabel : label);
        }
    }
}

void DosselForm::showPosition()
{
    m_label4->setText(QStringLiteral("第") + QString::number(m_shownSlot) + QStringLiteral("项"));
    fitPosition();
}

// The caption's box holds "第1项" in its 9-point font but not a number of two
// digits or more; those take the largest size, in half points, that shows
// the whole caption in the same box.
void DosselForm::fitPosition()
{
    // Starts from 9 points each time, so going back from a long number to a short one restores the
    // larger size.
    QFont font = songti(9, true);
    const int room = m_label4->contentsRect().width();
    // Tries 9, 8.5, 8 and so on. The last size it can reach is 6, which is kept even if the text
    // is still too wide.
    while (font.pointSizeF() > kSmallestPositionPoints &&
           QFontMetrics(font).horizontalAdvance(m_label4->text()) > room)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    m_label4->setFont(font);
}

void DosselForm::CmdForward_Click()
{
    // Checked before adding, because 32767 + 1 does not fit a qint16 and would turn negative.
    if (m_shownSlot == std::numeric_limits<qint16>::max()) return;
    const qint16 next = qint16(m_shownSlot + 1);
    // Without a profile in the next slot the form stays as it is, including unsaved text.
    if (!StoreLayout::hasProfile(m_store, next)) return;
    m_shownSlot = next;
    ShowProfile(m_shownSlot);
    showPosition();
}

void DosselForm::CmdBack_Click()
{
    // Slot 1 is the lowest, so the step back ends there.
    if (m_shownSlot < 2) return;
    --m_shownSlot;
    ShowProfile(m_shownSlot);
    showPosition();
}

void DosselForm::CmdSubmit_Click()
{
    // The name is required because hasProfile() judges a slot by field 1 alone. A profile saved
    // without it would look like a free slot and end the paging before the profiles behind it.
    if (TxtInput(1)->text().isEmpty()) {
        m_messages.show(kTitle, QStringLiteral("请输入'资料名称[网站名称]'"), MsgButtons::Ok,
                        MsgIcon::Exclamation);
        return;
    }
    std::vector<StoreOp> ops;
    // Every field is written, empty ones included, so clearing a box and saving also clears the
    // stored value.
    for (int field = 1; field <= kFields; ++field) {
        ops.push_back(StoreLayout::writeField(m_shownSlot, field, TxtInput(field)->text()));
        if (field >= kFirstCustom)
            ops.push_back(StoreLayout::writeCustomLabel(m_shownSlot, field, Text2(field)->text()));
    }
    // The whole profile commits at once; a failed save must not claim success.
    if (!StoreLayout::apply(m_store, ops)) {
        m_messages.show(kTitle, QStringLiteral("资料未能保存，请稍后重试。"), MsgButtons::Ok,
                        MsgIcon::Exclamation);
        return;
    }
    m_messages.show(kTitle,
                    QStringLiteral("资料已保存,您可以继续添加资料或关闭此窗口进行其它操作。"),
                    MsgButtons::Ok, MsgIcon::None);
}

// Prepares an empty form for the first free slot: with 1, 2 and 3 in use it picks 4. The store is
// not touched until the user saves.
void DosselForm::CmdNew_Click()
{
    for (int field = 1; field <= kFields; ++field) {
        TxtInput(field)->clear();
        if (field >= kFirstCustom) Text2(field)->setText(kNewLabel);
    }
    qint16 slot = 1;
    // The upper bound keeps the increment within qint16.
    while (slot < std::numeric_limits<qint16>::max() && StoreLayout::hasProfile(m_store, slot))
        ++slot;
    m_shownSlot = slot;
    showPosition();
    TxtInput(1)->setFocus();
}

// Empties the value boxes only. Custom labels, the store and the slot number stay, so a save
// afterwards writes to the same slot.
void DosselForm::CmdRefresh_Click()
{
    for (int field = 1; field <= kFields; ++field)
        TxtInput(field)->clear();
}

void DosselForm::CmdDelete_Click()
{
    if (m_messages.show(kTitle, QStringLiteral("确认您将删除此项填表资料！"), MsgButtons::OkCancel,
                        MsgIcon::Exclamation) != MsgResult::Ok)
        return;

    // Every later profile moves down one slot and the last section goes, all in
    // one transaction, so an interrupted delete leaves neither a gap nor a twin.
    std::vector<StoreOp> ops;
    // An int, so last + 1 cannot wrap at the top of the qint16 range. Example: with profiles 1 to
    // 4 and slot 2 shown, 3 is copied to 2 and 4 to 3, and then section 4 is deleted.
    int last = m_shownSlot;
    while (last < std::numeric_limits<qint16>::max() &&
           StoreLayout::hasProfile(m_store, last + 1)) {
        for (int field = 1; field <= kFields; ++field) {
            // The values are read while the list is built, before the batch changes the store, so
            // each copy sees the old contents. The password is read in clear and sealed again by
            // its write step.
            ops.push_back(StoreLayout::writeField(
                last, field, StoreLayout::fieldValue(m_store, last + 1, field)));
            if (field >= kFirstCustom)
                ops.push_back(StoreLayout::writeCustomLabel(
                    last, field, StoreLayout::customLabel(m_store, last + 1, field)));
        }
        ++last;
    }
    // last is now the end of the run. Its contents have been copied down if it lies above the
    // shown slot, so its section can go as a whole.
    ops.push_back(StoreLayout::deleteProfile(last));

    // If the deleted profile was in slot 1, CmdBack_Click() returns at once: the boxes keep its
    // values and a save puts them back into slot 1.
    if (last == m_shownSlot) {
        // Nothing followed: the boxes load the slot before its section goes,
        // then step back as "<<" does.
        ShowProfile(m_shownSlot);
        // A delete the store refused leaves the profile in place, so the editor stays on it.
        if (StoreLayout::apply(m_store, ops)) CmdBack_Click();
    } else {
        // The next profile moved into this slot; the editor stays on it.
        StoreLayout::apply(m_store, ops);
        // Read back from the store, so the form shows the profile that moved up, or the old one if
        // the batch was refused.
        ShowProfile(m_shownSlot);
    }
}

// Resets only the learned tag lists, and only after the user agrees; profiles and their labels
// stay.
void DosselForm::CmdFunction_Click()
{
    const QString question = QStringLiteral(
        "引起填表混乱的主要原因为，使用[功能扩展]项时没有正确的选择对应的填表项修改方法有"
        "两个：\r\n1.选择取消--之后正确使用[功能扩展]填写一遍失真表格；\r\n2.选择确"
        "定--恢复程序安装时的默认值。");
    if (m_messages.show(kLibraryTitle, question, MsgButtons::OkCancel, MsgIcon::Exclamation) !=
        MsgResult::Ok)
        return;
    StoreLayout::apply(m_store, StoreLayout::resetLearnedLists());
}

void DosselForm::Text2_GotFocus(int index)
{
    QLineEdit* box = Text2(index);
    setCaptionLook(box, false);
    // The whole text is selected, so typing replaces the old caption.
    box->setSelection(0, int(box->text().length()));
}

void DosselForm::Text2_LostFocus(int index)
{
    setCaptionLook(Text2(index), true);
}

// Moving the focus to the save button takes it away from a custom label being edited, which gives
// that box its caption look again.
void DosselForm::Frame1_Click()
{
    m_cmdSubmit->setFocus();
}

// Returns false throughout, so the watched widgets still handle their events themselves.
bool DosselForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_frame1) {
        // A click counts when the left button is released inside the frame; dragging out before
        // the release cancels it.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            m_frame1->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            Frame1_Click();
        return false;
    }
    for (int field = kFirstCustom; field <= kFields; ++field) {
        if (watched != Text2(field)) continue;
        if (event->type() == QEvent::FocusIn) {
            Text2_GotFocus(field);
            // A mouse press that gave the focus moves the cursor afterwards;
            // select again once it has.
            QMetaObject::invokeMethod(
                Text2(field), [box = Text2(field)] { box->selectAll(); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::FocusOut) {
            Text2_LostFocus(field);
        }
        break;
    }
    return false;
}

} // namespace pandrel
