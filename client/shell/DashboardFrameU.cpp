/*
 * Builds the dashboard pane from three parts: a grid with one row per dashboard value, a picture
 * that takes the grid's place while rolled up, and a tool strip with the roll toggle and an
 * update-all button. FillParams rebuilds the rows and gives each row an update button and a chart
 * button. Every click (toggle, picture, update-all or a row's button) only calls a handler the
 * owner installed, passing the row's report code and parameter name where one applies. SetRolled
 * is the one place where the rolled state and the visible widgets change. FrameResize reapplies
 * the column layout on every resize.
 */
#include "DashboardFrameU.h"

#include "core/OrvelUtils.h"
#include "core/RunGuarded.h"
#include "widgets/BgrColor.h"
#include "widgets/GridSizes.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPolygonF>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>

namespace harkel {
namespace {

const QString kToggleHint = QStringLiteral("باز کردن یا بستن داشبورد");
const QString kUpdateHint = QStringLiteral("به روز رسانی کلی");
const QString kUpdateOneHint = QStringLiteral("به روزرسانی ");
const QString kChartHint = QStringLiteral("ترسیم نمودار زمانی ");

// Fixed pixel heights for the grid's header, each row FillParams makes, and the tool strip at the
// bottom.
constexpr int kHeaderHeight = 23;
constexpr int kRowHeight = 25;
constexpr int kToolsHeight = 30;
const QColor kToolsColour = BgrColor(0x00FFDBBF);

// The picture shown while the grid is rolled up: a small bar chart.
QPixmap RolledPicture()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x15, 0x38, 0x6b), 1.5));
    p.drawLine(3, 29, 29, 29);
    p.drawLine(3, 29, 3, 3);
    const int heights[] = {10, 18, 13, 23};
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRectF(6 + i * 6, 28 - heights[i], 4, heights[i]), QColor(0x3b, 0x7d, 0xd8));
    return pixmap;
}

// The toggle's glyph: a triangle pointing the way the pane will move.
QPixmap ArrowGlyph(bool pointsRight)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x15, 0x38, 0x6b));
    if (pointsRight)
        p.drawPolygon(QPolygonF{{5, 3}, {12, 8}, {5, 13}});
    else
        p.drawPolygon(QPolygonF{{11, 3}, {4, 8}, {11, 13}});
    return pixmap;
}

} // namespace

