// The grid step of the XLSX and DOCX exports: edges snapped into columns
// and rows, objects turned into spans of cells, frames into borders.

#include "report/GridLayout.h"

#include <gtest/gtest.h>

using namespace harkel;

namespace {

struct Expected {
    int row, column, rowSpan, columnSpan;
    int coveredBy = -1;
};

struct GridCase {
    const char *name;
    QList<GridObject> objects;
    QList<double> columns;
    QList<double> rows;
    QList<Expected> spans;
};

void PrintTo(const GridCase &c, std::ostream *os)
{
    *os << c.name;
}

GridObject Text(double x, double y, double w, double h)
{
    return {QRectF(x, y, w, h), true, true};
}

GridObject Box(double x, double y, double w, double h)
{
    return {QRectF(x, y, w, h), true, false};
}

GridObject Line(double x, double y, double w, double h)
{
    return {QRectF(x, y, w, h), false, false};
}

class GridLayoutCases : public testing::TestWithParam<GridCase> {};

TEST_P(GridLayoutCases, SnapsEdgesAndPlacesSpans)
{
    const GridCase &c = GetParam();
    const PageGrid grid = GridLayout().layout(c.objects);
    EXPECT_EQ(grid.columns, c.columns);
    EXPECT_EQ(grid.rows, c.rows);
    ASSERT_EQ(grid.spans.size(), c.spans.size());
    for (int i = 0; i < c.spans.size(); ++i) {
        const GridSpan &s = grid.spans.at(i);
        const Expected &e = c.spans.at(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(s.row, e.row);
        EXPECT_EQ(s.column, e.column);
        EXPECT_EQ(s.rowSpan, e.rowSpan);
        EXPECT_EQ(s.columnSpan, e.columnSpan);
        EXPECT_EQ(s.coveredBy, e.coveredBy);
    }
    // Every cell has at most one owner, and the owner's span holds it.
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int col = 0; col < grid.columnCount(); ++col) {
            const int owner = grid.ownerAt(r, col);
            if (owner < 0)
                continue;
            const GridSpan &s = grid.spans.at(owner);
            EXPECT_TRUE(s.ownsCells);
            EXPECT_TRUE(r >= s.row && r < s.row + s.rowSpan && col >= s.column && col < s.column + s.columnSpan);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridLayoutCases,
    testing::Values(
        // 10.3 lies within 0.5 mm of 10, 0.4 of 0 and 5.2 of 5.
        GridCase{"EdgesWithinToleranceMerge",
                 {Text(0, 0, 10, 5), Text(10.3, 0.4, 9.7, 4.8)},
                 {0, 10, 20},
                 {0, 5},
                 {{0, 0, 1, 1}, {0, 1, 1, 1}}},
        GridCase{"EdgesBeyondToleranceStayApart",
                 {Text(0, 0, 10, 5), Text(10.6, 0, 9.4, 5)},
                 {0, 10, 10.6, 20},
                 {0, 5},
                 {{0, 0, 1, 1}, {0, 2, 1, 1}}},
        // A run of close edges is measured from its first, so it cannot creep
        // on: 0.8 is more than the tolerance from 0.
        GridCase{"CloseEdgesDoNotChain",
                 {Text(0, 0, 5, 5), Text(0.4, 5, 5, 5), Text(0.8, 10, 5, 5)},
                 {0, 0.8, 5, 5.8},
                 {0, 5, 10, 15},
                 {{0, 0, 1, 2}, {1, 0, 1, 2}, {2, 1, 1, 2}}},
        GridCase{"SpanOverSeveralCells",
                 {Text(0, 0, 30, 10), Text(0, 10, 10, 5), Text(10, 10, 20, 5), Text(20, 0, 10, 15)},
                 {0, 10, 20, 30},
                 {0, 10, 15},
                 {{0, 0, 1, 3}, {1, 0, 1, 1}, {1, 1, 1, 2}, {0, 2, 2, 1, 0}}},
        // The later of two overlapping texts gives way to the first.
        GridCase{"OverlappingTextsTheLaterIsCovered",
                 {Text(0, 0, 20, 10), Text(10, 5, 20, 10)},
                 {0, 10, 20, 30},
                 {0, 5, 10, 15},
                 {{0, 0, 2, 2}, {1, 1, 2, 2, 0}}},
        // An empty framed box around a text gives way although it comes first.
        GridCase{"EmptyBoxGivesWayToTheTextInIt",
                 {Box(0, 0, 30, 10), Text(5, 2, 20, 6)},
                 {0, 5, 25, 30},
                 {0, 2, 8, 10},
                 {{0, 0, 3, 3, 1}, {1, 1, 1, 1}}},
        // Lines give edges but no cells.
        GridCase{"LineGivesEdgesOnly",
                 {Text(0, 0, 30, 8), Line(0, 10, 30, 0)},
                 {0, 30},
                 {0, 8, 10},
                 {{0, 0, 1, 1}, {2, 0, 0, 1}}},
        // A text thinner than the tolerance keeps a row of its own.
        GridCase{"ThinTextKeepsACell", {Text(0, 0, 10, 0.2)}, {0, 10}, {0, 0.505 + 1e-6}, {{0, 0, 1, 1}}},
        GridCase{"EmptyPage", {}, {}, {}, {}}),
    [](const testing::TestParamInfo<GridCase> &info) { return std::string(info.param.name); });

TEST(GridLayout, SharedColumnsSplitAnObjectIntoTheirCells)
{
    const QList<GridObject> page = {Text(0, 0, 20, 5)};
    const PageGrid grid = GridLayout().layout(page, {0, 5, 10.2, 20});
    ASSERT_EQ(grid.spans.size(), 1);
    EXPECT_EQ(grid.spans[0].column, 0);
    EXPECT_EQ(grid.spans[0].columnSpan, 3);
    EXPECT_EQ(grid.columnCount(), 3);
}

// With a row height limit a tall row is cut into equal rows no taller and a
// tall object spans them; objects absurdly far apart keep their one row.
TEST(GridLayout, RowsTallerThanTheLimitAreCut)
{
    const PageGrid grid = GridLayout(GridLayout::kDefaultTolerance, 100).layout({Text(0, 0, 10, 250)});
    EXPECT_EQ(grid.rows, (QList<double>{0, 250.0 / 3, 500.0 / 3, 250}));
    ASSERT_EQ(grid.spans.size(), 1);
    EXPECT_EQ(grid.spans[0].rowSpan, 3);
    EXPECT_EQ(grid.ownerAt(2, 0), 0);

    const PageGrid far =
        GridLayout(GridLayout::kDefaultTolerance, 100).layout({Text(0, 0, 10, 5), Text(0, 1e12, 10, 5)});
    EXPECT_EQ(far.rowCount(), 3);
}

// Frames become borders along the sides of their object's cells, lines along
// the edge they lie on; the wider of two lines on one edge wins.
TEST(GridLayout, FramesAndLinesBecomeBorders)
{
    PreparedPage page;
    page.size = QSizeF(100, 100);
    PreparedItem framed;
    framed.rect = QRectF(0, 0, 20, 10);
    framed.text = QStringLiteral("x");
    framed.frameSides = FrameBottom | FrameRight;
    framed.frameWidth = 0.2;
    framed.frameColor = Qt::red;
    PreparedItem next = framed;
    next.rect = QRectF(20, 0, 10, 10);
    next.frameSides = FrameNone;
    PreparedItem line;
    line.kind = ObjectKind::Line;
    line.rect = QRectF(0, 10, 30, 0);
    line.lineWidth = 0.5;
    line.color = Qt::blue;
    page.items = {framed, next, line};

    const PageCells cells = LayOutPage(page, GridLayout());
    ASSERT_EQ(cells.grid.columns, (QList<double>{0, 20, 30}));
    ASSERT_EQ(cells.grid.rows, (QList<double>{0, 10}));
    EXPECT_FALSE(cells.borders.top(0, 0).isSet());
    EXPECT_FALSE(cells.borders.left(0, 0).isSet());
    EXPECT_EQ(cells.borders.right(0, 0).color, QColor(Qt::red));
    EXPECT_EQ(cells.borders.left(0, 1).color, QColor(Qt::red)); // the same edge seen from the right
    EXPECT_DOUBLE_EQ(cells.borders.bottom(0, 0).width, 0.5);    // the line is wider than the frame
    EXPECT_EQ(cells.borders.bottom(0, 1).color, QColor(Qt::blue));
    EXPECT_FALSE(cells.borders.right(0, 1).isSet());
}

TEST(GridLayout, CoveredItemsJoinTheirOwnersContent)
{
    PreparedPage page;
    PreparedItem a;
    a.rect = QRectF(0, 0, 20, 10);
    a.text = QStringLiteral("a");
    PreparedItem b = a;
    b.rect = QRectF(5, 2, 10, 5);
    b.text = QStringLiteral("b");
    PreparedItem empty = a;
    empty.text.clear(); // neither framed nor filled: claims nothing
    page.items = {a, b, empty};
    const PageCells cells = LayOutPage(page, GridLayout());
    EXPECT_EQ(cells.contentOf(0), (QList<int>{0, 1}));
    EXPECT_FALSE(cells.grid.spans[2].ownsCells);
    EXPECT_EQ(cells.grid.spans[2].coveredBy, -1);
}

} // namespace
