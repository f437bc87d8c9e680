/*
 * Helpers for reading the XML parts of a package. PartXml wraps one part's stream in a
 * namespace-aware QXmlStreamReader and reports its errors under that part's name; after reading, a
 * part is finished so the package can take its device back. The relationship readers turn each
 * Target into a path inside the package. ReadDateStyles and ReadSharedStrings build the two lookup
 * tables a sheet read needs, and DecodeCellEscapes reverses the "_xHHHH_" escapes that
 * EscapeCellText protects against.
 */
#include "xlsx/XmlParts.h"

#include "xlsx/XlsxError.h"

#include <QHash>

namespace harkel::xlsx::detail {

PartXml::PartXml(ZipPackage &package, const QString &partName)
    : m_package(package), m_partName(partName), m_device(package.open(partName))
{
    m_xml.setDevice(m_device.get());
    // With namespace processing on, name() is the local name whatever the prefix, and an
    // attribute's namespaceUri tells r:id apart from a plain id.
    m_xml.setNamespaceProcessing(true);
}

void PartXml::finish()
{
    // Reads through any remaining tokens before the device goes back to the package.
    while (!m_xml.atEnd())
        next();
    m_package.finish(*m_device);
}

void PartXml::fail(const QString &detail)
{
    // The device is handed back before throwing, just as in finish.
    m_package.finish(*m_device);
    // The parser's own error text is preferred over the caller's detail.
    throw XlsxError(msg::badXml(m_package.displayName(), m_partName, m_xml.hasError() ? m_xml.errorString() : detail));
}

void PartXml::refuseDtd()
{
    throw XlsxError(msg::dtdRefused(m_package.displayName()));
}

namespace {

// Returns -1 for anything that is not an ASCII hexadecimal digit.
int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

} // namespace

// Example: "a_x0041_b" becomes "aAb". Text without "_x" is returned as it is, without copying into
// out.
QString DecodeCellEscapes(QString text)
{
    qsizetype at = text.indexOf(u"_x");
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (at >= 0) {
        int code = 0;
        // An escape needs seven characters: "_x", four hex digits and "_".
        bool escape = at + 6 < text.size() && text.at(at + 6) == u'_';
        for (int i = 2; escape && i < 6; ++i) {
            const int d = HexDigit(text.at(at + i).unicode());
            escape = d >= 0;
            code = code * 16 + d;
        }
        if (escape) {
            out += QStringView(text).mid(from, at - from);
            out += QChar(char16_t(code));
            // Resumes after the closing underscore, so the decoded character is never read as part
            // of a new escape.
            from = at + 7;
            at = text.indexOf(u"_x", from);
        } else {
            // Not an escape: the search resumes one character later and the text stays in the
            // unconsumed span.
            at = text.indexOf(u"_x", at + 1);
        }
    }
    out += QStringView(text).mid(from);
    return out;
}

// Called with the reader on an si start element. It concatenates the t texts of plain and
// rich-text runs and skips phonetic and run properties. depth reaches zero at the si end element.
QString ReadStringItem(PartXml &part)
{
    QXmlStreamReader &xml = part.xml();
    QString text;
    int depth = 1;
    while (depth > 0) {
        switch (part.next()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == u"t") {
                text += part.elementText();
            } else if (xml.name() == u"rPh" || xml.name() == u"phoneticPr" || xml.name() == u"rPr") {
                part.skipElement();
            } else {
                ++depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::EndDocument:
            part.fail();
        default:
            break;
        }
    }
    return DecodeCellEscapes(std::move(text));
}

QString RelationshipsPartOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    // Example: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// Example: from "xl/workbook.xml", "worksheets/sheet1.xml" resolves to "xl/worksheets/sheet1.xml",
// and "/xl/styles.xml" to "xl/styles.xml". A ".." above the package root gives an empty path,
// which callers drop.
QString ResolveTarget(const QString &sourcePart, const QString &target)
{
    QStringList segments;
    QString path = target;
    if (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    } else {
        const qsizetype slash = sourcePart.lastIndexOf(QLatin1Char('/'));
        path.prepend(sourcePart.left(slash + 1));
    }
    for (const QString &segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == u".")
            continue;
        if (segment == u"..") {
            if (segments.isEmpty())
                return {};
            segments.removeLast();
        } else {
            segments.append(segment);
        }
    }
    return segments.join(QLatin1Char('/'));
}

QList<Relationship> ReadRelationships(ZipPackage &package, const QString &sourcePart)
{
    QList<Relationship> out;
    // An empty source part means the package-level relationships.
    const QString relsPart = sourcePart.isEmpty() ? QStringLiteral("_rels/.rels") : RelationshipsPartOf(sourcePart);
    if (!package.contains(relsPart))
        return out;
    PartXml part(package, relsPart);
    QXmlStreamReader &xml = part.xml();
    while (part.next() != QXmlStreamReader::EndDocument) {
        if (xml.tokenType() != QXmlStreamReader::StartElement || xml.name() != u"Relationship")
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        // External targets point outside the package, so they are not listed.
        if (a.value(QLatin1String("TargetMode")).compare(u"External", Qt::CaseInsensitive) == 0)
            continue;
        const QString target = ResolveTarget(sourcePart, a.value(QLatin1String("Target")).toString());
        if (!target.isEmpty())
            out.append({a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(), target});
    }
    part.finish();
    return out;
}

