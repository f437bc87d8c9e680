#pragma once

// Where dark marks are drawn in an image: a button's label (its text and
// icon) inside its frame, or a text, as a user sees them; and how dark the
// darkest mark a widget draws is.

#include <QAbstractButton>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <utility>

namespace harkel::test {

// The leftmost and rightmost columns of the area that hold a pixel darker
// than the threshold (a grey level); both -1 when none does.
inline std::pair<int, int> InkSpan(const QImage &image, const QRect &area, int threshold)
{
    int left = -1;
    int right = -1;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (qGray(image.pixel(x, y)) < threshold) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
        }
    }
    return {left, right};
}

struct InkMargins {
    int left = -1;  // from the button's left edge to its first dark mark
    int right = -1; // from its last dark mark to its right edge
};

// The margins of the button's label as the button draws itself now; both -1
// when nothing dark is drawn inside its frame.
inline InkMargins ButtonInkMargins(QAbstractButton &Button)
{
    const QImage image = Button.grab().toImage();
    constexpr int kFrame = 3;
    const auto [first, last] = InkSpan(image, image.rect().adjusted(kFrame, kFrame, -kFrame, -kFrame), 140);
    if (first < 0)
        return {};
    return {first, image.width() - 1 - last};
}

// The value (0 black, 255 white) of the darkest point the widget draws now:
// a button's image or its caption. A disabled button reads as disabled when
// this is a light grey.
inline int DarkestInk(QWidget &Widget)
{
    const QImage image = Widget.grab().toImage();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, image.pixelColor(x, y).value());
    return darkest;
}

} // namespace harkel::test
