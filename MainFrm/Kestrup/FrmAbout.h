#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace pandrel {

// The About box; one at a time, shown without blocking the resident window.
class FrmAbout final : public QDialog {
    Q_OBJECT
public:
    explicit FrmAbout(QWidget* owner);

    QLabel* picIcon;
    QLabel* lblTitle;
    QLabel* lblDescription;
    QLabel* lblVersion;
    QLabel* lblDisclaimer;
    QPushButton* cmdOK;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Form_Load(QWidget* owner);
};

} // namespace pandrel
