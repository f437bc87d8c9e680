#pragma once

#include "xlsx/WorkbookReader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

namespace harkel::xlsx::detail {

// What the cells of a sheet refer to.
struct SheetContext {
    QString sheetName;
    const QStringList &sharedStrings;
    const QList<bool> &dateStyles;
    bool date1904 = false;
};

// The attributes that matter here: r, t and s of a row or cell, ref of a
// merged range; each with its references already replaced, absent ones
// empty optionals. Prefixed attributes belong to other vocabularies and are
// not among them.
struct CellAttributes {
    std::optional<std::string_view> r;
    std::optional<std::string_view> t;
    std::optional<std::string_view> s;
    std::optional<std::string_view> ref;
};

// Turns the elements of a worksheet, as an XML reader meets them, into rows
// of typed cells handed to the row handler, and collects its merged ranges
// (which follow the rows). Both worksheet parsers drive it,
// so they agree on every cell: they only have to agree on the elements, the
// r, t and s attributes and the text. Element names come without their
// prefix. Wrong cell content raises XlsxError naming the cell.
class SheetCells {
public:
    SheetCells(const SheetContext &context, const WorkbookReader::RowHandler &onRow);

    void start(std::string_view name, const CellAttributes &attributes);
    // False when the row handler asked to stop.
    bool end(std::string_view name);
    // Whether text met now belongs to a value.
    bool capturing() const { return m_capture; }
    void text(const char *data, size_t size)
    {
        if (m_capture)
            m_text.append(data, size);
    }

    // The rows handed to the handler so far.
    qint64 rowsDelivered() const { return m_delivered; }
    // The merged ranges met so far ("A1:C2"), in the sheet's order.
    const QStringList &mergedRanges() const { return m_merged; }
    // Whether an exception came from the row handler itself.
    bool handlerFailed() const { return m_handlerFailed; }

private:
    QString cellRef() const;
    [[noreturn]] void badValue(const QString &value) const;
    void finishCell();

    enum class CellType { Number, Shared, FormulaText, InlineText, Boolean, Error, Date, Unknown };
    static CellType CellTypeOf(const std::optional<std::string_view> &t);

    const SheetContext &m_context;
    const WorkbookReader::RowHandler &m_onRow;
    qint64 m_delivered = 0;
    bool m_handlerFailed = false;
    QStringList m_merged;

    Row m_row;
    bool m_inRow = false;
    bool m_inCell = false;
    bool m_inIs = false;
    bool m_capture = false;
    int m_phonetic = 0;
    int m_column = 0;
    std::string m_ref;
    std::string m_typeText;
    CellType m_type = CellType::Number;
    int m_style = -1;
    std::string m_text;
    bool m_hasValue = false;
    bool m_hasFormula = false;
};

} // namespace harkel::xlsx::detail
