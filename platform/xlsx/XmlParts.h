#pragma once

#include "xlsx/ZipPackage.h"

#include <QList>
#include <QString>
#include <QXmlStreamReader>

#include <memory>

// The pieces of a workbook package read from their XML parts. Internal to
// the reader.
namespace harkel::xlsx::detail {

// One XML part of the package, read as a stream. A document type declaration
// is refused, and a parse error is reported as the package's damage (when the
// unpacking failed) or as unreadable XML naming the part.
class PartXml {
public:
    PartXml(ZipPackage &package, const QString &partName);
    QXmlStreamReader &xml() { return m_xml; }
    QXmlStreamReader::TokenType next()
    {
        const QXmlStreamReader::TokenType t = m_xml.readNext();
        if (t == QXmlStreamReader::DTD)
            refuseDtd();
        if (t == QXmlStreamReader::Invalid)
            fail();
        return t;
    }
    // The text of the current element, child elements skipped.
    QString elementText()
    {
        QString text = m_xml.readElementText(QXmlStreamReader::SkipChildElements);
        if (m_xml.hasError())
            fail();
        return text;
    }
    void skipElement()
    {
        m_xml.skipCurrentElement();
        if (m_xml.hasError())
            fail();
    }
    // Reads the rest of the part and checks that it unpacked sound.
    void finish();
    // Reports the unpacking's damage when there was any, otherwise the XML
    // error, or the given detail when there is none.
    [[noreturn]] void fail(const QString &detail = {});

private:
    [[noreturn]] void refuseDtd();

    ZipPackage &m_package;
    QString m_partName;
    std::unique_ptr<QIODevice> m_device;
    QXmlStreamReader m_xml;
};

// "_xHHHH_" escapes of cell text turned into their characters.
QString DecodeCellEscapes(QString text);

// The text of a shared or inline string whose element (si or is) is current:
// its plain text or its rich runs joined, phonetic runs left out, escapes
// decoded. Leaves the reader on the element's end.
QString ReadStringItem(PartXml &part);

struct Relationship {
    QString id;
    QString type;
    QString target; // a part name, resolved
};

// The relationships part of a part: "xl/workbook.xml" → "xl/_rels/workbook.xml.rels".
QString RelationshipsPartOf(const QString &part);
// A relationship target resolved against the part it belongs to (absolute
// targets start at the package's root); "" for one that leaves the package.
QString ResolveTarget(const QString &sourcePart, const QString &target);
// Internal relationships of a part; none when the package lacks the part.
QList<Relationship> ReadRelationships(ZipPackage &package, const QString &sourcePart);
// The first target whose type ends with "/" + kind, or "".
QString TargetOfType(const QList<Relationship> &relationships, const QString &kind);

// Number formats: the built-in date and time formats and the custom ones
// whose codes hold date or time parts.
bool IsBuiltInDateFormat(int id);
bool IsDateFormatCode(const QString &code);
// For each cell format (the s attribute of a cell), whether it shows a date.
QList<bool> ReadDateStyles(ZipPackage &package, const QString &stylesPart);
QStringList ReadSharedStrings(ZipPackage &package, const QString &sharedStringsPart);

} // namespace harkel::xlsx::detail
