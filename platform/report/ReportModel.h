#pragma once

// The definition of a report: pages holding bands holding objects. Every
// length is in millimetres; positions of objects are relative to their band.

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

namespace harkel {

enum class ObjectKind { Text, Picture, Line };

class ReportObject {
public:
    virtual ~ReportObject() = default;
    virtual ObjectKind kind() const = 0;
    virtual std::unique_ptr<ReportObject> clone() const = 0;

    QString name;
    QRectF geometry; // millimetres, relative to the band
    bool visible = true;
    int tag = 0;
    QString hint;
};

enum class DisplayFormat { Text, Numeric, Date };

// Frame sides of a text object, combined as flags.
enum FrameSide { FrameNone = 0, FrameLeft = 1, FrameRight = 2, FrameTop = 4, FrameBottom = 8, FrameAll = 15 };

class TextObject : public ReportObject {
public:
    ObjectKind kind() const override { return ObjectKind::Text; }
    std::unique_ptr<ReportObject> clone() const override { return std::make_unique<TextObject>(*this); }

    QString text; // with [expression] parts
    QString fontFamily = QStringLiteral("Tahoma");
    double fontSize = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;
    Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter; // taken as absolute
    bool rightToLeft = true;
    bool wordWrap = true;
    // Drawn on one line whatever wordWrap says, its font made smaller when
    // the line is wider than the object: a figure is never cut or broken.
    // Numeric objects are drawn so whether it is set or not.
    bool shrinkToFit = false;
    bool stretch = false; // grows downward to fit its text when its band stretches
    int frameSides = FrameNone;
    double frameWidth = 0.2; // millimetres
    QColor frameColor = Qt::black;
    QColor fill; // invalid: transparent
    DisplayFormat format = DisplayFormat::Text;
    QString formatMask;
};

class PictureObject : public ReportObject {
public:
    ObjectKind kind() const override { return ObjectKind::Picture; }
    std::unique_ptr<ReportObject> clone() const override { return std::make_unique<PictureObject>(*this); }

    QImage image;
    bool keepAspect = true;
};

class LineObject : public ReportObject {
public:
    ObjectKind kind() const override { return ObjectKind::Line; }
    std::unique_ptr<ReportObject> clone() const override { return std::make_unique<LineObject>(*this); }

    QColor color = Qt::black;
    double width = 0.3; // millimetres; the line runs from the top left to the bottom right of its geometry
};

enum class BandType {
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    MasterData,
    DetailData,
    GroupHeader,
    GroupFooter,
};

QString BandTypeName(BandType type);
bool BandTypeFromName(const QString &name, BandType &type);

class Band {
public:
    Band() = default;
    Band(const Band &other);
    Band &operator=(const Band &other);
    Band(Band &&) = default;
    Band &operator=(Band &&) = default;

    BandType type = BandType::MasterData;
    QString name;
    double top = 0; // position in the design; orders group headers and drill-down levels
    double height = 10;
    bool visible = true;
    QString dataset;   // data bands
    QString condition; // group headers: the expression whose change starts a new group
    bool drillDown = false;
    bool expanded = false;
    bool reprintOnNewPage = false; // group headers
    bool startNewPage = false;
    bool stretch = false;
    QString onBeforePrint; // names of script functions, called with the band's name
    QString onAfterPrint;
    std::vector<std::unique_ptr<ReportObject>> objects;

    template <typename T>
    T *add(const QString &objectName, const QRectF &geometry)
    {
        auto object = std::make_unique<T>();
        object->name = objectName;
        object->geometry = geometry;
        T *raw = object.get();
        objects.push_back(std::move(object));
        return raw;
    }
};

class ReportPage {
public:
    QString name;
    double paperWidth = 210;
    double paperHeight = 297;
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    bool visible = true;
    std::deque<Band> bands; // a deque, so that references to bands stay valid as bands are added

    // Paper size with the orientation applied.
    QSizeF pageSize() const;
    Band &addBand(BandType type, const QString &bandName, double height);
};

} // namespace harkel
