/*
 * Builds three panels on pnlMain (the installed form with the revoked stamp, the journal with its
 * header and description, and the action log) and shows at most one, chosen by SetActiveViewIndex.
 * SetfrmDoc installs the form and lays the panels out. FillContent then fills all three views and
 * sets FFilled, which with an installed form decides whether pnlMain or the back message shows.
 * The page's enable flag, the document state and whether the form took the last document together
 * decide in ApplyDocEnabled whether spDoc takes input. resizeEvent and the two scroll bars keep
 * the visible panel centred, or scrolled within 40-pixel edges.
 */
#include "documents/DocContentFrameU.h"

#include "core/OrvelUtils.h"
#include "documents/StampFrameU.h"
#include "variant/Error.h"
#include "widgets/BgrColor.h"
#include "widgets/GridSizes.h"
#include "widgets/PendingMessages.h"
#include "widgets/SmoothLabel.h"
#include "widgets/SmoothPanel.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>

namespace harkel {

namespace {

// Rows of both grids: 19 pixels and the grid line.
constexpr int kRowHeight = 20;
// The panels keep this much room to the frame's edges.
constexpr int kEdge = 40;
// The room a panel needs beyond its own width, one edge on each side, before it fits without the
// horizontal bar; the same amount is added to that bar's range.
constexpr int kSideRoom = 80;
// The same test for height: a panel 400 pixels high fits without the vertical bar from a frame
// height of 504 on.
constexpr int kHeightRoom = 104;

// The colours of one document state: the panels' border and fill, and the
// main panel's colour ($00BBGGRR).
struct StateColours {
    // ApplyStateColours reads these by name, so each initializer in ColoursOf must list its values
    // in this field order.
    quint32 border, main, fill, fillTo, mirror, mirrorTo;
};

// dsNormal, and any state not listed in the switch, falls through to the set after it.
StateColours ColoursOf(TDocState state)
{
    switch (state) {
    case TDocState::dsRevoked:
        return {0x008DB2E3, 0x00E9F1FA, 0x00E9F1FA, 0x00C7D8ED, 0x00C7D8ED, 0x00E7F2FF};
    case TDocState::dsReadOnly:
        return {0x00C2C2C2, 0x00D6D6D6, 0x00D6D6D6, 0x00CBCBCB, 0x00CBCBCB, 0x00DBDBDB};
    case TDocState::dsNormal:
        break;
    }
    return {0x00E3B28D, 0x00F9EFE7, 0x00FAF1E9, 0x00EDD8C7, 0x00EDD8C7, 0x00FFF2E7};
}

// A date as the views show it: unpadded Jalali, empty for the date 0.
QString DateText(TDateTime value)
{
    return value == 0 ? QString() : DateTimeToJalaliText(value, false);
}

QFont AmirFont(int pointSize)
{
    QFont font(QStringLiteral("IRAmir"));
    font.setPointSize(pointSize);
    return font;
}

// Rows and the header row of the form's height, or as high as the grid's face
// needs.
void FitRows(QTableWidget *grid)
{
    SetFormRowHeight(grid, kRowHeight);
    grid->horizontalHeader()->setFixedHeight(RowHeightFor(grid, kRowHeight));
}

// A right-to-left grid of read-only cells with one header row.
QTableWidget *MakeGrid(QWidget *parent, const char *name, const QStringList &headers, const QList<int> &widths,
                       int stretched)
{
    // The column count comes from the headers; widths may cover fewer columns, and the rest keep
    // the default width.
    auto *grid = new QTableWidget(0, int(headers.size()), parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setLayoutDirection(Qt::RightToLeft);
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->hide();
    FitRows(grid);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int column = 0; column < widths.size(); ++column)
        grid->setColumnWidth(column, widths[column]);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Must come after the call above: the mode without an index resets every section, so it would
    // undo this stretch. The chosen column takes whatever width the others leave.
    grid->horizontalHeader()->setSectionResizeMode(stretched, QHeaderView::Stretch);
    return grid;
}

void SetCell(QTableWidget *grid, int row, int column, const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    // Without ItemIsEditable; together with NoEditTriggers no cell can be edited.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(row, column, item);
}

} // namespace

// The stamp is a child of spDoc, so it moves with the form panel when the bars scroll it.
TfrmDocContent::TfrmDocContent(QWidget *parent)
    : QWidget(parent), lblBackMessage(new TSmoothLabel(this)), pnlMain(new QWidget(this)),
      spDoc(new TSmoothPanel(pnlMain)), RevokedStamp(new TfrmStamp(spDoc)), spJournal(new TSmoothPanel(pnlMain)),
      spComments(new TSmoothPanel(pnlMain)), sbH(new QScrollBar(Qt::Horizontal, pnlMain)),
      sbV(new QScrollBar(Qt::Vertical, pnlMain))
{
    setObjectName(QStringLiteral("frmDocContent"));
    setLayoutDirection(Qt::RightToLeft);
    setFocusPolicy(Qt::ClickFocus);

    lblBackMessage->setObjectName(QStringLiteral("lblBackMessage"));
    lblBackMessage->setText(DocContentText::BackMessage);
    lblBackMessage->setAlignment(Qt::AlignCenter);
    lblBackMessage->setFont(AmirFont(18));

    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->setAutoFillBackground(true);
    // Lets a click on the panel's background give the frame focus; see eventFilter.
    pnlMain->installEventFilter(this);
    // Stays hidden until a form is installed and a real document filled; ShowFilled below settles
    // it.
    pnlMain->hide();

    spDoc->setObjectName(QStringLiteral("spDoc"));
    spJournal->setObjectName(QStringLiteral("spJournal"));
    spComments->setObjectName(QStringLiteral("spComments"));
    for (TSmoothPanel *panel : {spDoc, spJournal, spComments})
        panel->setContentsMargins(2, 2, 2, 12);
    RevokedStamp->setObjectName(QStringLiteral("RevokedStamp"));
    RevokedStamp->setGeometry(40, 40, 192, 162);
    RevokedStamp->hide();
    // Starting sizes only: LayoutPanels later resizes spJournal, while spComments keeps this size.
    spJournal->resize(901, 400);
    spComments->resize(750, 200);
    BuildJournal();
    BuildComments();

    sbH->setObjectName(QStringLiteral("sbH"));
    sbV->setObjectName(QStringLiteral("sbV"));
    // The bar's position runs with the panel's left edge, whatever the
    // reading direction.
    sbH->setLayoutDirection(Qt::LeftToRight);
    sbH->hide();
    sbV->hide();
    connect(sbH, &QScrollBar::valueChanged, this, &TfrmDocContent::sbHChange);
    connect(sbV, &QScrollBar::valueChanged, this, &TfrmDocContent::sbVChange);

    // Starts on the form view with the normal colours and the back message, since no form is
    // installed yet.
    SetActiveViewIndex(0);
    ApplyStateColours();
    ShowFilled();
}

TfrmDocContent::~TfrmDocContent()
{
    // The form is the plug-in's: it goes back before the panels are freed.
    if (FfrmDoc) {
        FfrmDoc->hide();
        FfrmDoc->setParent(nullptr);
    }
}

void TfrmDocContent::BuildJournal()
{
    auto *layout = new QVBoxLayout(spJournal);
    layout->setContentsMargins(2, 2, 2, 12);
    layout->setSpacing(0);

    pnlHeader = new QWidget(spJournal);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setFixedHeight(79);
    auto *header = new QVBoxLayout(pnlHeader);
    header->setContentsMargins(4, 4, 4, 4);
    lblTitle = new QLabel(DocContentText::Title, pnlHeader);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setFont(AmirFont(16));
    lblTitle->setAlignment(Qt::AlignCenter);
    header->addWidget(lblTitle);
    auto *dates = new QHBoxLayout;
    // Each call makes a new empty fixed-size frame under pnlHeader.
    auto signature = [this](const char *name) {
        auto *panel = new QFrame(pnlHeader);
        panel->setObjectName(QString::fromLatin1(name));
        panel->setFixedSize(65, 35);
        return panel;
    };
    lblSaveDate = new QLabel(DocContentText::SaveDate, pnlHeader);
    lblSaveDate->setObjectName(QStringLiteral("lblSaveDate"));
    lblDocDate = new QLabel(DocContentText::DocDate, pnlHeader);
    lblDocDate->setObjectName(QStringLiteral("lblDocDate"));
    // Right to left: a signature panel, the save date, then at the other end
    // the document date and the second signature panel.
    dates->addWidget(signature("pnlSignatureRight"));
    dates->addWidget(lblSaveDate);
    dates->addStretch();
    dates->addWidget(lblDocDate);
    dates->addWidget(signature("pnlSignatureLeft"));
    header->addLayout(dates);
    layout->addWidget(pnlHeader);

    auto *splitter = new QSplitter(Qt::Vertical, spJournal);
    splitter->setObjectName(QStringLiteral("splJournal"));
    // Ten columns; index 7 stretches to take the width left by the others.
    sgJournal =
        MakeGrid(splitter, "sgJournal",
                 {QStringLiteral("ردیف"), QStringLiteral("حساب"), QStringLiteral("موضوع"), QStringLiteral("واحد"),
                  QStringLiteral("منشاء"), QStringLiteral("مبلغ بستانکار"), QStringLiteral("مبلغ بدهکار"),
                  QStringLiteral("شرح"), QStringLiteral("شماره مرجع"), QStringLiteral("سررسید")},
                 {80, 80, 80, 80, 46, 100, 99, 168, 80, 80}, 7);
    // One blank row until FillContent fills the grid; FillContent also keeps at least one row.
    sgJournal->setRowCount(1);
    pnlFooter = new QWidget(splitter);
    pnlFooter->setObjectName(QStringLiteral("pnlFooter"));
    auto *footer = new QVBoxLayout(pnlFooter);
    footer->setContentsMargins(4, 4, 4, 4);
    auto *caption = new QLabel(DocContentText::Description, pnlFooter);
    caption->setObjectName(QStringLiteral("lblDescription"));
    footer->addWidget(caption);
    auto *shape = new QFrame(pnlFooter);
    shape->setObjectName(QStringLiteral("shpDescription"));
    shape->setFrameShape(QFrame::Box);
    auto *inShape = new QVBoxLayout(shape);
    inShape->setContentsMargins(2, 2, 2, 2);
    moDocDescription = new QPlainTextEdit(shape);
    moDocDescription->setObjectName(QStringLiteral("moDocDescription"));
    SetRightToLeftLayout(moDocDescription); // Persian lines start at the right
    moDocDescription->setReadOnly(true);
    moDocDescription->setFrameShape(QFrame::NoFrame);
    inShape->addWidget(moDocDescription);
    footer->addWidget(shape);
    splitter->addWidget(sgJournal);
    splitter->addWidget(pnlFooter);
    // The grid takes any extra height, and the footer keeps its size unless the user drags the
    // splitter.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({300, 100});
    layout->addWidget(splitter, 1);
}

void TfrmDocContent::BuildComments()
{
    auto *layout = new QVBoxLayout(spComments);
    layout->setContentsMargins(8, 4, 8, 12);
    auto *caption = new QLabel(DocContentText::Comments, spComments);
    caption->setObjectName(QStringLiteral("lblComments"));
    caption->setFont(AmirFont(14));
    layout->addWidget(caption);
    sgComments = MakeGrid(spComments, "sgComments",
                          {QString(), QStringLiteral("نام"), QStringLiteral("تاریخ"), QStringLiteral("IP")},
                          {95, 257, 102, 92}, 1);
    sgComments->setFrameShape(QFrame::NoFrame);
    // Both bars are off because FillContent sets the grid's height to exactly its rows.
    sgComments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgComments->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(sgComments);
    // The stretch holds the caption and the grid at the top when the panel is taller.
    layout->addStretch();
}

void TfrmDocContent::SetfrmDoc(TfrmDoc *Value)
{
    // Setting the same form again does nothing. The one exception is setting null again while
    // FFilled is true: after a filled document, SetfrmDoc(nullptr) goes on, clears FFilled and
    // shows the back message.
    if (Value == FfrmDoc.data() && (Value || !FFilled))
        return;
    // The old form is hidden and unparented before the pointer moves, so it no longer lives under
    // spDoc.
    if (FfrmDoc) {
        FfrmDoc->hide();
        FfrmDoc->setParent(nullptr);
    }
    FfrmDoc = Value;
    // A new form has no document yet, and a failed load into the previous form no longer blocks
    // its input.
    FFilled = false;
    FDocWhole = true;
    ApplyDocEnabled();
    if (Value) {
        // Pending messages may run code that destroys this frame. The QPointer then reads null,
        // and each check below returns before a member is touched.
        const QPointer<TfrmDocContent> self(this);
        Value->move(2, 2);
        lblBackMessage->setText(DocContentText::Loading);
        // With FFilled false, this shows the back message, now with the loading text, while
        // pending messages run.
        ShowFilled();
        LetPendingMessagesRun();
        if (!self)
            return;
        // Checked again because the form itself may have been destroyed while the messages ran.
        if (FfrmDoc) {
            FfrmDoc->ShowOn(spDoc);
            if (!self)
                return;
        }
        if (FfrmDoc) {
            FfrmDoc->move(2, 2);
            // Raised so the stamp stays above the form now shown on spDoc.
            RevokedStamp->raise();
        }
        // The usual text comes back; it shows until FillContent sets FFilled.
        lblBackMessage->setText(DocContentText::BackMessage);
        LetPendingMessagesRun();
        if (!self)
            return;
        // Layout comes after the form is shown, so spDoc takes the form's final size.
        LayoutPanels();
        UpdateScrollBars();
    }
    ShowFilled();
}

void TfrmDocContent::FillContent(const TDocData &Doc)
{
    if (!FfrmDoc)
        throw Error(DocContentText::NoForm);
    TDocFields fields;
    fields.Assign(Doc.DocFields());
    // The frame's values take the place of fields of these names, should a
    // document carry them.
    fields.AddOrSetValue(kSerialIDField, Variant(Doc.SerialID()));
    // The reserved values go into this local set, not into Doc, which is const here.
    fields.AddOrSetValue(kSaveDateField, Variant::fromDateTime(Doc.SaveDate()));
    // The form changes only when it can take every value; otherwise it is
    // emptied, so that nothing of the document shown before stays in it.
    std::exception_ptr formError;
    // The error is held rather than thrown at once, so the journal and log views are still filled
    // for this document.
    try {
        FfrmDoc->Load(fields);
    } catch (const std::exception &) {
        formError = std::current_exception();
        FfrmDoc->Clear();
    }
    // After a failed load FDocWhole is false, so ApplyDocEnabled disables spDoc until SetfrmDoc or
    // a later successful FillContent sets it back.
    FDocWhole = !formError;
    ApplyDocEnabled();

    const TJournal &journal = Doc.Journal();
    sgJournal->clearContents();
    // At least one row: an empty journal still shows one blank row, as BuildJournal set up.
    sgJournal->setRowCount(std::max(journal.Count(), 1));
    for (qint32 i = 0; i < journal.Count(); ++i) {
        const TJournalRow row = journal.GetRow(i);
        // The order matches the ten header columns; the amounts go through QString::number, and a
        // reference date of 0 shows empty.
        const QString cells[] = {QString::number(row.ID),
                                 row.AccountNo,
                                 row.SubjectNo,
                                 row.UnitNo,
                                 row.MoneyKindNo,
                                 QString::number(row.CreditAmount),
                                 QString::number(row.DebtAmount),
                                 row.Description,
                                 row.RefID,
                                 DateText(row.RefDate)};
        for (int column = 0; column < 10; ++column)
            SetCell(sgJournal, i, column, cells[column]);
    }
    lblDocDate->setText(DocContentText::DocDate + DateText(Doc.DocDate()));
    lblSaveDate->setText(DocContentText::SaveDate + DateText(Doc.SaveDate()));
    moDocDescription->setPlainText(Doc.Description());

    // The edit row is listed only when the edit log has a non-blank IP; an IP of only spaces gives
    // 3 rows.
    const bool edited = !Doc.EditLog().IP.trimmed().isEmpty();
    const std::array<std::pair<QString, const TDocActionLog *>, 4> logs = {{
        {DocContentText::Request, &Doc.RequestLog()},
        {DocContentText::Accept, &Doc.AcceptLog()},
        {DocContentText::Revoke, &Doc.RevokeLog()},
        {DocContentText::Edit, &Doc.EditLog()},
    }};
    const int rows = edited ? 4 : 3;
    sgComments->setRowCount(0);
    FitRows(sgComments); // in the face the grid has now
    sgComments->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const TDocActionLog &log = *logs[row].second;
        SetCell(sgComments, row, 0, logs[row].first);
        SetCell(sgComments, row, 1, log.Name);
        SetCell(sgComments, row, 2, DateText(log.Date));
        SetCell(sgComments, row, 3, log.IP);
    }
    // Exactly the rows and the header row.
    int height = sgComments->horizontalHeader()->height() + 2 * sgComments->frameWidth();
    for (int row = 0; row < rows; ++row)
        height += sgComments->rowHeight(row);
    // With a header 20 pixels high, a frame width of 0 and 4 rows of 20, the grid is 100 pixels,
    // so it needs no scroll bar.
    sgComments->setFixedHeight(height);

