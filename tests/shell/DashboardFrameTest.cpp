// The dashboard frame on its own: filling, rolling, its events and hints.

#include "DashboardFrameU.h"
#include "core/OrvelUtils.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

TDashboardParam Param(const char *repCode, const char *name, const char *caption, qint64 value, const char *date)
{
    TDashboardParam p;
    p.RepCode = QString::fromUtf8(repCode);
    p.Name = QString::fromUtf8(name);
    p.Caption = QString::fromUtf8(caption);
    p.Value = value;
    // Only the first character is tested, so an empty date string leaves Date at 0 and any other
    // text is parsed as a Jalali date.
    p.Date = *date ? JalaliTextToDateTime(QString::fromUtf8(date)) : 0;
    return p;
}

QString Cell(const TfrmDashboard &frame, int row, int column)
{
    const QTableWidgetItem *item = frame.Grid()->item(row, column);
    // The text comes straight from the grid item, so these tests check what the frame put into the
    // grid, not the source params.
    return item ? item->text() : QStringLiteral("<none>");
}

TEST(DashboardFrameTest, FillParamsShowsValuesAndUnpaddedJalaliDates)
{
    // Each case pairs a param with the expected Value and Date cell texts. The value is
    // comma-grouped, as in 1234567 becoming "1,234,567". R1, with value 0 and no date, expects a
    // blank value. R3, with value 0 and a date, expects "0". Dates lose their zero padding, so
    // "1403/07/09" becomes "1403/7/9".
    const struct {
        TDashboardParam param;
        const char *value;
        const char *date;
    } cases[] = {
        {Param("R1", "Empty", "خالی", 0, ""), "", ""},
        {Param("R2", "Big", "بزرگ", 1234567, "1402/11/20"), "1,234,567", "1402/11/20"},
        {Param("R3", "DateOnly", "فقط تاریخ", 0, "1402/1/5"), "0", "1402/1/5"},
        {Param("R4", "Negative", "منفی", -98765, "1399/12/30"), "-98,765", "1399/12/30"},
        {Param("R5", "Small", "کوچک", 999, "1403/07/09"), "999", "1403/7/9"},
    };
    TDashboardParams params;
    for (const auto &c : cases)
        params << c.param;
    TfrmDashboard frame;
    // A new frame reports Filled false until FillParams runs.
    EXPECT_FALSE(frame.Filled());
    frame.FillParams(params);
    EXPECT_TRUE(frame.Filled());
    ASSERT_EQ(frame.Grid()->rowCount(), int(std::size(cases)));
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const auto &c = cases[row];
        EXPECT_EQ(Cell(frame, row, TfrmDashboard::colRepCode), c.param.RepCode);
        EXPECT_EQ(Cell(frame, row, TfrmDashboard::colName), c.param.Name);
        EXPECT_EQ(Cell(frame, row, TfrmDashboard::colCaption), c.param.Caption);
        EXPECT_EQ(Cell(frame, row, TfrmDashboard::colValue), QString::fromUtf8(c.value)) << row;
        EXPECT_EQ(Cell(frame, row, TfrmDashboard::colDate), QString::fromUtf8(c.date)) << row;
        // Every filled row is expected to be 25 pixels high.
        EXPECT_EQ(frame.Grid()->rowHeight(row), 25);
    }
    // The code, the name and the two button columns are out of sight.
    for (int column :
         {TfrmDashboard::colRepCode, TfrmDashboard::colName, TfrmDashboard::colUpdate, TfrmDashboard::colChart})
        EXPECT_TRUE(frame.Grid()->isColumnHidden(column)) << column;
    // Only the caption, value and date columns stay visible.
    for (int column : {TfrmDashboard::colCaption, TfrmDashboard::colValue, TfrmDashboard::colDate})
        EXPECT_FALSE(frame.Grid()->isColumnHidden(column)) << column;
}

TEST(DashboardFrameTest, AnEmptyListLeavesTheHeaderAndCountsAsFilled)
{
    TfrmDashboard frame;
    // Even an empty list marks the frame as filled. The column count and the 23-pixel header
    // survive with no rows.
    frame.FillParams({});
    EXPECT_TRUE(frame.Filled());
    EXPECT_EQ(frame.Grid()->rowCount(), 0);
    EXPECT_EQ(frame.Grid()->columnCount(), int(TfrmDashboard::ColumnCount));
    EXPECT_EQ(frame.Grid()->horizontalHeader()->height(), 23);
}

// Which way an arrow image points: its tip is the end column (left or right)
// with the fewest drawn pixels. 1: right, -1: left, 0: neither.
int ArrowDirection(const QImage &image)
{
    // Counts the pixels in column x whose alpha exceeds 128, so faint antialiasing does not count
    // as drawn.
    const auto drawn = [&image](int x) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        return count;
    };
    // Skips fully transparent columns from the left and then from the right, so the two ends
    // compared are the outermost columns that have drawn pixels.
    int left = 0;
    while (left < image.width() && drawn(left) == 0)
        ++left;
    int right = image.width() - 1;
    while (right > left && drawn(right) == 0)
        --right;
    // A blank image, or one with a single drawn column, has no direction.
    if (right <= left)
        return 0;
    // The tip is the thinner end. For example, 10 drawn pixels at the left edge and 2 at the right
    // gives 1, a right-pointing arrow. Equal counts give 0.
    return drawn(right) < drawn(left) ? 1 : drawn(left) < drawn(right) ? -1 : 0;
}

