/*
 * Unpacks a $00BBGGRR value into a QColor, red from the low byte.
 */
#include "widgets/BgrColor.h"

namespace harkel {

QColor BgrColor(quint32 value)
{
    Q_ASSERT((value >> 24) == 0);
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

} // namespace harkel