    // A SerialID of -1 marks the empty document: its data fills the views, but the back message
    // stays.
    FFilled = Doc.SerialID() != -1;
    ShowFilled();
    // Thrown last, after ShowFilled, so the caller gets the error with every other view already
    // showing this document.
    if (formError)
        std::rethrow_exception(formError);
}

void TfrmDocContent::GetGUIDocFields(TDocFields &DocFields)
{
    if (!FfrmDoc)
        throw Error(DocContentText::NoForm);
    FfrmDoc->Save(DocFields);
}

void TfrmDocContent::GetFieldsNameAndType4Load(QStringList &NameAndType)
{
    if (FfrmDoc)
        FfrmDoc->GetFieldsNameAndType4Load(NameAndType);
}

void TfrmDocContent::GetFieldsNameAndType4Save(QStringList &NameAndType)
{
    if (FfrmDoc)
        FfrmDoc->GetFieldsNameAndType4Save(NameAndType);
}

void TfrmDocContent::GetFieldCaptions(QHash<QString, QString> &Captions)
{
    if (FfrmDoc)
        FfrmDoc->GetFieldCaptions(Captions);
}

void TfrmDocContent::Print(TFieldPrintKind FieldPrintKind, bool DrawFrame)
{
    if (FfrmDoc)
        FfrmDoc->Print(FieldPrintKind, DrawFrame, FDocState == TDocState::dsRevoked);
}