TEST(DashboardFrameTest, ColumnsHaveTheirWidthsAtEverySize)
{
    TfrmDashboard frame;
    frame.FillParams({Param("R1", "Docs", "اسناد موقت سند حسابداری", 12, "1402/1/5")});
    frame.show();
    // The three visible widths must stay at 190, 110 and 60 whatever the frame width. The sizes
    // include a shrink to 40 and a return to 300.
    for (const int width : {300, 700, 40, 300}) {
        frame.resize(width, 400);
        // Lets pending resize and layout events run before the widths are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(frame.Grid()->columnWidth(TfrmDashboard::colCaption), 190) << width;
        EXPECT_EQ(frame.Grid()->columnWidth(TfrmDashboard::colValue), 110) << width;
        EXPECT_EQ(frame.Grid()->columnWidth(TfrmDashboard::colDate), 60) << width;
    }
}

TEST(DashboardFrameTest, RollingSwapsTheGridForThePicture)
{
    TfrmDashboard frame;
    // The frame must be shown, because isVisible is false for every child of a hidden window.
    frame.resize(300, 400);
    frame.show();
    QWidget *picture = frame.findChild<QWidget *>(QStringLiteral("imgDashboard"));
    QWidget *left = frame.findChild<QWidget *>(QStringLiteral("pnlLeft"));
    ASSERT_TRUE(picture && left);
    auto *toggle = frame.findChild<QToolButton *>(QStringLiteral("sbtToggle"));
    ASSERT_NE(toggle, nullptr);
    // Rolling, unrolling and rolling again checks both directions and a repeat after a return.
    for (const bool rolled : {true, false, true}) {
        frame.SetRolled(rolled);
        EXPECT_EQ(frame.Rolled(), rolled);
        EXPECT_EQ(frame.Grid()->isVisible(), !rolled);
        EXPECT_EQ(left->isVisible(), !rolled);
        EXPECT_EQ(picture->isVisible(), rolled);
        // The pane stands at the left of the window: rolled up it opens to
        // the right, unrolled it closes to the left.
        EXPECT_EQ(ArrowDirection(toggle->icon().pixmap(toggle->iconSize()).toImage()), rolled ? 1 : -1) << rolled;
    }
}

TEST(DashboardFrameTest, EventsCarryTheRowsCodeAndName)
{
    TfrmDashboard frame;
    frame.FillParams({Param("R7", "Sales", "فروش", 10, ""), Param("R8", "Cash", "نقد", 0, "")});
    QStringList events;
    // Unassigned events are not raised.
    frame.sbtToggleClick();
    frame.sbtUpdateClick();
    frame.sgDashboardButtonClick(TfrmDashboard::colChart, 0);
    EXPECT_TRUE(events.isEmpty());

    // The roll handler records "roll?" if the sender is not the frame itself, which checks that
    // the frame passes itself as the sender.
    frame.SetOnRollClicked(
        [&](QObject *sender) { events << (sender == &frame ? QStringLiteral("roll") : QStringLiteral("roll?")); });
    frame.SetOnUnRollClicked([&](QObject *) { events << QStringLiteral("unroll"); });
    frame.SetOnUpdateRequest([&](QObject *) { events << QStringLiteral("update"); });
    frame.SetOnUpdate4RepRequest([&](QObject *, const QString &rep, const QString &name) {
        events << QStringLiteral("u:") + rep + u':' + name;
    });
    frame.SetOnChart4RepRequest([&](QObject *, const QString &rep, const QString &name) {
        events << QStringLiteral("c:") + rep + u':' + name;
    });
    // The toggle raises roll while unrolled and unroll once rolled. The toggle itself never
    // changes Rolled.
    frame.sbtToggleClick();
    frame.SetRolled(true);
    frame.sbtToggleClick();
    EXPECT_TRUE(frame.Rolled()); // the frame leaves rolling to its owner
    frame.sbtUpdateClick();
    // Row 1 carries the second param, so the event names R8 and Cash.
    frame.sgDashboardButtonClick(TfrmDashboard::colUpdate, 1);
    frame.sgDashboardButtonClick(TfrmDashboard::colChart, 0);
    // A click in the non-button value column raises no event.
    frame.sgDashboardButtonClick(TfrmDashboard::colValue, 0);
    EXPECT_EQ(events, (QStringList{QStringLiteral("roll"), QStringLiteral("unroll"), QStringLiteral("update"),
                                   QStringLiteral("u:R8:Cash"), QStringLiteral("c:R7:Sales")}));
}

TEST(DashboardFrameTest, HintsAndEditableCells)
{
    TfrmDashboard frame;
    frame.FillParams({Param("R7", "Sales", "فروش ماه", 1500, "1402/1/5")});
    // Hints for the two button columns quote the row's caption, while the value column's hint is
    // its formatted value.
    EXPECT_EQ(frame.sgDashboardGridHint(0, TfrmDashboard::colUpdate), QStringLiteral("به روزرسانی \"فروش ماه\""));
    EXPECT_EQ(frame.sgDashboardGridHint(0, TfrmDashboard::colChart), QStringLiteral("ترسیم نمودار زمانی \"فروش ماه\""));
    EXPECT_EQ(frame.sgDashboardGridHint(0, TfrmDashboard::colValue), QStringLiteral("1,500"));
    EXPECT_EQ(frame.Grid()->item(0, TfrmDashboard::colCaption)->toolTip(), QStringLiteral("فروش ماه"));
    // Editability must be true for the two button columns and only those, both as reported by
    // sgDashboardCanEditCell and in the item flags.
    for (int column = 0; column < TfrmDashboard::ColumnCount; ++column) {
        const bool button = column == TfrmDashboard::colUpdate || column == TfrmDashboard::colChart;
        EXPECT_EQ(frame.sgDashboardCanEditCell(0, column), button) << column;
        EXPECT_EQ(bool(frame.Grid()->item(0, column)->flags() & Qt::ItemIsEditable), button) << column;
    }
}

} // namespace
