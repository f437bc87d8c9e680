/*
 * Reads a worksheet part in two passes: ScanSheet goes first, and only when it returns Fallback is
 * the part reopened and fed to expat through ExpatSheetParser, whose callbacks pass local element
 * names, cell attributes and text to SheetCells. Rows the scanner already delivered are skipped by
 * a wrapping handler that counts them down. Exceptions raised inside expat callbacks are caught
 * and stored, the parser is stopped, and run rethrows them once expat returns. A doctype or a
 * handler returning false also stops expat, and the outcome is reported through ExpatResult.
 */
#include "xlsx/SheetXml.h"

#include "xlsx/XlsxError.h"

#include <expat.h>

#include <cstring>
#include <exception>
#include <string_view>

namespace harkel::xlsx::detail {

namespace {

// The local part of an element name ("x:row" → "row").
std::string_view LocalName(const XML_Char *name)
{
    // strrchr finds the last colon, so "a:b:c" gives "c"; a name with no colon is returned whole.
    const XML_Char *colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

// The r, t, s and ref attributes among expat's name-value pairs.
CellAttributes AttributesOf(const XML_Char **atts)
{
    CellAttributes a;
    // Expat ends the list with a null name, and each entry is a name followed by its value, hence
    // the step of two.
    for (; *atts; atts += 2) {
        const XML_Char *n = atts[0];
        // ref is matched before the one-letter filter below, which would otherwise skip it.
        if (std::strcmp(n, "ref") == 0)
            a.ref = atts[1];
        // Only one-character names pass, so "rr" or "s1" are ignored and an empty name is skipped;
        // a repeated name overwrites the earlier value.
        if (n[0] == 0 || n[1] != 0)
            continue;
        if (n[0] == 'r')
            a.r = atts[1];
        else if (n[0] == 't')
            a.t = atts[1];
        else if (n[0] == 's')
            a.s = atts[1];
    }
    return a;
}

class ExpatSheetParser {
public:
    ExpatSheetParser(const SheetContext &context, const WorkbookReader::RowHandler &onRow)
        : m_cells(context, onRow), m_parser(XML_ParserCreate(nullptr))
    {
        if (!m_parser)
            throw std::bad_alloc();
        // The parser holds this as its user data, so the object must not move while parsing, which
        // is why copying is deleted.
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, &ExpatSheetParser::onStart, &ExpatSheetParser::onEnd);
        XML_SetCharacterDataHandler(m_parser, &ExpatSheetParser::onText);
        XML_SetStartDoctypeDeclHandler(m_parser, &ExpatSheetParser::onDoctype);
    }
    ~ExpatSheetParser() { XML_ParserFree(m_parser); }
    ExpatSheetParser(const ExpatSheetParser &) = delete;
    ExpatSheetParser &operator=(const ExpatSheetParser &) = delete;

    // The checks after each chunk are ordered because XML_StopParser makes XML_ParseBuffer return
    // an error status; the flags must be checked first, or a deliberate stop would be reported as
    // Failed.
    ExpatResult run(QIODevice &part)
    {
        for (;;) {
            constexpr int kChunk = 256 * 1024;
            void *buffer = XML_GetBuffer(m_parser, kChunk);
            if (!buffer)
                throw std::bad_alloc();
            const qint64 n = part.read(static_cast<char *>(buffer), kChunk);
            // A read of 0 or a negative error both end the input with a final empty chunk; expat
            // then reports a truncated document as malformed.
            const bool last = n <= 0;
            const XML_Status status = XML_ParseBuffer(m_parser, last ? 0 : int(n), last ? 1 : 0);
            if (m_error)
                std::rethrow_exception(m_error);
            if (m_doctype)
                return {ExpatResult::Doctype, {}, {}};
            if (m_stopped)
                return {ExpatResult::Stopped, {}, {}};
            if (status == XML_STATUS_ERROR)
                return {ExpatResult::Failed, errorText(), {}};
            if (last)
                return {ExpatResult::Done, {}, m_cells.mergedRanges()};
        }
    }

private:
    // Gives, for example, "syntax error (3:17)", with expat's line and column where parsing
    // stopped.
    QString errorText() const
    {
        return QStringLiteral("%1 (%2:%3)")
            .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(m_parser))))
            .arg(XML_GetCurrentLineNumber(m_parser))
            .arg(XML_GetCurrentColumnNumber(m_parser));
    }

    static void XMLCALL onDoctype(void *self, const XML_Char *, const XML_Char *, const XML_Char *, int)
    {
        auto *p = static_cast<ExpatSheetParser *>(self);
        p->m_doctype = true;
        // Parsing stops at the declaration itself, so none of its content is processed.
        XML_StopParser(p->m_parser, XML_FALSE);
    }

    static void XMLCALL onStart(void *self, const XML_Char *name, const XML_Char **atts)
    {
        auto *p = static_cast<ExpatSheetParser *>(self);
        try {
            p->m_cells.start(LocalName(name), AttributesOf(atts));
        } catch (...) {
            p->fail(std::current_exception());
        }
    }

    static void XMLCALL onEnd(void *self, const XML_Char *name)
    {
        auto *p = static_cast<ExpatSheetParser *>(self);
        try {
            // end returns false when the row handler asked to stop.
            if (!p->m_cells.end(LocalName(name))) {
                p->m_stopped = true;
                XML_StopParser(p->m_parser, XML_FALSE);
            }
        } catch (...) {
            p->fail(std::current_exception());
        }
    }

    static void XMLCALL onText(void *self, const XML_Char *text, int len)
    {
        static_cast<ExpatSheetParser *>(self)->m_cells.text(text, size_t(len));
    }

    void fail(std::exception_ptr error)
    {
        // Only the first error is kept.
        if (!m_error)
            m_error = error;
        XML_StopParser(m_parser, XML_FALSE);
    }

    SheetCells m_cells;
    XML_Parser m_parser;
    std::exception_ptr m_error;
    bool m_stopped = false;
    bool m_doctype = false;
};

} // namespace