void TfrmDocContent::SetActiveViewIndex(int Value)
{
    FActiveViewIndex = Value;
    // All three panels are hidden first. A value other than 0 to 2 therefore leaves none visible,
    // and UpdateScrollBars then hides both bars.
    spDoc->hide();
    spJournal->hide();
    spComments->hide();
    switch (Value) {
    case 0:
        spDoc->show();
        RevokedStamp->RefreshBackground();
        break;
    case 1:
        spJournal->show();
        break;
    case 2:
        spComments->show();
        break;
    default:
        break;
    }
    UpdateScrollBars();
}

void TfrmDocContent::ApplyDocEnabled()
{
    spDoc->setEnabled(FDocEnabled && FDocState == TDocState::dsNormal && FDocWhole);
}

void TfrmDocContent::SetDocEnabled(bool Value)
{
    FDocEnabled = Value;
    ApplyDocEnabled();
}

void TfrmDocContent::SetDocState(TDocState Value)
{
    FDocState = Value;
    RevokedStamp->hide();
    // The stamp is shown only for a revoked document, and it is raised over the form each time.
    if (Value == TDocState::dsRevoked) {
        RevokedStamp->RefreshBackground();
        RevokedStamp->raise();
        RevokedStamp->show();
    }
    ApplyStateColours();
    ApplyDocEnabled();
}

