// What Qt's PDF writer cannot be told, added to its output as an
// incremental update (new versions of some objects, appended with their own
// cross-reference section, the earlier bytes untouched):
//  - the document information gets the author and the subject, which the
//    writer keeps only in its XMP metadata;
//  - the ToUnicode maps of the fonts give Arabic presentation forms as the
//    letters they show, so that a reader extracts and searches the logical
//    text ("فروش", not its contextual glyph forms).

#include "report/PdfAmend.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QMap>
#include <QRegularExpression>

namespace harkel {

namespace {

Q_LOGGING_CATEGORY(lcPdf, "harkel.report.pdf")

struct PdfFile {
    // The whole file, with the fields below taken from its last cross-reference section and
    // trailer.
    QByteArray bytes;
    qint64 previousXref = -1;
    // Only entries marked in use are recorded; free entries are left out.
    QHash<int, qint64> offsets; // object number -> offset of "N 0 obj"
    int size = 0;
    int root = 0;
    // Zero when the trailer names no Info dictionary.
    int info = 0;
};

// Reads only the section that the final startxref points to. That section must be a classic table
// starting with "xref"; anything else returns false and leaves the file to be treated as not
// understood.
bool ReadStructure(PdfFile &pdf)
{
    const qsizetype start = pdf.bytes.lastIndexOf("startxref");
    if (start < 0)
        return false;
    bool ok = false;
    // The offset is the first line of the few bytes after the keyword.
    pdf.previousXref = pdf.bytes.mid(start + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    // The offset must fall inside the file and land on the "xref" keyword, or the structure counts
    // as not understood.
    if (!ok || pdf.previousXref <= 0 || pdf.previousXref >= pdf.bytes.size() ||
        !pdf.bytes.mid(pdf.previousXref).startsWith("xref"))
        return false;
    // The classic table: subsections of "first count", then 20-byte entries.
    qsizetype at = pdf.bytes.indexOf('\n', pdf.previousXref) + 1;
    const qsizetype trailer = pdf.bytes.indexOf("trailer", at);
    if (at <= 0 || trailer < 0)
        return false;
    while (at < trailer) {
        const qsizetype lineEnd = pdf.bytes.indexOf('\n', at);
        const QList<QByteArray> header = pdf.bytes.mid(at, lineEnd - at).trimmed().split(' ');
        if (header.size() != 2)
            return false;
        const int first = header[0].toInt();
        const int count = header[1].toInt();
        at = lineEnd + 1;
        // Each entry is exactly 20 bytes: a 10-digit offset, a space, a 5-digit generation, a
        // space, the type letter at index 17, then two end-of-line bytes. For example, "0000000015
        // 00000 n" under subsection "4 2" puts object 4 at offset 15.
        for (int i = 0; i < count; ++i, at += 20) {
            const QByteArray entry = pdf.bytes.mid(at, 20);
            if (entry.size() < 18)
                return false;
            if (entry.at(17) == 'n')
                pdf.offsets.insert(first + i, entry.left(10).toLongLong());
        }
    }
    // The trailer dictionary lies between "trailer" and "startxref".
    const QByteArray dict = pdf.bytes.mid(trailer, start - trailer);
    static const QRegularExpression size(QStringLiteral("/Size (\\d+)")), root(QStringLiteral("/Root (\\d+) 0 R")),
        info(QStringLiteral("/Info (\\d+) 0 R"));
    const QString text = QString::fromLatin1(dict);
    pdf.size = size.match(text).captured(1).toInt();
    pdf.root = root.match(text).captured(1).toInt();
    pdf.info = info.match(text).captured(1).toInt();
    // Size and Root are required; Info may be missing.
    return pdf.size > 0 && pdf.root > 0;
}

// The body of object n: from after "n 0 obj" to "endobj".
QByteArray ObjectBody(const PdfFile &pdf, int n)
{
    const qint64 offset = pdf.offsets.value(n, -1);
    if (offset < 0)
        return {};
    const QByteArray head = QByteArray::number(n) + " 0 obj";
    // Only generation 0 is accepted, and the offset must start exactly with "n 0 obj".
    if (!pdf.bytes.mid(offset, head.size()).startsWith(head))
        return {};
    const qsizetype end = pdf.bytes.indexOf("endobj", offset);
    return end < 0 ? QByteArray() : pdf.bytes.mid(offset + head.size(), end - offset - head.size());
}

// The data of an unfiltered stream object; empty when it is filtered or
// cannot be read.
QByteArray StreamData(const PdfFile &pdf, int n)
{
    const QByteArray body = ObjectBody(pdf, n);
    const qsizetype stream = body.indexOf("stream");
    if (stream < 0)
        return {};
    const QByteArray dict = body.left(stream);
    // Filtered data, such as compressed streams, is not decoded. The caller then leaves that map
    // as written.
    if (dict.contains("/Filter"))
        return {};
    static const QRegularExpression direct(QStringLiteral("/Length (\\d+)\\s*>>")),
        indirect(QStringLiteral("/Length (\\d+) 0 R"));
    const QString text = QString::fromLatin1(dict);
    qint64 length = -1;
    // The length is either a number closing the dictionary or a reference to an object whose body
    // is that number.
    if (const auto m = direct.match(text); m.hasMatch())
        length = m.captured(1).toLongLong();
    else if (const auto r = indirect.match(text); r.hasMatch())
        length = ObjectBody(pdf, r.captured(1).toInt()).trimmed().toLongLong();
    // The end of line after "stream" is CR LF or LF and is not part of the data.
    qsizetype data = stream + 6;
    if (body.mid(data, 2) == "\r\n")
        data += 2;
    else if (body.mid(data, 1) == "\n")
        data += 1;
    // An unknown length, or one running past the object's body, yields nothing.
    if (length < 0 || data + length > body.size())
        return {};
    return body.mid(data, length);
}

QString FromHex(const QByteArray &hex)
{
    QString text;
    // Every four hex digits make one UTF-16 unit, so "00410042" gives "AB". A trailing group
    // shorter than four digits is dropped.
    for (qsizetype i = 0; i + 4 <= hex.size(); i += 4)
        text += QChar(char16_t(hex.mid(i, 4).toUInt(nullptr, 16)));
    return text;
}

QByteArray ToHex(const QString &text)
{
    QByteArray hex;
    // The inverse of FromHex: each UTF-16 unit, surrogate halves included, becomes four uppercase
    // hex digits.
    for (QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex;
}

// The letters a presentation form shows; other characters as they are.
QString LogicalText(const QString &text)
{
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // These are the Arabic Presentation Forms-A and -B blocks. Their compatibility
        // decomposition gives the plain letters; for example, U+FEFB becomes U+0644 U+0627. A
        // character there with no decomposition is kept as it is.
        const bool form = (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF);
        const QString letters = form ? c.decomposition() : QString();
        out += letters.isEmpty() ? QString(c) : letters;
    }
    return out;
}

// The map's code -> text entries, from its bfchar and bfrange sections;
// false when it holds something else that the rewrite would lose.
bool ReadCMap(const QByteArray &cmap, QMap<uint, QString> &entries)
{
    // Only hex strings, brackets and section keywords are tokens; names, numbers and operators in
    // between are skipped.
    static const QRegularExpression token(QStringLiteral("<([0-9A-Fa-f]+)>|\\[|\\]|(beginbfchar|endbfchar|beginbfrange|"
                                                         "endbfrange|begincodespacerange|endcodespacerange)"));
    enum { None, Char, Range, Space } section = None;
    QList<QByteArray> pending;
    bool inArray = false;
    QList<QByteArray> array;
    for (auto it = token.globalMatch(QString::fromLatin1(cmap)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString word = m.captured(2);
        if (!word.isEmpty()) {
            // A keyword arriving while an entry is half read, or an array is open, means a layout
            // this parser does not follow.
            if (!pending.isEmpty() || inArray)
                return false;
            // Any end keyword sets the section to None, so hex strings between sections are
            // ignored.
            section = word == u"beginbfchar"           ? Char
                      : word == u"beginbfrange"        ? Range
                      : word == u"begincodespacerange" ? Space
                                                       : None;
            continue;
        }
        // Codespace ranges are not kept, because WriteCMap writes its own.
        if (section == None || section == Space)
            continue;
        if (m.captured(0) == u"[") {
            inArray = true;
            array.clear();
            continue;
        }
        // This is the array form of bfrange, "<low> <high> [<t1> <t2> …]": each code takes its own
        // string in turn. Codes beyond the array's length get no entry.
        if (m.captured(0) == u"]") {
            if (!inArray || pending.size() != 2)
                return false;
            const uint low = pending[0].toUInt(nullptr, 16), high = pending[1].toUInt(nullptr, 16);
            for (uint code = low; code <= high && qsizetype(code - low) < array.size(); ++code)
                entries.insert(code, FromHex(array[code - low]));
            inArray = false;
            pending.clear();
            continue;
        }
        const QByteArray hex = m.captured(1).toLatin1();
        if (inArray) {
            array << hex;
            continue;
        }
        pending << hex;
        if (section == Char && pending.size() == 2) {
            entries.insert(pending[0].toUInt(nullptr, 16), FromHex(pending[1]));
            pending.clear();
        } else if (section == Range && pending.size() == 3) {
            const uint low = pending[0].toUInt(nullptr, 16), high = pending[1].toUInt(nullptr, 16);
            QString text = FromHex(pending[2]);
            for (uint code = low; code <= high && code - low < 0x10000 && !text.isEmpty(); ++code) {
                entries.insert(code, text);
                text.back() = QChar(char16_t(text.back().unicode() + 1));
            }
            pending.clear();
        }
    }
    // Leftover tokens mean a truncated entry.
    return pending.isEmpty() && !inArray;
}

QByteArray WriteCMap(const QMap<uint, QString> &entries)
{
    // The fixed header declares a two-byte codespace, 0000 to FFFF, matching the four-digit codes
    // written below.
    QByteArray out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    QList<std::pair<uint, QString>> list;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        list.append({it.key(), LogicalText(it.value())});
    // Every entry is written as a single bfchar line, ranges expanded, in blocks of at most 100.
    // For example, 250 entries give blocks of 100, 100 and 50.
    for (qsizetype i = 0; i < list.size(); i += 100) {
        const qsizetype count = qMin<qsizetype>(100, list.size() - i);
        out += QByteArray::number(count) + " beginbfchar\n";
        for (qsizetype k = i; k < i + count; ++k)
            out += '<' + QByteArray::number(list[k].first, 16).rightJustified(4, '0').toUpper() + "> <" +
                   ToHex(list[k].second) + ">\n";
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

QByteArray PdfText(const QString &text)
{
    // A hex string in UTF-16 with the byte order mark, so any Unicode text is read back as
    // written.
    return "<FEFF" + ToHex(text) + '>';
}

// Builds a fresh dictionary that replaces the old one. Only the creation date is carried over from
// it; without one, the current UTC time is used. The title is written even when empty, while the
// author and subject are written only when given.
QByteArray InformationDictionary(const PdfFile &pdf, const PdfOptions &options)
{
    static const QRegularExpression created(QStringLiteral("/CreationDate \\((D:[0-9Z+\\-']*)\\)"));
    QString date = created.match(QString::fromLatin1(ObjectBody(pdf, pdf.info))).captured(1);
    if (date.isEmpty())
        date = QDateTime::currentDateTimeUtc().toString(QStringLiteral("'D:'yyyyMMddhhmmss'Z'"));
    QByteArray dict = "<<\n/Title " + PdfText(options.title) + "\n/Creator " + PdfText(QStringLiteral("Harkel")) +
                      "\n/Producer " + PdfText(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())) +
                      "\n/CreationDate (" + date.toLatin1() + ")\n";
    if (!options.author.isEmpty())
        dict += "/Author " + PdfText(options.author) + '\n';
    if (!options.subject.isEmpty())
        dict += "/Subject " + PdfText(options.subject) + '\n';
    return dict + ">>";
}

} // namespace

// Rewrites every ToUnicode map it can read, then writes the new Info dictionary. All these objects
// are appended after the old end of file, followed by a cross-reference section and a trailer that
// link back to the old table.
bool AmendPdf(const QString &fileName, const PdfOptions &options)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    PdfFile pdf;
    pdf.bytes = file.readAll();
    if (!ReadStructure(pdf)) {
        qCWarning(lcPdf) << "The PDF's structure was not understood; its text layer and information stay as written.";
        // True: a file that could not be amended is still a valid PDF.
        return true;
    }

    // A QMap writes the new objects in ascending number order and keeps each number once.
    QMap<int, QByteArray> objects; // object number -> new body
    static const QRegularExpression toUnicode(QStringLiteral("/ToUnicode (\\d+) 0 R"));
    // Scanning the raw bytes finds each font's reference. A map shared by several fonts is
    // rewritten once.
    for (auto it = toUnicode.globalMatch(QString::fromLatin1(pdf.bytes)); it.hasNext();) {
        const int n = it.next().captured(1).toInt();
        if (objects.contains(n))
            continue;
        QMap<uint, QString> entries;
        const QByteArray cmap = StreamData(pdf, n);
        // A map that cannot be read is left alone, while the other maps are still rewritten.
        if (cmap.isEmpty() || !ReadCMap(cmap, entries)) {
            qCWarning(lcPdf) << "A font's text map of the PDF was not understood and stays as written.";
            continue;
        }
        const QByteArray data = WriteCMap(entries);
        // The replacement stream is unfiltered and carries a direct length.
        objects.insert(n, "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    int info = pdf.info;
    // Without an Info dictionary, a new object takes the number equal to the old Size, and Size
    // grows by one to cover it.
    if (info <= 0)
        info = pdf.size++;
    objects.insert(info, InformationDictionary(pdf, options));

    // The leading newline keeps the first new object off the old "%%EOF" line. Offsets are counted
    // from the old end, newline included.
    QByteArray update = "\n";
    QByteArray xref = "xref\n";
    qint64 at = pdf.bytes.size();
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const QByteArray object = QByteArray::number(it.key()) + " 0 obj\n" + it.value() + "\nendobj\n";
        const qint64 offset = at + update.size();
        // Each object gets its own one-entry subsection, "n 1", whose entry is 20 bytes like those
        // ReadStructure reads.
        xref +=
            QByteArray::number(it.key()) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        update += object;
    }
    const qint64 xrefOffset = at + update.size();
    // Prev points readers to the old table for every object not replaced, and Root stays the same.
    update += xref + "trailer\n<< /Size " + QByteArray::number(pdf.size) + " /Root " + QByteArray::number(pdf.root) +
              " 0 R /Info " + QByteArray::number(info) + " 0 R /Prev " + QByteArray::number(pdf.previousXref) +
              " >>\nstartxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
    // The update is appended at the end and succeeds only when every byte is written and flushed.
    return file.seek(file.size()) && file.write(update) == update.size() && file.flush();
}

} // namespace harkel
