#pragma once

// Where a button's label (its text and icon) is drawn: the dark marks inside
// its frame, as a user sees them.

#include <QAbstractButton>
#include <QImage>

namespace harkel::test {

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
    int first = -1;
    int last = -1;
    for (int x = kFrame; x < image.width() - kFrame; ++x) {
        for (int y = kFrame; y < image.height() - kFrame; ++y) {
            if (qGray(image.pixel(x, y)) < 140) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    if (first < 0)
        return {};
    return {first, image.width() - 1 - last};
}

} // namespace harkel::test
