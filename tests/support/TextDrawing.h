#pragma once

// How a label draws its text, compared with how it draws another text.

#include <QImage>
#include <QLabel>
#include <QString>

namespace harkel::test {

// Whether the label draws its text exactly as it draws the reference: the
// same glyphs in the same places, pixel for pixel. Marks that draw nothing
// (the directional marks and isolates) may differ between the two texts;
// what they do to the reading order shows. The label keeps its text.
inline bool DrawsAs(QLabel &label, const QString &reference)
{
    const QString text = label.text();
    const QImage drawn = label.grab().toImage();
    label.setText(reference);
    const QImage expected = label.grab().toImage();
    label.setText(text);
    return !drawn.isNull() && drawn == expected;
}

} // namespace harkel::test