void TfrmDocContent::ApplyStateColours()
{
    const StateColours c = ColoursOf(FDocState);
    TSmoothFill fill;
    fill.BorderColor = BgrColor(c.border);
    fill.Color = BgrColor(c.fill);
    fill.ColorTo = BgrColor(c.fillTo);
    fill.ColorMirror = BgrColor(c.mirror);
    fill.ColorMirrorTo = BgrColor(c.mirrorTo);
    // All three panels share one fill, whichever of them is visible.
    for (TSmoothPanel *panel : {spDoc, spJournal, spComments})
        panel->SetFill(fill);
    QPalette palette = pnlMain->palette();
    palette.setColor(QPalette::Window, BgrColor(c.main));
    pnlMain->setPalette(palette);
}

void TfrmDocContent::ShowFilled()
{
    // Needs both an installed form and a real document; with either missing, the back message
    // shows.
    const bool filled = FfrmDoc && FFilled;
    pnlMain->setVisible(filled);
    lblBackMessage->setVisible(!filled);
}

void TfrmDocContent::LayoutPanels()
{
    const int width = this->width();
    const int height = this->height();
    // spDoc is the form plus the panel's margins (2 on each side, 2 at the top, 12 at the bottom):
    // a 600 by 400 form gives 604 by 414.
    if (FfrmDoc)
        spDoc->resize(FfrmDoc->width() + 4, FfrmDoc->height() + 14);
    // The journal is the frame less 80 each way, but never below 800 by 400: a width of 1000 gives
    // 920, and 850 gives 800.
    spJournal->resize(width <= 880 ? 800 : width - kSideRoom, height <= 480 ? 400 : height - kSideRoom);
    for (QWidget *panel :
         {static_cast<QWidget *>(spDoc), static_cast<QWidget *>(spJournal), static_cast<QWidget *>(spComments)}) {
        // Centred when the panel plus 80 fits, else pinned 40 from the edge. Width 1000 with a
        // panel of 920 gives (1000-920)/2 = 40; width 700 with a panel of 901 gives 40, and the
        // bar scrolls it.
        const int left = width < panel->width() + kSideRoom ? kEdge : (width - panel->width()) / 2;
        const int top = height < panel->height() + kHeightRoom ? kEdge : (height - panel->height()) / 2;
        panel->move(left, top);
    }
}

