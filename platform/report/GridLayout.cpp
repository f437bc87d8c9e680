/*
 * Turns a page's objects into a grid of rows and columns and assigns each object a block of cells.
 * Edges closer than the tolerance snap together, tall rows are cut into slices no higher than
 * m_maxRowHeight, and each cell gets at most one owner. An object that overlaps cells already
 * owned records that owner in coveredBy. GridBorders collects frame sides and straight lines on
 * cell edges, keeping the widest line for each edge segment. LayOutPage chains these steps:
 * GridObjectsOf classifies items, layout builds the grid, and borders are then placed against the
 * final edges.
 */
#include "report/GridLayout.h"

#include <algorithm>
#include <cmath>

namespace harkel {

namespace {

// The most rows a page's grid gets by cutting tall rows.
constexpr double kMaxSplitRows = 100000;

// A span of at least one cell for an object with content that snapped to no
// area (a text thinner than the tolerance), so that its text is not lost.
void widen(int &first, int &span, int count)
{
    // Does nothing when the object already spans a cell or when that direction has no cells.
    if (span > 0 || count == 0)
        return;
    // Pulls first back to count - 1 so the one-cell span stays inside the grid.
    if (first >= count)
        first = count - 1;
    span = 1;
}

} // namespace

QRectF GridLayout::effectiveRect(const GridObject &o) const
{
    // An object with content is kept wider and taller than the tolerance,
    // so that its edges never snap together and its text keeps a cell.
    QRectF r = o.rect.normalized();
    if (o.takesCells && o.hasContent) {
        // Set just above the tolerance so both edges of the object survive snapping: a tolerance
        // of 2 gives 2.020001.
        const double least = m_tolerance * 1.01 + 1e-6;
        if (r.width() < least)
            r.setWidth(least);
        if (r.height() < least)
            r.setHeight(least);
    }
    return r;
}

QList<double> GridLayout::snap(QList<double> positions) const
{
    std::sort(positions.begin(), positions.end());
    QList<double> edges;
    // Each position is compared with the last kept edge, not with its neighbour. With tolerance 2,
    // the positions 0, 1.5 and 3 keep 0 and 3.
    for (double p : positions)
        if (edges.isEmpty() || p - edges.last() > m_tolerance)
            edges.append(p);
    return edges;
}

QList<double> GridLayout::columnEdges(const QList<GridObject> &objects) const
{
    QList<double> xs;
    xs.reserve(objects.size() * 2);
    for (const GridObject &o : objects) {
        const QRectF r = effectiveRect(o);
        xs << r.left() << r.right();
    }
    return snap(xs);
}

int GridLayout::edgeIndex(const QList<double> &edges, double position)
{
    // The tiny nudge maps a position equal to an edge onto that edge. A position between edges
    // maps to the one below, and one before the first edge maps to 0. For edges 0 and 3: 1.5 gives
    // 0, and 3 gives 1.
    const auto it = std::upper_bound(edges.begin(), edges.end(), position + 1e-9);
    return qMax(0, int(it - edges.begin()) - 1);
}

PageGrid GridLayout::layout(const QList<GridObject> &objects) const
{
    return layout(objects, columnEdges(objects));
}

// Uses the caller's column edges, so several pages can share one set of columns.
PageGrid GridLayout::layout(const QList<GridObject> &objects, const QList<double> &columns) const
{
    PageGrid grid;
    grid.columns = columns;
    QList<double> ys;
    ys.reserve(objects.size() * 2);
    for (const GridObject &o : objects) {
        const QRectF r = effectiveRect(o);
        ys << r.top() << r.bottom();
    }
    grid.rows = snap(ys);
    if (m_maxRowHeight > 0 && grid.rows.size() > 1) {
        QList<double> rows{grid.rows.first()};
        for (qsizetype i = 1; i < grid.rows.size(); ++i) {
            const double from = grid.rows[i - 1], to = grid.rows[i];
            // Objects placed absurdly far apart keep their one row rather
            // than make millions (the sheet refuses those pages anyway).
            const double parts = std::ceil((to - from) / m_maxRowHeight);
            // For a gap from 0 to 250 with a maximum of 100, parts is 3 and cuts fall at 83.33 and
            // 166.67. A gap whose cuts would push the row count past kMaxSplitRows is not cut.
            if (parts > 1 && double(rows.size()) + parts <= kMaxSplitRows)
                for (int k = 1; k < int(parts); ++k)
                    rows << from + (to - from) * k / parts;
            rows << to;
        }
        grid.rows = rows;
    }

    const int rowCount = grid.rowCount();
    const int columnCount = grid.columnCount();
    grid.spans.reserve(objects.size());
    for (const GridObject &o : objects) {
        const QRectF r = effectiveRect(o);
        GridSpan span;
        span.column = edgeIndex(grid.columns, r.left());
        // Spans are counted in edges; both sides snapping to one edge gives a span of 0.
        span.columnSpan = edgeIndex(grid.columns, r.right()) - span.column;
        span.row = edgeIndex(grid.rows, r.top());
        span.rowSpan = edgeIndex(grid.rows, r.bottom()) - span.row;
        if (o.takesCells && o.hasContent) {
            widen(span.column, span.columnSpan, columnCount);
            widen(span.row, span.rowSpan, rowCount);
        }
        grid.spans.append(span);
    }

    // Row-major ownership table in which -1 marks a free cell.
    grid.m_owners.fill(-1, rowCount * columnCount);
    // Objects with content first, then the rest, each in the given order.
    for (const bool content : {true, false}) {
        for (int i = 0; i < objects.size(); ++i) {
            const GridObject &o = objects.at(i);
            GridSpan &span = grid.spans[i];
            if (!o.takesCells || o.hasContent != content || span.rowSpan <= 0 || span.columnSpan <= 0)
                continue;
            // Stops at the first owned cell; a partial overlap then makes the object claim no
            // cells at all.
            for (int r = span.row; r < span.row + span.rowSpan && span.coveredBy < 0; ++r)
                for (int c = span.column; c < span.column + span.columnSpan && span.coveredBy < 0; ++c)
                    span.coveredBy = grid.m_owners.at(r * columnCount + c);
            if (span.coveredBy >= 0)
                continue;
            span.ownsCells = true;
            for (int r = span.row; r < span.row + span.rowSpan; ++r)
                for (int c = span.column; c < span.column + span.columnSpan; ++c)
                    grid.m_owners[r * columnCount + c] = i;
        }
    }
    return grid;
}

GridBorders::GridBorders(int rows, int columns)
    : m_rows(rows), m_columns(columns), m_horizontal((rows + 1) * columns), m_vertical(rows * (columns + 1))
{
}

void GridBorders::horizontal(int edge, int from, int to, const GridLine &line)
{
    // An edge out of range is ignored; the from..to range is clamped and excludes to.
    if (edge < 0 || edge > m_rows)
        return;
    for (int c = qMax(0, from); c < qMin(to, m_columns); ++c) {
        GridLine &have = m_horizontal[edge * m_columns + c];
        // The wider line wins; on equal width the first one set stays.
        if (line.width > have.width)
            have = line;
    }
}

void GridBorders::vertical(int edge, int from, int to, const GridLine &line)
{
    if (edge < 0 || edge > m_columns)
        return;
    for (int r = qMax(0, from); r < qMin(to, m_rows); ++r) {
        GridLine &have = m_vertical[r * (m_columns + 1) + edge];
        if (line.width > have.width)
            have = line;
    }
}

// Lists the owner first, then each object it covers, in index order.
QList<int> PageCells::contentOf(int owner) const
{
    QList<int> items{owner};
    for (int i = 0; i < grid.spans.size(); ++i)
        if (grid.spans.at(i).coveredBy == owner)
            items.append(i);
    return items;
}

QList<GridObject> GridObjectsOf(const PreparedPage &page)
{
    QList<GridObject> objects;
    objects.reserve(page.items.size());
    for (const PreparedItem &item : page.items) {
        GridObject o;
        o.rect = item.rect;
        switch (item.kind) {
        case ObjectKind::Text:
            o.hasContent = !item.text.trimmed().isEmpty();
            // Whitespace-only text has no content but still takes cells when it has a fill or a
            // frame.
            o.takesCells = o.hasContent || item.fill.isValid() || item.frameSides != FrameNone;
            break;
        case ObjectKind::Picture:
            o.hasContent = o.takesCells = item.imageIndex >= 0;
            break;
        case ObjectKind::Line:
            // Lines never take cells; LayOutPage turns them into borders.
            o.hasContent = o.takesCells = false;
            break;
        }
        objects.append(o);
    }
    return objects;
}

PageCells LayOutPage(const PreparedPage &page, const GridLayout &layout, const QList<double> &columns)
{
    const QList<GridObject> objects = GridObjectsOf(page);
    PageCells cells;
    cells.grid = columns.isEmpty() ? layout.layout(objects) : layout.layout(objects, columns);
    const PageGrid &grid = cells.grid;
    cells.borders = GridBorders(grid.rowCount(), grid.columnCount());
    for (const PreparedItem &item : page.items) {
        // Borders follow the item's own rect, not the widened effectiveRect.
        const QRectF r = item.rect.normalized();
        const int c0 = GridLayout::edgeIndex(grid.columns, r.left());
        const int c1 = GridLayout::edgeIndex(grid.columns, r.right());
        const int r0 = GridLayout::edgeIndex(grid.rows, r.top());
        const int r1 = GridLayout::edgeIndex(grid.rows, r.bottom());
        if (item.kind == ObjectKind::Text && item.frameSides != FrameNone && item.frameWidth > 0) {
            const GridLine line{item.frameWidth, item.frameColor};
            // The top side lies on row edge r0 across columns c0 up to, but not including, c1.
            if (item.frameSides & FrameTop)
                cells.borders.horizontal(r0, c0, c1, line);
            if (item.frameSides & FrameBottom)
                cells.borders.horizontal(r1, c0, c1, line);
            if (item.frameSides & FrameLeft)
                cells.borders.vertical(c0, r0, r1, line);
            if (item.frameSides & FrameRight)
                cells.borders.vertical(c1, r0, r1, line);
        } else if (item.kind == ObjectKind::Line && item.lineWidth > 0) {
            // Lines along a row or column edge become borders; slanted ones
            // have no place in a grid.
            const GridLine line{item.lineWidth, item.color};
            // A line whose ends fall on one row edge is horizontal. When both ends also share a
            // column edge, the range is empty and nothing is added.
            if (r0 == r1)
                cells.borders.horizontal(r0, c0, c1, line);
            else if (c0 == c1)
                cells.borders.vertical(c0, r0, r1, line);
        }
    }
    return cells;
}

QRectF PictureRect(const PreparedItem &item, const QImage &image)
{
    const QRectF r = item.rect.normalized();
    if (!item.keepAspect || image.isNull())
        return r;
    // Scales the image to the largest size that fits while keeping its ratio, then centres it:
    // 200x100 in a 100x100 rect gives 100x50, 25 down from the top.
    const QSizeF fitted = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatio);
    return QRectF(r.center().x() - fitted.width() / 2, r.center().y() - fitted.height() / 2, fitted.width(),
                  fitted.height());
}

} // namespace harkel
