// The smooth fill: the upper half runs from Color to ColorTo, the lower half
// from ColorMirror to ColorMirrorTo, inside the border; the panel and the
// label paint it under their content.

#include "widgets/SmoothFill.h"
#include "widgets/SmoothLabel.h"
#include "widgets/SmoothPanel.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

TSmoothFill TestFill()
{
    TSmoothFill fill;
    fill.Color = QColor(255, 0, 0);
    fill.ColorTo = QColor(0, 255, 0);
    fill.ColorMirror = QColor(0, 0, 255);
    fill.ColorMirrorTo = QColor(255, 255, 0);
    fill.BorderColor = QColor(0, 0, 0);
    return fill;
}

// Whether two colours are within a few steps of each other.
bool Near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

TEST(SmoothFillTest, HalvesRunBetweenTheirColours)
{
    QImage image(100, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        PaintSmoothFill(painter, QRectF(0, 0, 100, 200), TestFill());
    }
    const struct {
        int y;
        QColor expected;
    } cases[] = {{3, QColor(255, 0, 0)}, {97, QColor(0, 255, 0)}, {102, QColor(0, 0, 255)}, {196, QColor(255, 255, 0)}};
    for (const auto &c : cases)
        EXPECT_TRUE(Near(image.pixelColor(50, c.y), c.expected))
            << c.y << ": " << image.pixelColor(50, c.y).name().toStdString();
    // The border, and the corner outside the rounding left as it was.
    EXPECT_TRUE(Near(image.pixelColor(50, 0), QColor(0, 0, 0))) << image.pixelColor(50, 0).name().toStdString();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));

    // Without colours nothing is painted.
    QImage blank(20, 20, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    {
        QPainter painter(&blank);
        PaintSmoothFill(painter, QRectF(0, 0, 20, 20), TSmoothFill());
    }
    EXPECT_EQ(blank.pixelColor(10, 10), QColor(Qt::white));
}

TEST(SmoothFillTest, PanelAndLabelPaintTheFillUnderTheirContent)
{
    TSmoothPanel panel;
    panel.resize(100, 200);
    panel.SetFill(TestFill());
    const QImage shot = panel.grab().toImage();
    EXPECT_TRUE(Near(shot.pixelColor(50, 196), QColor(255, 255, 0)));

    TSmoothLabel label;
    label.resize(120, 200);
    label.SetFill(TestFill());
    label.setText(QStringLiteral("متن"));
    label.setAlignment(Qt::AlignCenter);
    const QImage text = label.grab().toImage();
    EXPECT_TRUE(Near(text.pixelColor(3, 3), QColor(255, 0, 0))) << text.pixelColor(3, 3).name().toStdString();
}

} // namespace
