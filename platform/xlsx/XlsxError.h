#pragma once

#include "variant/Error.h"

#include <QString>

namespace harkel::xlsx {

// A workbook that cannot be written or read. The message is Persian and
// names the file, sheet or cell where that helps the user.
class XlsxError : public Error {
public:
    using Error::Error;
};

// The Persian texts of the workbook layer.
namespace msg {
QString notAWorkbook(const QString &file);
QString cannotOpen(const QString &file);
QString damaged(const QString &file);
QString tooLarge(const QString &file);
QString tooManyEntries(const QString &file);
QString dtdRefused(const QString &file);
QString badXml(const QString &file, const QString &part, const QString &detail);
QString missingPart(const QString &file, const QString &part);
QString noSuchSheet(const QString &sheet);
QString badCellReference(const QString &sheet, const QString &ref);
QString badCellValue(const QString &sheet, const QString &ref, const QString &value);
QString badSharedString(const QString &sheet, const QString &ref);
QString stringTooLong(const QString &column, qint64 record);
QString tooManyRows(qint64 limit);
QString tooManyColumns(int limit);
QString unknownField(const QString &field);
QString cannotCreate(const QString &file);
QString writeFailed(const QString &file, const QString &detail);
} // namespace msg

} // namespace harkel::xlsx