QWidget *TfrmDocContent::VisiblePanel() const
{
    for (QWidget *panel :
         {static_cast<QWidget *>(spDoc), static_cast<QWidget *>(spJournal), static_cast<QWidget *>(spComments)})
        if (!panel->isHidden())
            return panel;
    return nullptr;
}

void TfrmDocContent::UpdateScrollBars()
{
    QWidget *panel = VisiblePanel();
    if (!panel) {
        sbH->hide();
        sbV->hide();
        return;
    }
    const int width = this->width();
    const int height = this->height();
    // Signals are blocked so that setting the range and value here does not move the panel through
    // sbHChange or sbVChange.
    const QSignalBlocker blockH(sbH);
    const QSignalBlocker blockV(sbV);
    const bool horizontal = width < panel->width() + kSideRoom;
    if (horizontal) {
        // Width 700 with a panel of 901 gives a range of 0 to 281, and a panel at x 40 gives the
        // value 0. At 281 the panel sits at 40 - 281 = -241 and ends 40 pixels before the right
        // edge.
        sbH->setRange(0, panel->width() - width + kSideRoom);
        sbH->setValue(kEdge - panel->x());
    }
    const bool vertical = height < panel->height() + kHeightRoom;
    if (vertical) {
        sbV->setRange(0, panel->height() - height + kHeightRoom);
        sbV->setValue(kEdge - panel->y());
    }
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // When both bars show, each leaves the corner square to the other.
    sbH->setGeometry(0, height - extent, width - (vertical ? extent : 0), extent);
    sbV->setGeometry(width - extent, 0, extent, height - (horizontal ? extent : 0));
    sbH->setVisible(horizontal);
    sbV->setVisible(vertical);
    // Raised so the bars stay above the panels that share pnlMain with them.
    sbH->raise();
    sbV->raise();
}

