// The XML template of a report: lengths in millimetres, texts and the script
// in CDATA sections, pictures as base64 PNG.

#include "report/Report.h"
#include "report/ReportError.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace harkel {

namespace {

// Ten significant digits: 12.34567890123 is written as 12.3456789, and whole millimetres carry no
// decimals, as in 210.
QString num(double value)
{
    return QString::number(value, 'g', 10);
}

QString boolText(bool value)
{
    // Flags are written as 1 or 0; the reader takes only "1" as true.
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString alignmentText(Qt::Alignment a)
{
    // The horizontal word defaults to right, so any value without left, centre or justify,
    // AlignRight included, is written as right; left wins over the rest when several are set.
    QString h = QStringLiteral("right");
    if (a & Qt::AlignLeft)
        h = QStringLiteral("left");
    else if (a & Qt::AlignHCenter)
        h = QStringLiteral("center");
    else if (a & Qt::AlignJustify)
        h = QStringLiteral("justify");
    // Likewise the vertical word is centre unless top or bottom is set; AlignLeft | AlignTop gives
    // "left top".
    QString v = QStringLiteral("center");
    if (a & Qt::AlignTop)
        v = QStringLiteral("top");
    else if (a & Qt::AlignBottom)
        v = QStringLiteral("bottom");
    return h + u' ' + v;
}

Qt::Alignment alignmentFromText(const QString &text)
{
    Qt::Alignment a;
    // Missing or unknown words fall back to right and vertical centre, so an empty text gives
    // AlignRight | AlignVCenter, the same as reading back an alignment with neither set.
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    const QString h = parts.value(0), v = parts.value(1);
    a |= h == QLatin1String("left")      ? Qt::AlignLeft
         : h == QLatin1String("center")  ? Qt::AlignHCenter
         : h == QLatin1String("justify") ? Qt::AlignJustify
                                         : Qt::AlignRight;
    a |= v == QLatin1String("top") ? Qt::AlignTop : v == QLatin1String("bottom") ? Qt::AlignBottom : Qt::AlignVCenter;
    return a;
}

QString frameText(int sides)
{
    // One letter per side in the order l, r, t, b: FrameAll gives "lrtb" and FrameNone an empty
    // text.
    QString s;
    if (sides & FrameLeft)
        s += u'l';
    if (sides & FrameRight)
        s += u'r';
    if (sides & FrameTop)
        s += u't';
    if (sides & FrameBottom)
        s += u'b';
    return s;
}

int frameFromText(const QString &text)
{
    // Letters may come in any order and other characters are ignored; an empty text gives no
    // frame.
    int sides = FrameNone;
    if (text.contains(u'l'))
        sides |= FrameLeft;
    if (text.contains(u'r'))
        sides |= FrameRight;
    if (text.contains(u't'))
        sides |= FrameTop;
    if (text.contains(u'b'))
        sides |= FrameBottom;
    return sides;
}

QString formatName(DisplayFormat f)
{
    // Text falls out of the switch to the shared return, so every enumerator gets a name without a
    // default label.
    switch (f) {
    case DisplayFormat::Numeric:
        return QStringLiteral("numeric");
    case DisplayFormat::Date:
        return QStringLiteral("date");
    case DisplayFormat::Text:
        break;
    }
    return QStringLiteral("text");
}

void writeCommon(QXmlStreamWriter &w, const ReportObject &o)
{
    // Visibility, tag and hint are written only when they differ from the defaults that readCommon
    // falls back to, which keeps templates short.
    w.writeAttribute(QStringLiteral("name"), o.name);
    w.writeAttribute(QStringLiteral("left"), num(o.geometry.left()));
    w.writeAttribute(QStringLiteral("top"), num(o.geometry.top()));
    w.writeAttribute(QStringLiteral("width"), num(o.geometry.width()));
    w.writeAttribute(QStringLiteral("height"), num(o.geometry.height()));
    if (!o.visible)
        w.writeAttribute(QStringLiteral("visible"), boolText(false));
    if (o.tag)
        w.writeAttribute(QStringLiteral("tag"), QString::number(o.tag));
    if (!o.hint.isEmpty())
        w.writeAttribute(QStringLiteral("hint"), o.hint);
}

// Reads attributes, failing with the line of the element.
class Attributes {
public:
    // The attributes and the line are copied when the element is read, so an error raised later
    // still names that element's line.
    Attributes(const QXmlStreamReader &r) : m_attributes(r.attributes()), m_line(int(r.lineNumber())) {}
    bool has(const char *name) const { return m_attributes.hasAttribute(QLatin1String(name)); }
    // A missing attribute gives the fallback; a present but empty one gives an empty text.
    QString text(const char *name, const QString &fallback = {}) const
    {
        return has(name) ? m_attributes.value(QLatin1String(name)).toString() : fallback;
    }
    double number(const char *name, double fallback) const
    {
        if (!has(name))
            return fallback;
        // A present but non-numeric or infinite value throws ReportError with the element's line;
        // only a missing attribute takes the fallback.
        bool ok = false;
        const double value = m_attributes.value(QLatin1String(name)).toDouble(&ok);
        // Qt also reads "inf" and "nan", which no size or position may be.
        if (!ok || !std::isfinite(value))
            throw ReportError(QStringLiteral("قالب گزارش معتبر نیست (سطر %1): مقدار «%2» عدد نیست.")
                                  .arg(m_line)
                                  .arg(QString::fromLatin1(name)),
                              m_line);
        return value;
    }
    bool flag(const char *name, bool fallback) const
    {
        // Only the exact text 1 is true; "true" or "yes" read as false.
        return has(name) ? m_attributes.value(QLatin1String(name)) == QLatin1String("1") : fallback;
    }
    QColor color(const char *name, const QColor &fallback) const
    {
        // A name QColor cannot parse gives an invalid colour, which for fill means transparent.
        return has(name) ? QColor(m_attributes.value(QLatin1String(name)).toString()) : fallback;
    }

private:
    QXmlStreamAttributes m_attributes;
    int m_line;
};

void readCommon(const Attributes &a, ReportObject &o)
{
    o.name = a.text("name");
    // Missing geometry attributes read as 0, so an object without them has an empty rectangle at
    // the band's origin.
    o.geometry = QRectF(a.number("left", 0), a.number("top", 0), a.number("width", 0), a.number("height", 0));
    o.visible = a.flag("visible", true);
    // The tag is read as a number and truncated toward zero, so 3.9 becomes 3.
    o.tag = int(a.number("tag", 0));
    o.hint = a.text("hint");
}

// Marked noreturn, so after checks such as if (!band) fail(...) the code that follows can rely on
// the pointer.
[[noreturn]] void fail(const QXmlStreamReader &r, const QString &what)
{
    // The reader's current line goes into both the message and the ReportError.
    const int line = int(r.lineNumber());
    throw ReportError(QStringLiteral("قالب گزارش معتبر نیست (سطر %1): %2").arg(line).arg(what), line);
}

} // namespace

void Report::saveToDevice(QIODevice *device) const
{
    QXmlStreamWriter w(device);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("name"), reportName);
    // Each variable's expression goes in CDATA, so characters such as < and & survive unescaped.
    for (const auto &[name, expression] : m_variables) {
        w.writeStartElement(QStringLiteral("variable"));
        w.writeAttribute(QStringLiteral("name"), name);
        w.writeCDATA(expression);
        w.writeEndElement();
    }
    // An empty script writes no element; loading then leaves the script empty.
    if (!script.isEmpty()) {
        w.writeStartElement(QStringLiteral("script"));
        w.writeCDATA(script);
        w.writeEndElement();
    }
    for (const ReportPage &page : pages) {
        w.writeStartElement(QStringLiteral("page"));
        w.writeAttribute(QStringLiteral("name"), page.name);
        w.writeAttribute(QStringLiteral("paperWidth"), num(page.paperWidth));
        w.writeAttribute(QStringLiteral("paperHeight"), num(page.paperHeight));
        w.writeAttribute(QStringLiteral("orientation"),
                         page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
        w.writeAttribute(QStringLiteral("marginLeft"), num(page.marginLeft));
        w.writeAttribute(QStringLiteral("marginTop"), num(page.marginTop));
        w.writeAttribute(QStringLiteral("marginRight"), num(page.marginRight));
        w.writeAttribute(QStringLiteral("marginBottom"), num(page.marginBottom));
        w.writeAttribute(QStringLiteral("visible"), boolText(page.visible));
        for (const Band &band : page.bands) {
            w.writeStartElement(QStringLiteral("band"));
            // The type is written by its table name, which BandTypeFromName reads back.
            w.writeAttribute(QStringLiteral("type"), BandTypeName(band.type));
            w.writeAttribute(QStringLiteral("name"), band.name);
            w.writeAttribute(QStringLiteral("top"), num(band.top));
            w.writeAttribute(QStringLiteral("height"), num(band.height));
            w.writeAttribute(QStringLiteral("visible"), boolText(band.visible));
            if (!band.dataset.isEmpty())
                w.writeAttribute(QStringLiteral("dataset"), band.dataset);
            if (!band.condition.isEmpty())
                w.writeAttribute(QStringLiteral("condition"), band.condition);
            w.writeAttribute(QStringLiteral("drillDown"), boolText(band.drillDown));
            w.writeAttribute(QStringLiteral("expanded"), boolText(band.expanded));
            w.writeAttribute(QStringLiteral("reprintOnNewPage"), boolText(band.reprintOnNewPage));
            w.writeAttribute(QStringLiteral("startNewPage"), boolText(band.startNewPage));
            w.writeAttribute(QStringLiteral("stretch"), boolText(band.stretch));
            if (!band.onBeforePrint.isEmpty())
                w.writeAttribute(QStringLiteral("onBeforePrint"), band.onBeforePrint);
            if (!band.onAfterPrint.isEmpty())
                w.writeAttribute(QStringLiteral("onAfterPrint"), band.onAfterPrint);
            for (const auto &object : band.objects) {
                // Objects are written in band order, which is their drawing order; each kind is
                // picked by dynamic_cast, and an object of none of these classes is left out.
                if (auto *t = dynamic_cast<const TextObject *>(object.get())) {
                    w.writeStartElement(QStringLiteral("text"));
                    writeCommon(w, *t);
                    w.writeAttribute(QStringLiteral("font"), t->fontFamily);
                    w.writeAttribute(QStringLiteral("size"), num(t->fontSize));
                    w.writeAttribute(QStringLiteral("bold"), boolText(t->bold));
                    w.writeAttribute(QStringLiteral("italic"), boolText(t->italic));
                    w.writeAttribute(QStringLiteral("underline"), boolText(t->underline));
                    w.writeAttribute(QStringLiteral("color"), t->color.name(QColor::HexArgb));
                    w.writeAttribute(QStringLiteral("align"), alignmentText(t->alignment));
                    w.writeAttribute(QStringLiteral("direction"),
                                     t->rightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"));
                    w.writeAttribute(QStringLiteral("wordWrap"), boolText(t->wordWrap));
                    if (t->shrinkToFit)
                        w.writeAttribute(QStringLiteral("shrinkToFit"), boolText(true));
                    w.writeAttribute(QStringLiteral("stretch"), boolText(t->stretch));
                    w.writeAttribute(QStringLiteral("frame"), frameText(t->frameSides));
                    w.writeAttribute(QStringLiteral("frameWidth"), num(t->frameWidth));
                    w.writeAttribute(QStringLiteral("frameColor"), t->frameColor.name(QColor::HexArgb));
                    // An invalid fill is left out, so it reads back as an invalid colour.
                    if (t->fill.isValid())
                        w.writeAttribute(QStringLiteral("fill"), t->fill.name(QColor::HexArgb));
                    w.writeAttribute(QStringLiteral("format"), formatName(t->format));
                    if (!t->formatMask.isEmpty())
                        w.writeAttribute(QStringLiteral("mask"), t->formatMask);
                    // The text goes in CDATA, so [expression] parts containing < or & stay as
                    // typed.
                    w.writeCDATA(t->text);
                    w.writeEndElement();
                } else if (auto *p = dynamic_cast<const PictureObject *>(object.get())) {
                    w.writeStartElement(QStringLiteral("picture"));
                    writeCommon(w, *p);
                    w.writeAttribute(QStringLiteral("keepAspect"), boolText(p->keepAspect));
                    QBuffer png;
                    png.open(QIODevice::WriteOnly);
                    // A null image leaves the buffer empty and writes empty content, which the
                    // loader reads back as no image.
                    if (!p->image.isNull())
                        p->image.save(&png, "PNG");
                    // The PNG bytes are base64-encoded so the picture sits in the XML as plain
                    // character data.
                    w.writeCharacters(QString::fromLatin1(png.data().toBase64()));
                    w.writeEndElement();
                } else if (auto *l = dynamic_cast<const LineObject *>(object.get())) {
                    w.writeStartElement(QStringLiteral("line"));
                    writeCommon(w, *l);
                    w.writeAttribute(QStringLiteral("color"), l->color.name(QColor::HexArgb));
                    w.writeAttribute(QStringLiteral("lineWidth"), num(l->width));
                    w.writeEndElement();
                }
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
}

void Report::loadFromDevice(QIODevice *device)
{
    QXmlStreamReader r(device);
    // Everything is read into a separate report and copied into this one only after the whole
    // document has parsed; a ReportError thrown part way leaves this report unchanged.
    Report loaded;
    ReportPage *page = nullptr;
    Band *band = nullptr;
    bool sawRoot = false;
    while (!r.atEnd()) {
        r.readNext();
        // Only start elements are handled; readElementText below consumes an element's content and
        // its end tag.
        if (!r.isStartElement())
            continue;
        const QStringView name = r.name();
        const Attributes a(r);
        // The first start element must be report.
        if (!sawRoot) {
            if (name != QLatin1String("report"))
                fail(r, QStringLiteral("عنصر اصلی باید report باشد."));
            sawRoot = true;
            loaded.reportName = a.text("name");
        } else if (name == QLatin1String("variable")) {
            const QString varName = a.text("name");
            // The element's text, read through the end tag, is the variable's expression.
            loaded.setVariable(varName, r.readElementText());
        } else if (name == QLatin1String("script")) {
            loaded.script = r.readElementText();
        } else if (name == QLatin1String("page")) {
            // A new page resets band, so objects that follow it before any band fail.
            page = &loaded.addPage(a.text("name"));
            band = nullptr;
            page->paperWidth = a.number("paperWidth", 210);
            page->paperHeight = a.number("paperHeight", 297);
            // Any orientation other than landscape, or none at all, gives portrait.
            page->landscape = a.text("orientation") == QLatin1String("landscape");
            page->marginLeft = a.number("marginLeft", 10);
            page->marginTop = a.number("marginTop", 10);
            page->marginRight = a.number("marginRight", 10);
            page->marginBottom = a.number("marginBottom", 10);
            page->visible = a.flag("visible", true);
        } else if (name == QLatin1String("band")) {
            // Elements are matched by name, not by nesting: a band joins the most recent page and
            // an object the most recent band.
            if (!page)
                fail(r, QStringLiteral("باند بیرون از صفحه است."));
            BandType type;
            // A missing or unknown type fails; matching is case-insensitive.
            if (!BandTypeFromName(a.text("type"), type))
                fail(r, QStringLiteral("نوع باند «%1» شناخته نشد.").arg(a.text("type")));
            Band fresh;
            fresh.type = type;
            fresh.name = a.text("name");
            fresh.top = a.number("top", 0);
            fresh.height = a.number("height", 10);
            fresh.visible = a.flag("visible", true);
            fresh.dataset = a.text("dataset");
            fresh.condition = a.text("condition");
            fresh.drillDown = a.flag("drillDown", false);
            fresh.expanded = a.flag("expanded", false);
            fresh.reprintOnNewPage = a.flag("reprintOnNewPage", false);
            fresh.startNewPage = a.flag("startNewPage", false);
            fresh.stretch = a.flag("stretch", false);
            fresh.onBeforePrint = a.text("onBeforePrint");
            fresh.onAfterPrint = a.text("onAfterPrint");
            // bands is a deque, so the pointer to its back stays valid as later bands are pushed.
            page->bands.push_back(std::move(fresh));
            band = &page->bands.back();
        } else if (name == QLatin1String("text") || name == QLatin1String("picture") || name == QLatin1String("line")) {
            if (!band)
                fail(r, QStringLiteral("شیء بیرون از باند است."));
            if (name == QLatin1String("text")) {
                auto t = std::make_unique<TextObject>();
                readCommon(a, *t);
                // A missing font or size falls back to the TextObject defaults.
                t->fontFamily = a.text("font", t->fontFamily);
                t->fontSize = a.number("size", t->fontSize);
                t->bold = a.flag("bold", false);
                t->italic = a.flag("italic", false);
                t->underline = a.flag("underline", false);
                t->color = a.color("color", Qt::black);
                t->alignment = alignmentFromText(a.text("align"));
                // Only ltr turns right-to-left off; a missing attribute means rtl.
                t->rightToLeft = a.text("direction", QStringLiteral("rtl")) != QLatin1String("ltr");
                t->wordWrap = a.flag("wordWrap", true);
                t->shrinkToFit = a.flag("shrinkToFit", false);
                t->stretch = a.flag("stretch", false);
                t->frameSides = frameFromText(a.text("frame"));
                t->frameWidth = a.number("frameWidth", 0.2);
                t->frameColor = a.color("frameColor", Qt::black);
                t->fill = a.color("fill", QColor());
                const QString format = a.text("format");
                // An unknown or missing format reads as Text.
                t->format = format == QLatin1String("numeric") ? DisplayFormat::Numeric
                            : format == QLatin1String("date")  ? DisplayFormat::Date
                                                               : DisplayFormat::Text;
                t->formatMask = a.text("mask");
                // Read after every attribute, since readElementText moves the reader past the
                // element.
                t->text = r.readElementText();
                band->objects.push_back(std::move(t));
            } else if (name == QLatin1String("picture")) {
                auto p = std::make_unique<PictureObject>();
                readCommon(a, *p);
                p->keepAspect = a.flag("keepAspect", true);
                const QByteArray data = QByteArray::fromBase64(r.readElementText().trimmed().toLatin1());
                // Empty content means no picture; non-empty data that is not a PNG fails with the
                // object's name.
                if (!data.isEmpty() && !p->image.loadFromData(data, "PNG"))
                    fail(r, QStringLiteral("تصویر «%1» خوانده نشد.").arg(p->name));
                band->objects.push_back(std::move(p));
            } else {
                auto l = std::make_unique<LineObject>();
                readCommon(a, *l);
                l->color = a.color("color", Qt::black);
                l->width = a.number("lineWidth", 0.3);
                band->objects.push_back(std::move(l));
            }
        } else {
            // Any element name not handled above fails, so a misspelt element is never silently
            // dropped.
            fail(r, QStringLiteral("عنصر «%1» شناخته نشد.").arg(name.toString()));
        }
    }
    // XML syntax errors stop the loop and are reported here with the reader's line.
    if (r.hasError())
        fail(r, r.errorString());
    // A document without a single start element is an empty template.
    if (!sawRoot)
        fail(r, QStringLiteral("قالب خالی است."));
    reportName = loaded.reportName;
    script = loaded.script;
    pages = std::move(loaded.pages);
    m_variables = loaded.m_variables;
    // The previous definition's prepared pages are cleared and m_engine is reset, both only after
    // the load has succeeded.
    m_prepared.clear();
    m_engine.reset();
}

} // namespace harkel