QString TargetOfType(const QList<Relationship> &relationships, const QString &kind)
{
    // Matches the end of the type URI without regard to case; the first match wins.
    const QString suffix = QLatin1Char('/') + kind;
    for (const Relationship &r : relationships)
        if (r.type.endsWith(suffix, Qt::CaseInsensitive))
            return r.target;
    return {};
}

bool IsBuiltInDateFormat(int id)
{
    // The built-in number format ids that this reader treats as dates.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// Examples: "yyyy/mm/dd" is true at its first 'y'; "0.00" is false; "[Red]0" is false, since "red"
// is not made only of h, m or s; "[h]:mm" is true at the bracket. An unclosed quote or bracket
// gives false.
bool IsDateFormatCode(const QString &code)
{
    // Only the first section (positive numbers) counts. Quoted literals,
    // escaped and padding characters and bracketed colours or locales are
    // not format parts; bracketed elapsed times ([h], [mm], [ss]) are.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t c = code.at(i).unicode();
        switch (c) {
        case u';':
            return false;
        case u'"': {
            const qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0)
                return false;
            i = close;
            break;
        }
        case u'\\':
        case u'_':
        case u'*':
            // Skips the character that follows; it is a literal or padding, not a format part.
            ++i;
            break;
        case u'[': {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0)
                return false;
            const QString inside = code.mid(i + 1, close - i - 1).toLower();
            if (!inside.isEmpty() &&
                (inside.count(QLatin1Char('h')) == inside.size() || inside.count(QLatin1Char('m')) == inside.size() ||
                 inside.count(QLatin1Char('s')) == inside.size()))
                return true;
            i = close;
            break;
        }
        case u'd':
        case u'D':
        case u'm':
        case u'M':
        case u'y':
        case u'Y':
        case u'h':
        case u'H':
        case u's':
        case u'S':
            return true;
        default:
            break;
        }
    }
    return false;
}

// One flag per xf under cellXfs, in order, so a cell's style index selects its flag. A missing
// numFmtId reads as 0, which is not a date. A custom format overrides a built-in one with the same
// id, but only when numFmts comes before cellXfs in the part.
QList<bool> ReadDateStyles(ZipPackage &package, const QString &stylesPart)
{
    QList<bool> dateStyles;
    if (stylesPart.isEmpty() || !package.contains(stylesPart))
        return dateStyles;
    PartXml part(package, stylesPart);
    QXmlStreamReader &xml = part.xml();
    QHash<int, bool> customDates;
    while (part.next() != QXmlStreamReader::EndDocument) {
        if (xml.tokenType() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"numFmts") {
            // Runs up to the closing numFmts; reaching the end of the document first fails the
            // part.
            while (part.next() != QXmlStreamReader::EndElement || xml.name() != u"numFmts") {
                if (xml.tokenType() == QXmlStreamReader::StartElement && xml.name() == u"numFmt") {
                    const QXmlStreamAttributes a = xml.attributes();
                    customDates.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                       IsDateFormatCode(a.value(QLatin1String("formatCode")).toString()));
                }
                if (xml.tokenType() == QXmlStreamReader::EndDocument)
                    part.fail();
            }
        } else if (xml.name() == u"cellXfs") {
            while (part.next() != QXmlStreamReader::EndElement || xml.name() != u"cellXfs") {
                if (xml.tokenType() == QXmlStreamReader::StartElement && xml.name() == u"xf") {
                    const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                    dateStyles.append(customDates.contains(id) ? customDates.value(id) : IsBuiltInDateFormat(id));
                    // Skips the xf's children, so nested elements are not read as part of the
                    // list.
                    part.skipElement();
                }
                if (xml.tokenType() == QXmlStreamReader::EndDocument)
                    part.fail();
            }
        } else if (xml.name() != u"styleSheet") {
            // Every other top-level element is skipped whole.
            part.skipElement();
        }
    }
    part.finish();
    return dateStyles;
}

QStringList ReadSharedStrings(ZipPackage &package, const QString &sharedStringsPart)
{
    QStringList strings;
    if (sharedStringsPart.isEmpty() || !package.contains(sharedStringsPart))
        return strings;
    PartXml part(package, sharedStringsPart);
    QXmlStreamReader &xml = part.xml();
    while (part.next() != QXmlStreamReader::EndDocument) {
        // A string's position in the list is the index that cells use to reference it.
        if (xml.tokenType() == QXmlStreamReader::StartElement && xml.name() == u"si")
            strings.append(ReadStringItem(part));
    }
    part.finish();
    return strings;
}

} // namespace harkel::xlsx::detail