ExpatResult ParseSheetWithExpat(QIODevice &part, const SheetContext &context, const WorkbookReader::RowHandler &onRow)
{
    ExpatSheetParser parser(context, onRow);
    return parser.run(part);
}

QStringList ReadSheetXml(ZipPackage &package, const QString &partName, const SheetContext &context,
                         const WorkbookReader::RowHandler &onRow)
{
    // The part is unpacked a second time when expat takes over; that second
    // reading is not counted against the package's budget twice.
    const qint64 budget = package.budgetLeft();
    // Rows ScanSheet already handed over; the expat pass must not deliver them again.
    qint64 delivered = 0;
    {
        std::unique_ptr<QIODevice> part = package.open(partName);
        // The scope closes this device before the budget is restored and the part is opened again.
        const ScanResult scanned = ScanSheet(*part, context, onRow);
        switch (scanned.outcome) {
        case ScanResult::Stopped:
            return {};
        case ScanResult::Done:
            package.finish(*part);
            return scanned.mergedRanges;
        case ScanResult::Fallback:
            delivered = scanned.rowsDelivered;
            break;
        }
    }
    package.resetBudget(budget);

    std::unique_ptr<QIODevice> part = package.open(partName);
    // With delivered = 3, expat's first three rows return true without reaching onRow, and the
    // fourth is the first that onRow sees.
    const WorkbookReader::RowHandler rest = [&](const Row &row) {
        if (delivered > 0) {
            --delivered;
            return true;
        }
        return onRow(row);
    };
    const ExpatResult result = ParseSheetWithExpat(*part, context, rest);
    switch (result.outcome) {
    case ExpatResult::Stopped:
        return {};
    case ExpatResult::Doctype:
        throw XlsxError(msg::dtdRefused(package.displayName()));
    case ExpatResult::Failed:
        package.finish(*part); // reports damage first
        throw XlsxError(msg::badXml(package.displayName(), partName, result.error));
    case ExpatResult::Done:
        package.finish(*part);
        return result.mergedRanges;
    }
    // Reached only for an outcome value outside the enum.
    return {};
}

} // namespace harkel::xlsx::detail