void TfrmDocContent::sbHChange(int Position)
{
    QWidget *panel = VisiblePanel();
    if (!panel)
        return;
    // The inverse of the value set in UpdateScrollBars: position 0 puts the panel at 40.
    panel->move(kEdge - Position, panel->y());
    if (panel == spDoc)
        RevokedStamp->RefreshBackground();
}

void TfrmDocContent::sbVChange(int Position)
{
    QWidget *panel = VisiblePanel();
    if (!panel)
        return;
    panel->move(panel->x(), kEdge - Position);
    if (panel == spDoc)
        RevokedStamp->RefreshBackground();
}

void TfrmDocContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Neither widget is in a layout, so both are sized to the whole frame here.
    lblBackMessage->setGeometry(rect());
    pnlMain->setGeometry(rect());
    LayoutPanels();
    UpdateScrollBars();
    RevokedStamp->RefreshBackground();
}

bool TfrmDocContent::eventFilter(QObject *watched, QEvent *event)
{
    // A click on pnlMain's background reaches pnlMain rather than the frame, so focus is set here
    // by hand; the event still goes on as usual.
    if (watched == pnlMain && event->type() == QEvent::MouseButtonPress)
        setFocus(Qt::MouseFocusReason);
    return QWidget::eventFilter(watched, event);
}

} // namespace harkel