TfrmDashboard::TfrmDashboard(QWidget *parent)
    : QWidget(parent), sgDashboard(new QTableWidget(this)), imgDashboard(new QLabel(this)), pnlTools(new QWidget(this)),
      sbtToggle(new QToolButton(pnlTools)), pnlLeft(new QWidget(pnlTools)), sbtUpdate(new QToolButton(pnlLeft))
{
    setObjectName(QStringLiteral("frmDashboard"));
    setLayoutDirection(Qt::RightToLeft);

    QStyle *style = QApplication::style();
    // The pane stands at the left of the main window: unrolled, the toggle
    // closes it to the left; rolled up, it opens it to the right.
    ImageList1[0] = QIcon(ArrowGlyph(false));
    ImageList1[1] = QIcon(ArrowGlyph(true));
    // Indices 2 and 3 are copied into ChartGlyph and UpdateGlyph, which the update-all button and
    // every row's buttons use.
    ImageList1[2] = style->standardIcon(QStyle::SP_FileDialogContentsView);
    ImageList1[3] = style->standardIcon(QStyle::SP_BrowserReload);
    UpdateGlyph = ImageList1[3];
    ChartGlyph = ImageList1[2];

    sgDashboard->setObjectName(QStringLiteral("sgDashboard"));
    sgDashboard->setColumnCount(ColumnCount);
    sgDashboard->setFrameShape(QFrame::NoFrame);
    sgDashboard->setShowGrid(false);
    // One line a row: a long caption is elided (its hint shows it whole)
    // instead of wrapping into a second line the row height cuts off.
    sgDashboard->setWordWrap(false);
    sgDashboard->setStyleSheet(QStringLiteral("QTableWidget::item { border-bottom: 1px solid #d0dcec; }"));
    sgDashboard->setSelectionMode(QAbstractItemView::NoSelection);
    sgDashboard->setFocusPolicy(Qt::NoFocus);
    sgDashboard->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgDashboard->setMouseTracking(true);
    sgDashboard->verticalHeader()->hide();
    AllowFormSizes(sgDashboard);
    sgDashboard->horizontalHeader()->setFixedHeight(kHeaderHeight);
    sgDashboard->horizontalHeader()->setHighlightSections(false);
    // Blank header texts, one per column, so the header shows no default column numbers.
    sgDashboard->setHorizontalHeaderLabels(QStringList(ColumnCount, QString()));

    imgDashboard->setObjectName(QStringLiteral("imgDashboard"));
    imgDashboard->setAlignment(Qt::AlignCenter);
    imgDashboard->setPixmap(RolledPicture());
    imgDashboard->setAttribute(Qt::WA_TranslucentBackground);
    // The picture stays hidden until SetRolled(true), and its event filter turns a click on it
    // into a toggle.
    imgDashboard->installEventFilter(this);
    imgDashboard->hide();

    pnlTools->setObjectName(QStringLiteral("pnlTools"));
    pnlTools->setFixedHeight(kToolsHeight);
    pnlTools->setAutoFillBackground(true);
    QPalette palette = pnlTools->palette();
    palette.setColor(QPalette::Window, kToolsColour);
    pnlTools->setPalette(palette);

    sbtToggle->setObjectName(QStringLiteral("sbtToggle"));
    sbtToggle->setToolTip(kToggleHint);
    sbtToggle->setAutoRaise(true);
    sbtToggle->setIcon(ImageList1[0]);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    sbtUpdate->setObjectName(QStringLiteral("sbtUpdate"));
    sbtUpdate->setToolTip(kUpdateHint);
    sbtUpdate->setAutoRaise(true);
    sbtUpdate->setIcon(UpdateGlyph);
    sbtUpdate->hide();
    auto *leftLayout = new QHBoxLayout(pnlLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(sbtUpdate);

    // Right to left: the toggle at the right edge, pnlLeft at the left.
    auto *tools = new QHBoxLayout(pnlTools);
    tools->setContentsMargins(2, 2, 2, 2);
    tools->addWidget(sbtToggle);
    tools->addStretch(1);
    tools->addWidget(pnlLeft);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sgDashboard, 1);
    layout->addWidget(imgDashboard, 1);
    layout->addWidget(pnlTools);

    connect(sbtToggle, &QToolButton::clicked, this, [this] { RunGuarded([this] { sbtToggleClick(); }); });
    connect(sbtUpdate, &QToolButton::clicked, this, [this] { RunGuarded([this] { sbtUpdateClick(); }); });
    // Applies the column widths and hidden columns before the first resize event arrives.
    FrameResize();
}

TfrmDashboard::~TfrmDashboard() = default;

// With the US English locale, 1234567 gives "1,234,567" and -1500 gives "-1,500", whatever the
// system locale is.
QString TfrmDashboard::FormatValue(qint64 Value)
{
    // Latin digits with "," between the thousands.
    QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(qlonglong(Value));
}

void TfrmDashboard::FrameResize()
{
    // Reasserts the column count, widths and hidden columns on every resize. Only caption (190),
    // value (110) and date (60) show. The report code, name and two button columns stay hidden,
    // though the row handlers still read the first two.
    sgDashboard->setColumnCount(ColumnCount);
    const int widths[ColumnCount] = {0, 0, 190, 110, 60, 20, 20};
    for (int c = 0; c < ColumnCount; ++c)
        sgDashboard->setColumnWidth(c, widths[c]);
    sgDashboard->setColumnHidden(colRepCode, true);
    sgDashboard->setColumnHidden(colName, true);
    sgDashboard->setColumnHidden(colUpdate, true);
    sgDashboard->setColumnHidden(colChart, true);
}

void TfrmDashboard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FrameResize();
}

