#pragma once

#include <QRect>
#include <QWidget>

#include <cmath>

namespace pandrel {

// Forms are laid out in twips, 1440 to the inch; a widget's logical
// resolution says how many pixels an inch has. One rule for every form: the
// nearest pixel, halves away from zero, horizontal lengths by the horizontal
// resolution and vertical ones by the vertical.
class Twips final {
public:
    // A resolution that cannot be read counts as the usual 96 dots an inch.
    static int dpi(int dotsPerInch) { return dotsPerInch > 0 ? dotsPerInch : 96; }

    static int toPixels(double twips, int dotsPerInch)
    {
        return int(std::lround(twips * dpi(dotsPerInch) / 1440.0));
    }

    static double perPixel(int dotsPerInch) { return 1440.0 / dpi(dotsPerInch); }

    static int x(const QWidget& w, double twips) { return toPixels(twips, w.logicalDpiX()); }
    static int y(const QWidget& w, double twips) { return toPixels(twips, w.logicalDpiY()); }

    static QRect rect(const QWidget& w, double left, double top, double width, double height)
    {
        return QRect(x(w, left), y(w, top), x(w, width), y(w, height));
    }
};

} // namespace pandrel
