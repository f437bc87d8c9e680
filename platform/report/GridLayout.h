#pragma once

// Laying prepared pages out on a grid of cells, as the workbook and word
// processor exports need them: every object edge snapped into column and row
// edges, every object turned into a span of cells, and frame lines turned
// into borders along cell edges.

#include "report/PreparedReport.h"

#include <QColor>
#include <QList>
#include <QRectF>

namespace harkel {

// An object to place: its rectangle in millimetres, whether it claims cells
// at all, and whether it has something to show (a text or a picture).
// Objects with content claim their cells before objects without, so an empty
// framed box drawn around texts gives way to the texts.
struct GridObject {
    QRectF rect;
    bool takesCells = true;
    bool hasContent = true;
};

// Where one object landed. An object whose rectangle snapped to no area (a
// line, or a box thinner than the tolerance) has a span of zero rows or
// columns. An object whose cells are already taken by another is covered by
// that one (coveredBy) and owns no cells: its content goes into the
// covering object's cells.
struct GridSpan {
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    int coveredBy = -1;
    bool ownsCells = false;
};

// Column i runs from columns[i] to columns[i + 1], row r from rows[r] to
// rows[r + 1]; both in millimetres, ascending.
struct PageGrid {
    QList<double> columns;
    QList<double> rows;
    QList<GridSpan> spans; // one per object, in the order given

    int columnCount() const { return qMax(0, int(columns.size()) - 1); }
    int rowCount() const { return qMax(0, int(rows.size()) - 1); }
    // The object owning the cell, or -1 when the cell is free.
    int ownerAt(int row, int column) const { return m_owners.value(row * columnCount() + column, -1); }

private:
    friend class GridLayout;
    QList<int> m_owners;
};

class GridLayout {
public:
    static constexpr double kDefaultTolerance = 0.5; // millimetres

    // maxRowHeight (millimetres, 0: none): rows taller than this are cut
    // into equal rows no taller, for a grid that limits its row height.
    explicit GridLayout(double tolerance = kDefaultTolerance, double maxRowHeight = 0)
        : m_tolerance(tolerance), m_maxRowHeight(maxRowHeight)
    {
    }

    // The positions sorted, each run of positions within the tolerance of the
    // run's first merged into that first.
    QList<double> snap(QList<double> positions) const;
    // The left and right edges of the objects, snapped.
    QList<double> columnEdges(const QList<GridObject> &objects) const;

    // The objects on a grid of their own columns, or on the given column
    // edges (from columnEdges of every page that shares them).
    PageGrid layout(const QList<GridObject> &objects) const;
    PageGrid layout(const QList<GridObject> &objects, const QList<double> &columns) const;

    // The index of the snapped edge that a position was merged into: the
    // last edge not beyond it (0 before the first).
    static int edgeIndex(const QList<double> &edges, double position);

private:
    QRectF effectiveRect(const GridObject &o) const;

    double m_tolerance;
    double m_maxRowHeight;
};

// A line along cell edges: width in millimetres (0: no line) and colour.
struct GridLine {
    double width = 0;
    QColor color = Qt::black;
    bool isSet() const { return width > 0; }
};

// The lines drawn along the edges of a grid of rows × columns cells.
class GridBorders {
public:
    GridBorders(int rows = 0, int columns = 0);
    // Along row edge `edge` (0 to rows), over columns from ≤ c < to.
    void horizontal(int edge, int from, int to, const GridLine &line);
    // Along column edge `edge` (0 to columns), over rows from ≤ r < to.
    void vertical(int edge, int from, int to, const GridLine &line);

    GridLine top(int row, int column) const { return m_horizontal.value(row * m_columns + column); }
    GridLine bottom(int row, int column) const { return m_horizontal.value((row + 1) * m_columns + column); }
    GridLine left(int row, int column) const { return m_vertical.value(row * (m_columns + 1) + column); }
    GridLine right(int row, int column) const { return m_vertical.value(row * (m_columns + 1) + column + 1); }
    bool any(int row, int column) const
    {
        return top(row, column).isSet() || bottom(row, column).isSet() || left(row, column).isSet() ||
               right(row, column).isSet();
    }

private:
    int m_rows, m_columns;
    QList<GridLine> m_horizontal; // (rows + 1) × columns
    QList<GridLine> m_vertical;   // rows × (columns + 1)
};

// A prepared page on its grid: the spans of its items (in the items' order)
// and the borders from their frames and from horizontal and vertical lines.
struct PageCells {
    PageGrid grid;
    GridBorders borders;
    // The items whose content goes into the cells of item `owner`: the owner
    // itself, then the items it covers, in their order.
    QList<int> contentOf(int owner) const;
};

// The grid objects of a page's items: texts and pictures claim cells (empty
// texts only when framed or filled), lines only give edges.
QList<GridObject> GridObjectsOf(const PreparedPage &page);
PageCells LayOutPage(const PreparedPage &page, const GridLayout &layout, const QList<double> &columns = {});

// Where a picture item's image is drawn: the item's rectangle, or with
// keepAspect the image fitted into it and centred, as on the page.
QRectF PictureRect(const PreparedItem &item, const QImage &image);

} // namespace harkel