void TfrmDashboard::FillParams(const TDashboardParams &Params)
{
    // Its destructor sets FFilled however the function leaves, exception included, so a partly
    // filled grid still counts as filled and SVOpened does not fetch again.
    struct MarkFilled {
        bool &filled;
        ~MarkFilled() { filled = true; }
    } mark{FFilled};

    // Old items go, then the row count matches the new list; an empty list leaves zero rows.
    sgDashboard->clearContents();
    sgDashboard->setRowCount(int(Params.size()));
    for (int i = 0; i < Params.size(); ++i) {
        const TDashboardParam &param = Params.at(i);
        sgDashboard->setRowHeight(i, kRowHeight);
        // Builds one cell of row i. Only value and date are centred, and the editable flag follows
        // sgDashboardCanEditCell.
        const auto put = [&](int column, const QString &text) {
            auto *item = new QTableWidgetItem(text);
            item->setFlags(sgDashboardCanEditCell(i, column) ? Qt::ItemIsEnabled | Qt::ItemIsEditable
                                                             : Qt::ItemIsEnabled);
            if (column == colValue || column == colDate)
                item->setTextAlignment(Qt::AlignCenter);
            sgDashboard->setItem(i, column, item);
        };
        put(colRepCode, param.RepCode);
        put(colName, param.Name);
        put(colCaption, param.Caption);
        // A value and a date that are both zero count as no reading, so both cells stay blank
        // instead of showing "0" and a zero date.
        if (param.Value != 0 || param.Date != 0) {
            put(colValue, FormatValue(param.Value));
            put(colDate, DateTimeToJalaliText(param.Date, false));
        } else {
            put(colValue, QString());
            put(colDate, QString());
        }
        // Each button column gets an empty item, so the cell can carry a hint, and a button widget
        // on top whose click reports its own column and row.
        for (const int column : {int(colUpdate), int(colChart)}) {
            put(column, QString());
            auto *button = new QToolButton;
            button->setIcon(column == colUpdate ? UpdateGlyph : ChartGlyph);
            button->setAutoRaise(true);
            connect(button, &QToolButton::clicked, this,
                    [this, column, i] { RunGuarded([&] { sgDashboardButtonClick(column, i); }); });
            sgDashboard->setCellWidget(i, column, button);
        }
        // Hints are set only after the whole row exists, because the button columns' hints read
        // the caption cell.
        for (int column = 0; column < ColumnCount; ++column) {
            if (QTableWidgetItem *item = sgDashboard->item(i, column))
                item->setToolTip(sgDashboardGridHint(i, column));
        }
    }
}

void TfrmDashboard::SetRolled(bool Value)
{
    // Rolled hides the grid and the update button's panel and shows the picture. The toggle shows
    // glyph 1 when rolled and glyph 0 when unrolled.
    FRolled = Value;
    sgDashboard->setVisible(!Value);
    pnlLeft->setVisible(!Value);
    imgDashboard->setVisible(Value);
    sbtToggle->setIcon(ImageList1[Value ? 1 : 0]);
}

void TfrmDashboard::sbtToggleClick()
{
    // Asks the owner to unroll when rolled and to roll otherwise, without changing FRolled itself;
    // with no handler set, nothing happens.
    if (FRolled) {
        if (FOnUnRollClicked)
            FOnUnRollClicked(this);
    } else if (FOnRollClicked) {
        FOnRollClicked(this);
    }
}

void TfrmDashboard::sbtUpdateClick()
{
    if (FOnUpdateRequest)
        FOnUpdateRequest(this);
}

QString TfrmDashboard::CellText(int ARow, int ACol) const
{
    const QTableWidgetItem *item = sgDashboard->item(ARow, ACol);
    return item ? item->text() : QString();
}

void TfrmDashboard::sgDashboardButtonClick(int ACol, int ARow)
{
    // Out-of-range rows are ignored. The code and name come from the row's hidden cells and are
    // empty when a cell has no item.
    if (ARow < 0 || ARow >= sgDashboard->rowCount())
        return;
    const QString repCode = CellText(ARow, colRepCode);
    const QString paramName = CellText(ARow, colName);
    if (ACol == colChart) {
        if (FOnChart4RepRequest)
            FOnChart4RepRequest(this, repCode, paramName);
    } else if (ACol == colUpdate) {
        if (FOnUpdate4RepRequest)
            FOnUpdate4RepRequest(this, repCode, paramName);
    }
}

bool TfrmDashboard::sgDashboardCanEditCell(int ARow, int ACol) const
{
    Q_UNUSED(ARow);
    return ACol == colUpdate || ACol == colChart;
}

QString TfrmDashboard::sgDashboardGridHint(int ARow, int ACol) const
{
    // For a row captioned Sales, the update hint is kUpdateOneHint followed by "Sales" in double
    // quotes. Other columns use their own text as the hint, so a caption elided by the column
    // width shows in full.
    const QString quote = QStringLiteral("\"");
    if (ACol == colUpdate)
        return kUpdateOneHint + quote + CellText(ARow, colCaption) + quote;
    if (ACol == colChart)
        return kChartHint + quote + CellText(ARow, colCaption) + quote;
    return CellText(ARow, ACol);
}

bool TfrmDashboard::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the picture acts as the toggle button.
    if (watched == imgDashboard && event->type() == QEvent::MouseButtonRelease) {
        RunGuarded([this] { sbtToggleClick(); });
        // Returning true consumes the release; all other events go to the base filter.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace harkel
