#include "xlsx/SheetXml.h"

#include "variant/DateTime.h"
#include "xlsx/Columns.h"
#include "xlsx/XlsxError.h"
#include "xlsx/XmlParts.h"

#include <QDate>

#include <expat.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

namespace harkel::xlsx::detail {

namespace {

// Integral values below this print as whole numbers; every double there
// that is integral has at most 16 digits.
constexpr double kWholeNumberLimit = 1e16;

QString NumberText(double value)
{
    if (value == std::trunc(value) && std::fabs(value) < kWholeNumberLimit)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A sheet's day number as a TDateTime. In the 1900 system the sheet counts a
// 29 February 1900 that never was, so its days before 1 March are one behind
// ours; a value below 1 is a time of day alone and stays as it is. The 1904
// system counts from 1904-01-01, day 1462 of ours.
double SheetDateToDateTime(double serial, bool date1904)
{
    if (date1904)
        return serial + 1462.0;
    if (serial >= 1.0 && serial < 61.0)
        return serial + 1.0;
    return serial;
}

void AppendDigits(QString &out, int value, int width)
{
    char16_t digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out.append(QStringView(digits, width));
}

QString DateText(double value)
{
    const qint64 seconds = std::llround(value * 86400.0);
    const qint64 days = seconds / 86400;
    const int secondOfDay = int(seconds % 86400);
    const QDate date = QDate(1899, 12, 30).addDays(days);
    QString text;
    text.reserve(19);
    AppendDigits(text, date.year(), 4);
    text.append(u'/');
    AppendDigits(text, date.month(), 2);
    text.append(u'/');
    AppendDigits(text, date.day(), 2);
    if (secondOfDay != 0) {
        text.append(u' ');
        AppendDigits(text, secondOfDay / 3600, 2);
        text.append(u':');
        AppendDigits(text, secondOfDay / 60 % 60, 2);
        text.append(u':');
        AppendDigits(text, secondOfDay % 60, 2);
    }
    return text;
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The local part of an element name ("x:row" → "row").
std::string_view LocalName(const XML_Char *name)
{
    const XML_Char *colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

// The three attributes a cell or row carries, found in one pass; prefixed
// attributes belong to other vocabularies and are passed over.
struct CellAttributes {
    const XML_Char *r = nullptr;
    const XML_Char *t = nullptr;
    const XML_Char *s = nullptr;

    explicit CellAttributes(const XML_Char **atts)
    {
        for (; *atts; atts += 2) {
            const XML_Char *n = atts[0];
            if (n[0] == 0 || n[1] != 0)
                continue;
            if (n[0] == 'r')
                r = atts[1];
            else if (n[0] == 't')
                t = atts[1];
            else if (n[0] == 's')
                s = atts[1];
        }
    }
};

template <typename T>
bool ParseInteger(std::string_view s, T &out)
{
    s = Trimmed(s);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// "AB12" → column 28, with the row checked; 0 when malformed.
int ColumnOfReference(std::string_view ref)
{
    size_t letters = 0;
    int column = 0;
    while (letters < ref.size() &&
           ((ref[letters] >= 'A' && ref[letters] <= 'Z') || (ref[letters] >= 'a' && ref[letters] <= 'z'))) {
        column = column * 26 + ((ref[letters] | 0x20) - 'a' + 1);
        if (column > kMaxColumns)
            return 0;
        ++letters;
    }
    qint64 row = 0;
    const std::string_view digits = ref.substr(letters);
    if (letters == 0 || digits.empty() || digits.front() < '0' || digits.front() > '9' || !ParseInteger(digits, row) ||
        row < 1 || row > kMaxRows)
        return 0;
    return column;
}

enum class CellType { Number, Shared, FormulaText, InlineText, Boolean, Error, Date, Unknown };

CellType CellTypeOf(const XML_Char *t)
{
    if (!t)
        return CellType::Number;
    const std::string_view v(t);
    if (v == "n")
        return CellType::Number;
    if (v == "s")
        return CellType::Shared;
    if (v == "str")
        return CellType::FormulaText;
    if (v == "inlineStr")
        return CellType::InlineText;
    if (v == "b")
        return CellType::Boolean;
    if (v == "e")
        return CellType::Error;
    if (v == "d")
        return CellType::Date;
    return CellType::Unknown;
}

class SheetParser {
public:
    SheetParser(const SheetContext &context, const WorkbookReader::RowHandler &onRow)
        : m_context(context), m_onRow(onRow), m_parser(XML_ParserCreate(nullptr))
    {
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &SheetParser::onStart, &SheetParser::onEnd);
        XML_SetCharacterDataHandler(m_parser, &SheetParser::onText);
        XML_SetStartDoctypeDeclHandler(m_parser, &SheetParser::onDoctype);
    }
    ~SheetParser() { XML_ParserFree(m_parser); }
    SheetParser(const SheetParser &) = delete;
    SheetParser &operator=(const SheetParser &) = delete;

    enum class Outcome { More, Done, Stopped, Doctype, Failed };

    // Reads the next piece of the part straight into the parser's buffer
    // and parses it.
    Outcome feed(QIODevice &part)
    {
        constexpr int kChunk = 256 * 1024;
        void *buffer = XML_GetBuffer(m_parser, kChunk);
        if (!buffer)
            throw std::bad_alloc();
        const qint64 n = part.read(static_cast<char *>(buffer), kChunk);
        const bool last = n <= 0;
        const XML_Status status = XML_ParseBuffer(m_parser, last ? 0 : int(n), last ? 1 : 0);
        if (m_error)
            std::rethrow_exception(m_error);
        if (m_doctype)
            return Outcome::Doctype;
        if (m_stopped)
            return Outcome::Stopped;
        if (status == XML_STATUS_ERROR)
            return Outcome::Failed;
        return last ? Outcome::Done : Outcome::More;
    }
    QString errorText() const
    {
        return QStringLiteral("%1 (%2:%3)")
            .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(m_parser))))
            .arg(XML_GetCurrentLineNumber(m_parser))
            .arg(XML_GetCurrentColumnNumber(m_parser));
    }

private:
    static void XMLCALL onDoctype(void *self, const XML_Char *, const XML_Char *, const XML_Char *, int)
    {
        auto *p = static_cast<SheetParser *>(self);
        p->m_doctype = true;
        XML_StopParser(p->m_parser, XML_FALSE);
    }

    static void XMLCALL onStart(void *self, const XML_Char *name, const XML_Char **atts)
    {
        auto *p = static_cast<SheetParser *>(self);
        try {
            p->start(LocalName(name), atts);
        } catch (...) {
            p->fail(std::current_exception());
        }
    }

    static void XMLCALL onEnd(void *self, const XML_Char *name)
    {
        auto *p = static_cast<SheetParser *>(self);
        try {
            p->end(LocalName(name));
        } catch (...) {
            p->fail(std::current_exception());
        }
    }

    static void XMLCALL onText(void *self, const XML_Char *text, int len)
    {
        auto *p = static_cast<SheetParser *>(self);
        if (p->m_capture)
            p->m_text.append(text, size_t(len));
    }

    void fail(std::exception_ptr error)
    {
        if (!m_error)
            m_error = error;
        XML_StopParser(m_parser, XML_FALSE);
    }

    void start(std::string_view name, const XML_Char **atts)
    {
        if (name == "c") {
            if (!m_inRow)
                return;
            m_inCell = true;
            m_hasValue = false;
            m_text.clear();
            const CellAttributes a(atts);
            const XML_Char *r = a.r;
            m_ref = r ? r : "";
            if (r) {
                m_column = ColumnOfReference(m_ref);
                if (m_column == 0)
                    throw XlsxError(msg::badCellReference(m_context.sheetName, QString::fromUtf8(m_ref)));
            } else if (++m_column > kMaxColumns) {
                throw XlsxError(msg::badCellReference(m_context.sheetName, cellRef()));
            }
            m_typeText = a.t ? a.t : "";
            m_type = CellTypeOf(a.t);
            if (!a.s || !ParseInteger(a.s, m_style))
                m_style = -1;
        } else if (name == "v") {
            if (m_inCell) {
                m_text.clear();
                m_capture = true;
            }
        } else if (name == "is") {
            if (m_inCell) {
                m_text.clear();
                m_inIs = true;
            }
        } else if (name == "t") {
            if (m_inIs && m_phonetic == 0)
                m_capture = true;
        } else if (name == "rPh") {
            ++m_phonetic;
        } else if (name == "row") {
            const XML_Char *r = CellAttributes(atts).r;
            if (!r) {
                ++m_row.number;
            } else if (!ParseInteger(r, m_row.number) || m_row.number < 1) {
                throw XlsxError(msg::badCellReference(m_context.sheetName, QString::fromUtf8(r)));
            }
            if (m_row.number > kMaxRows)
                throw XlsxError(msg::badCellReference(m_context.sheetName, QString::number(m_row.number)));
            m_row.cells.clear();
            m_column = 0;
            m_inRow = true;
        }
    }

    void end(std::string_view name)
    {
        if (name == "v") {
            if (m_inCell && m_capture) {
                m_capture = false;
                m_hasValue = true;
            }
        } else if (name == "t") {
            if (m_inIs)
                m_capture = false;
        } else if (name == "rPh") {
            --m_phonetic;
        } else if (name == "is") {
            if (m_inIs) {
                m_inIs = false;
                m_hasValue = true;
            }
        } else if (name == "c") {
            if (m_inCell) {
                finishCell();
                m_inCell = false;
                m_capture = false;
            }
        } else if (name == "row") {
            m_inRow = false;
            if (!m_row.cells.isEmpty() && !m_onRow(m_row)) {
                m_stopped = true;
                XML_StopParser(m_parser, XML_FALSE);
            }
        }
    }

    QString cellRef() const
    {
        return m_ref.empty() ? ColumnLetters(m_column) + QString::number(m_row.number) : QString::fromUtf8(m_ref);
    }

    [[noreturn]] void badValue(const QString &value) const
    {
        throw XlsxError(msg::badCellValue(m_context.sheetName, cellRef(), value));
    }

    void finishCell()
    {
        const bool text = m_type == CellType::FormulaText || m_type == CellType::InlineText;
        // An empty value of a non-text cell is no value (a formula that was
        // never calculated).
        if (!m_hasValue || (m_text.empty() && !text))
            return;
        // A row holds at most one cell per column; more (a reference
        // repeated) would only fill memory.
        if (m_row.cells.size() >= kMaxColumns)
            throw XlsxError(msg::badCellReference(m_context.sheetName, cellRef()));
        Cell cell;
        cell.column = m_column;
        switch (m_type) {
        case CellType::Shared: {
            qsizetype index = -1;
            if (!ParseInteger(m_text, index) || index < 0 || index >= m_context.sharedStrings.size())
                throw XlsxError(msg::badSharedString(m_context.sheetName, cellRef()));
            cell.text = m_context.sharedStrings.at(index);
            break;
        }
        case CellType::FormulaText:
        case CellType::InlineText:
            cell.text = DecodeCellEscapes(QString::fromUtf8(m_text.data(), qsizetype(m_text.size())));
            break;
        case CellType::Boolean: {
            const std::string_view v = Trimmed(m_text);
            if (v == "1" || v == "true" || v == "TRUE")
                cell.number = 1;
            else if (!(v == "0" || v == "false" || v == "FALSE"))
                badValue(QString::fromUtf8(m_text));
            cell.kind = CellKind::Boolean;
            cell.text = cell.number ? QStringLiteral("True") : QStringLiteral("False");
            break;
        }
        case CellType::Error:
            cell.kind = CellKind::Error;
            cell.text = QString::fromUtf8(m_text);
            break;
        case CellType::Date: {
            TDateTime dt = 0;
            if (!TryParseDateTimeText(QString::fromUtf8(Trimmed(m_text)), dt))
                badValue(QString::fromUtf8(m_text));
            cell.kind = CellKind::Number;
            cell.isDate = true;
            cell.number = dt;
            cell.text = DateText(dt);
            break;
        }
        case CellType::Number: {
            const std::string_view v = Trimmed(m_text);
            double number = 0;
            const char *begin = v.data() + (v.size() > 1 && v.front() == '+' ? 1 : 0);
            const auto [end, ec] = std::from_chars(begin, v.data() + v.size(), number);
            if (ec != std::errc() || end != v.data() + v.size() || v.empty() || !std::isfinite(number))
                badValue(QString::fromUtf8(m_text));
            cell.kind = CellKind::Number;
            cell.number = number;
            if (m_style >= 0 && m_style < m_context.dateStyles.size() && m_context.dateStyles.at(m_style) &&
                number >= 0) {
                const double dt = SheetDateToDateTime(number, m_context.date1904);
                if (IsDateTimeInRange(dt)) {
                    cell.isDate = true;
                    cell.number = dt;
                    cell.text = DateText(dt);
                }
            }
            if (!cell.isDate)
                cell.text = NumberText(number);
            break;
        }
        case CellType::Unknown:
            badValue(QString::fromUtf8(m_typeText));
        }
        m_row.cells.append(std::move(cell));
    }

    const SheetContext &m_context;
    const WorkbookReader::RowHandler &m_onRow;
    XML_Parser m_parser;
    std::exception_ptr m_error;
    bool m_stopped = false;
    bool m_doctype = false;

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
};

} // namespace

void ReadSheetXml(ZipPackage &package, const QString &partName, const SheetContext &context,
                  const WorkbookReader::RowHandler &onRow)
{
    std::unique_ptr<QIODevice> part = package.open(partName);
    SheetParser parser(context, onRow);
    for (;;) {
        switch (parser.feed(*part)) {
        case SheetParser::Outcome::More:
            continue;
        case SheetParser::Outcome::Stopped:
            return;
        case SheetParser::Outcome::Doctype:
            throw XlsxError(msg::dtdRefused(package.displayName()));
        case SheetParser::Outcome::Failed:
            package.finish(*part); // reports damage first
            throw XlsxError(msg::badXml(package.displayName(), partName, parser.errorText()));
        case SheetParser::Outcome::Done:
            package.finish(*part);
            return;
        }
    }
}

} // namespace harkel::xlsx::detail
