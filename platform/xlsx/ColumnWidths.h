#pragma once

#include <QList>
#include <QString>

namespace harkel::xlsx {

// Column widths fitted to what the cells show, counted in characters as
// they are written (the writing library has no fitting of its own).
class ColumnWidths {
public:
    explicit ColumnWidths(int columns) : m_chars(columns, 0) {}
    // The longest line of the text.
    void fitText(int column, const QString &text);
    void fitChars(int column, int chars)
    {
        if (chars > m_chars[column])
            m_chars[column] = chars;
    }
    // The width to give the column, in the sheet's character units: the
    // longest content with a margin, at least 6 and at most 255.
    double width(int column) const;

    // Characters of an integer shown with digit grouping ("1,234,567").
    static int groupedIntegerChars(qint64 value);
    // Characters of a number shown as "#,##0.00".
    static int groupedFixedChars(double value);

private:
    QList<int> m_chars;
};

} // namespace harkel::xlsx
