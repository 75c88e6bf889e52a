#pragma once

#include <QFont>
#include <QLabel>
#include <QWidget>

namespace pandrel {

// A few word-wrapped labels have a fixed size that their text outgrows in the
// default font. They keep the size and take the largest font, in half points
// down from their own, that shows every line inside the label and inside the
// window around it.
inline void fitLabelText(QLabel& label, qreal smallestPoints = 6.0)
{
    QRect visible = label.geometry();
    if (const QWidget* parent = label.parentWidget()) visible = visible.intersected(parent->rect());
    QFont font = label.font();
    for (qreal points = font.pointSizeF(); points >= smallestPoints; points -= 0.5) {
        font.setPointSizeF(points);
        label.setFont(font);
        if (label.heightForWidth(label.width()) <= visible.height()) return;
    }
}

} // namespace pandrel
