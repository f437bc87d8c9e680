/*
 * Draws every header picture and the role picture with QPainter at run time. Small shape helpers
 * (sheet, floppy, printer, arrow and so on) paint in units of a 32-unit canvas, and kPictures
 * pairs each kind and action name with a lambda built from them. A picture's position in that
 * table is its index for IndexOfPermissionAction and PermissionActionIcon. Drawn renders a lambda
 * into 16 and 32 pixel pixmaps, and PermissionActionIcon renders the whole table once, on its
 * first call with a valid index, and keeps the icons.
 */
#include "admin/AccessLevelIcons.h"

#include "text/FarsiText.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace harkel {

namespace {

// Every picture is drawn on a 32 × 32 canvas and scaled down as needed.
constexpr int kCanvas = 32;

const QColor kInk(0x40, 0x40, 0x40);
const QColor kPaper(0xFA, 0xFA, 0xFA);
const QColor kBlue(0x2B, 0x6C, 0xB0);
const QColor kGreen(0x2E, 0x8B, 0x3E);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kAmber(0xE0, 0x8A, 0x10);
const QColor kGrey(0x78, 0x78, 0x78);

using TDraw = std::function<void(QPainter &)>;

QPen Pen(const QColor &Color, qreal Width = 2)
{
    // Every helper draws with this pen; its width is in canvas units, so it halves in the 16 pixel
    // picture.
    return QPen(Color, Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A sheet with a folded corner in the rectangle.
void Page(QPainter &p, const QRectF &r, const QColor &Edge = kInk)
{
    // The folded corner is a third of the width. For a sheet 20 wide, the top edge stops about 6.7
    // short of the right side, and the right edge starts that far down.
    const qreal fold = r.width() / 3;
    QPainterPath sheet;
    sheet.moveTo(r.topLeft());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();
    p.setPen(Pen(Edge, 1.5));
    p.setBrush(kPaper);
    p.drawPath(sheet);
    // These two lines draw the crease inside the cut-off corner.
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void Lines(QPainter &p, const QRectF &r, int Count)
{
    p.setPen(Pen(kGrey, 1.5));
    for (int i = 0; i < Count; ++i) {
        // Count lines split the height into Count + 1 equal gaps; for example, 3 lines in a
        // rectangle starting at 8 and 16 high fall at 12, 16 and 20.
        const qreal y = r.top() + r.height() * (i + 1) / (Count + 1);
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
}

void Floppy(QPainter &p, const QRectF &r, const QColor &Color)
{
    p.setPen(Pen(Color.darker(140), 1.5));
    p.setBrush(Color);
    p.drawRoundedRect(r, 2, 2);
    p.setBrush(kPaper);
    p.setPen(Qt::NoPen);
    // A paper-coloured patch from half way down, then a lighter one at the top, both sized from
    // the rectangle.
    p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.5, r.width() * 0.6, r.height() * 0.42));
    p.setBrush(Color.lighter(160));
    p.drawRect(QRectF(r.left() + r.width() * 0.25, r.top() + 1, r.width() * 0.45, r.height() * 0.3));
}

void Printer(QPainter &p, const QRectF &r, const QColor &Sheet = kPaper)
{
    p.setPen(Pen(kInk, 1.5));
    p.setBrush(Sheet);
    // Drawn in the order top sheet, body, bottom sheet. The body covers the top sheet's lower part
    // (0.32 to 0.4 of the height), and the bottom sheet, from 0.62 down, is painted over the body.
    p.drawRect(QRectF(r.left() + r.width() * 0.22, r.top(), r.width() * 0.56, r.height() * 0.4));
    p.setBrush(QColor(0xB0, 0xB8, 0xC0));
    p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.32, r.width(), r.height() * 0.42), 2, 2);
    p.setBrush(Sheet);
    p.drawRect(QRectF(r.left() + r.width() * 0.22, r.top() + r.height() * 0.62, r.width() * 0.56, r.height() * 0.38));
}

void Magnifier(QPainter &p, const QRectF &r, const QColor &Handle)
{
    const qreal d = r.width() * 0.62;
    p.setPen(Pen(kInk, 2));
    p.setBrush(QColor(0xD8, 0xEC, 0xFA));
    p.drawEllipse(QRectF(r.left(), r.top(), d, d));
    p.setPen(Pen(Handle, 4));
    // The handle starts at 0.92 of the lens diameter on both axes, just outside the circle, and
    // runs to the bottom right corner; for a rectangle 26 wide the diameter is about 16.1.
    p.drawLine(QPointF(r.left() + d * 0.92, r.top() + d * 0.92), r.bottomRight());
}

void Arrow(QPainter &p, const QPointF &From, const QPointF &To, const QColor &Color)
{
    p.setPen(Pen(Color, 3));
    p.drawLine(From, To);
    const QLineF back(To, From);
    // A wing 7 long is laid from the tip back along the shaft, then turned by ±35° about the tip.
    // For From (12, 18) and To (29, 18) the back angle is 180°, so the wings point at 215° and
    // 145°.
    QLineF wing(To, back.pointAt(6 / back.length()));
    wing.setLength(7);
    for (const qreal angle : {35.0, -35.0}) {
        QLineF w = wing;
        w.setAngle(back.angle() + angle);
        p.drawLine(w);
    }
}

void Plus(QPainter &p, const QPointF &c, const QColor &Color)
{
    p.setPen(Pen(Color, 3.5));
    p.drawLine(c + QPointF(-6, 0), c + QPointF(6, 0));
    p.drawLine(c + QPointF(0, -6), c + QPointF(0, 6));
}

void Cross(QPainter &p, const QRectF &r)
{
    p.setPen(Pen(kRed, 5));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void Clip(QPainter &p, const QRectF &r)
{
    QPainterPath clip;
    const qreal w = r.width();
    clip.moveTo(r.left() + w * 0.75, r.top() + r.height() * 0.35);
    clip.lineTo(r.left() + w * 0.75, r.bottom() - w * 0.35);
    // The clip is one open stroke: down the outer right leg, a lower arc across to the left, up
    // the left leg, a narrower upper arc across to the right, and down the inner leg. The arcs'
    // sizes follow the width, not the height.
    clip.arcTo(QRectF(r.left() + w * 0.15, r.bottom() - w * 0.7, w * 0.6, w * 0.7), 0, -180);
    clip.lineTo(r.left() + w * 0.15, r.top() + w * 0.3);
    clip.arcTo(QRectF(r.left() + w * 0.15, r.top(), w * 0.45, w * 0.55), 180, -180);
    clip.lineTo(r.left() + w * 0.6, r.bottom() - w * 0.4);
    p.setPen(Pen(kGrey.darker(120), 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
}

void Pencil(QPainter &p, const QPointF &Tip)
{
    p.setPen(Pen(kAmber.darker(150), 1));
    p.setBrush(kAmber);
    QPolygonF body;
    // The body slants up and to the right from Tip, so Tip is its lower left end.
    body << Tip << Tip + QPointF(3, -7) << Tip + QPointF(12, -16) << Tip + QPointF(16, -12) << Tip + QPointF(7, -3);
    p.drawPolygon(body);
}

void Envelope(QPainter &p, const QRectF &r)
{
    p.setPen(Pen(kInk, 1.5));
    p.setBrush(QColor(0xF4, 0xE8, 0xC8));
    p.drawRect(r);
    p.drawLine(r.topLeft(), r.center() + QPointF(0, 2));
    p.drawLine(r.topRight(), r.center() + QPointF(0, 2));
}

// A document of a file kind: a sheet with a coloured band bearing a label.
void FormatPage(QPainter &p, const QColor &Color, const QString &Label)
{
    Page(p, QRectF(6, 2, 20, 28));
    const QRectF band(2, 14, 28, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(Color);
    p.drawRoundedRect(band, 2, 2);
    QFont font(QStringLiteral("Sans"));
    font.setBold(true);
    // A longer label gets a smaller font: "PDF" is set at 9 pixels, and a single letter such as
    // "X" at 11.
    font.setPixelSize(Label.size() > 1 ? 9 : 11);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(band, Qt::AlignCenter, Label);
}

void Person(QPainter &p, const QPointF &Head, qreal Size, const QColor &Color)
{
    p.setPen(Pen(Color.darker(140), 1.2));
    p.setBrush(Color);
    p.drawEllipse(Head, Size * 0.28, Size * 0.28);
    QPainterPath body;
    const QRectF shoulders(Head.x() - Size * 0.5, Head.y() + Size * 0.36, Size, Size * 0.9);
    // The body is the upper half of an ellipse below the head, closed with straight lines to a
    // start point a little below the ellipse's middle; the head's radius is 0.28 of Size.
    body.moveTo(shoulders.left(), shoulders.bottom() - Size * 0.35);
    body.arcTo(shoulders, 180, -180);
    body.closeSubpath();
    p.drawPath(body);
}

// Each entry's position is the IconIndex a column uses, so new pictures go at the end to keep the
// others' positions. A kind and action pair is matched as a whole, so "Print" and "Search" have
// separate pictures under ZTDoc and ZTRep.
const struct {
    const char *kind;
    const char *action;
    TDraw draw;
} kPictures[] = {
    {"ZTDoc", "TempSave", [](QPainter &p) { Floppy(p, QRectF(4, 4, 24, 24), kAmber); }},
    {"ZTDoc", "Save", [](QPainter &p) { Floppy(p, QRectF(4, 4, 24, 24), kBlue); }},
    {"ZTDoc", "Print", [](QPainter &p) { Printer(p, QRectF(2, 4, 28, 24)); }},
    {"ZTDoc", "NewDoc",
     [](QPainter &p) {
         Page(p, QRectF(4, 2, 20, 28));
         Plus(p, QPointF(23, 23), kGreen);
     }},
    {"ZTDoc", "Search", [](QPainter &p) { Magnifier(p, QRectF(3, 3, 26, 26), kInk); }},
    {"ZTDoc", "Export",
     [](QPainter &p) {
         Page(p, QRectF(2, 2, 18, 26));
         Arrow(p, QPointF(12, 18), QPointF(29, 18), kGreen);
     }},
    {"ZTDoc", "Import",
     [](QPainter &p) {
         Page(p, QRectF(12, 2, 18, 26));
         Arrow(p, QPointF(2, 18), QPointF(20, 18), kBlue);
     }},
    {"ZTDoc", "Delete", [](QPainter &p) { Cross(p, QRectF(7, 7, 18, 18)); }},
    {"ZTDoc", "Clone",
     [](QPainter &p) {
         Page(p, QRectF(2, 2, 18, 22));
         Page(p, QRectF(11, 8, 18, 22), kBlue);
     }},
    {"ZTDoc", "Revoke",
     [](QPainter &p) {
         Page(p, QRectF(4, 2, 20, 28));
         p.setPen(Pen(kRed, 3));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QRectF(12, 12, 18, 18));
         p.drawLine(QPointF(15, 27), QPointF(27, 15));
     }},
    {"ZTRep", "Print", [](QPainter &p) { Printer(p, QRectF(2, 4, 28, 24), QColor(0xE4, 0xF4, 0xE4)); }},
    {"ZTRep", "Search",
     [](QPainter &p) {
         Page(p, QRectF(2, 2, 20, 26));
         Lines(p, QRectF(5, 8, 12, 16), 3);
         Magnifier(p, QRectF(12, 12, 18, 18), kGreen);
     }},
    {"ZTRep", "PDF", [](QPainter &p) { FormatPage(p, kRed, QStringLiteral("PDF")); }},
    {"ZTRep", "XLSX", [](QPainter &p) { FormatPage(p, kGreen, QStringLiteral("X")); }},
    {"ZTRep", "DOCX", [](QPainter &p) { FormatPage(p, kBlue, QStringLiteral("W")); }},
    {"ZTRep", "PlainXLS",
     [](QPainter &p) {
         Page(p, QRectF(4, 2, 24, 28));
         p.setPen(Pen(kGreen, 1.2));
         for (const qreal x : {10.0, 16.0, 22.0})
             p.drawLine(QPointF(x, 10), QPointF(x, 27));
         for (const qreal y : {10.0, 16.0, 22.0, 27.0})
             p.drawLine(QPointF(7, y), QPointF(25, y));
     }},
    {"ZTRep", "Mail", [](QPainter &p) { Envelope(p, QRectF(2, 7, 28, 19)); }},
    {"ZTDoc", "Attach", [](QPainter &p) { Clip(p, QRectF(7, 2, 18, 28)); }},
    {"ZTDoc", "AttachChange",
     [](QPainter &p) {
         Clip(p, QRectF(2, 2, 16, 26));
         Pencil(p, QPointF(14, 30));
     }},
    {"ZTDoc", "AttachSave",
     [](QPainter &p) {
         Clip(p, QRectF(2, 2, 16, 26));
         Floppy(p, QRectF(15, 15, 15, 15), kBlue);
     }},
    {"ZTDoc", "AttachPrint",
     [](QPainter &p) {
         Clip(p, QRectF(2, 2, 16, 26));
         Printer(p, QRectF(13, 14, 18, 16));
     }},
};

QIcon Drawn(const TDraw &Draw)
{
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap picture(size, size);
        // A new pixmap's contents are undefined, so it is cleared first, keeping the area around
        // each shape transparent.
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        // Scaling by size / 32 (0.5, then 1) lets every drawing use canvas units at both sizes.
        p.scale(qreal(size) / kCanvas, qreal(size) / kCanvas);
        Draw(p);
        // The painter must finish before the pixmap is added to the icon.
        p.end();
        icon.addPixmap(picture);
    }
    return icon;
}

} // namespace

int IndexOfPermissionAction(const QString &Kind, const QString &Action)
{
    for (int i = 0; i < PermissionActionIconCount(); ++i) {
        // A linear scan that returns the first matching entry.
        if (SameText(Kind, QLatin1String(kPictures[i].kind)) && SameText(Action, QLatin1String(kPictures[i].action)))
            return i;
    }
    return -1;
}

int PermissionActionIconCount()
{
    return int(std::size(kPictures));
}

QIcon PermissionActionIcon(int Index)
{
    if (Index < 0 || Index >= PermissionActionIconCount())
        return {};
    // Built once, in table order, so a table position is also a list position; later calls return
    // the kept icons.
    static QList<QIcon> icons;
    if (icons.isEmpty()) {
        for (const auto &picture : kPictures)
            icons.append(Drawn(picture.draw));
    }
    return icons.at(Index);
}

QIcon RoleIcon()
{
    // Rendered on the first call only. The blue figure is drawn second, so it covers the green one
    // behind it.
    static const QIcon icon = Drawn([](QPainter &p) {
        Person(p, QPointF(21, 9), 14, kGreen);
        Person(p, QPointF(12, 12), 17, kBlue);
    });
    return icon;
}

} // namespace harkel
