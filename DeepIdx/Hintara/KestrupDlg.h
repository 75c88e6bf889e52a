#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;

namespace pandrel {

class IWindowSystem;

// The tip window: asks the user to click into a text box of the page first.
class KestrupDlg final : public QDialog {
    Q_OBJECT
public:
    explicit KestrupDlg(IWindowSystem* windows = nullptr);

    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr;

    // Placement is given in twips; this converts with the screen's logical DPI.
    static QPixmap logo();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Command1_Click();

    IWindowSystem* m_windows;
    QPixmap m_logo;
    bool m_placed = false;
};

} // namespace pandrel
