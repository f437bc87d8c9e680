/*
 * Builds the Persian message texts that XlsxError carries, one function per failure, each filling
 * placeholders with the file, part, sheet, cell or number involved. File and part paths pass
 * through P, which isolates them left-to-right so that Latin paths display correctly inside
 * right-to-left text. Sheet names, cell references, values and field names are inserted as they
 * are.
 */
#include "xlsx/XlsxError.h"

#include "text/FarsiText.h"

namespace harkel::xlsx::msg {

namespace {
// Builds a QString from the UTF-16 literal, so the Persian text needs no source encoding
// conversion.
QString T(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// A file or a part's path, as it reads inside the Persian messages.
QString P(const QString &path)
{
    return LeftToRightIsolate(path);
}
} // namespace

QString notAWorkbook(const QString &file)
{
    return T(u"فایل «%1» یک کارپوشه اکسل (xlsx) نیست.").arg(P(file));
}

QString cannotOpen(const QString &file)
{
    return T(u"فایل «%1» باز نشد.").arg(P(file));
}

QString damaged(const QString &file)
{
    return T(u"فایل اکسل «%1» آسیب دیده است و خوانده نشد.").arg(P(file));
}

QString tooLarge(const QString &file)
{
    return T(u"حجم باز شده فایل اکسل «%1» بیش از حد مجاز است و خوانده نشد.").arg(P(file));
}

QString tooManyEntries(const QString &file)
{
    return T(u"فایل اکسل «%1» بیش از حد مجاز جزء دارد و خوانده نشد.").arg(P(file));
}

QString dtdRefused(const QString &file)
{
    return T(u"فایل اکسل «%1» تعریف نوع سند (DTD) دارد و پذیرفته نمی‌شود.")
        .arg(P(file));
}

QString badXml(const QString &file, const QString &part, const QString &detail)
{
    // The multi-argument arg fills %1, %2 and %3 in one pass, so a "%" sequence inside a path or
    // detail is not substituted again.
    return T(u"بخش «%2» از فایل اکسل «%1» خوانا نیست: %3").arg(P(file), P(part), detail);
}

QString missingPart(const QString &file, const QString &part)
{
    return T(u"بخش «%2» در فایل اکسل «%1» پیدا نشد.").arg(P(file), P(part));
}

QString noSuchSheet(const QString &sheet)
{
    return T(u"صفحه «%1» در فایل اکسل پیدا نشد.").arg(sheet);
}

QString badCellReference(const QString &sheet, const QString &ref)
{
    return T(u"نشانی خانه «%2» در صفحه «%1» نامعتبر است.").arg(sheet, ref);
}

QString badCellValue(const QString &sheet, const QString &ref, const QString &value)
{
    return T(u"مقدار «%3» در خانه %2 صفحه «%1» با نوع خانه سازگار نیست.").arg(sheet, ref, value);
}

QString badSharedString(const QString &sheet, const QString &ref)
{
    return T(u"خانه %2 در صفحه «%1» به متنی اشاره دارد که در فایل نیست.").arg(sheet, ref);
}

QString stringTooLong(const QString &column, qint64 record)
{
    return T(u"متن ستون «%1» در رکورد %2 از ۳۲۷۶۷ نویسه بیشتر است و در اکسل جا "
             u"نمی‌شود.")
        .arg(column, QString::number(record));
}

QString tooManyRows(qint64 limit)
{
    // The limit is formatted by QString::arg as a plain number.
    return T(u"تعداد سطرها از %1 سطر یک صفحه اکسل بیشتر است.").arg(limit);
}

QString tooManyColumns(int limit)
{
    return T(u"تعداد ستون‌ها از %1 ستون یک صفحه اکسل بیشتر است.").arg(limit);
}

QString unknownField(const QString &field)
{
    return T(u"فیلد «%1» در اطلاعات استخراج وجود ندارد.").arg(field);
}

QString cannotCreate(const QString &file)
{
    return T(u"فایل «%1» ساخته نشد. مسیر و دسترسی نوشتن را بررسی کنید.").arg(P(file));
}

QString writeFailed(const QString &file, const QString &detail)
{
    return T(u"نوشتن فایل اکسل «%1» انجام نشد: %2").arg(P(file), detail);
}

} // namespace harkel::xlsx::msg
