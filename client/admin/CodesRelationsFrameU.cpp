/*
 * Builds a page with two grid frames: relations on the right and their code-relation rules on the
 * left. BindGrid sends each grid's insert, update and delete hooks to the gateway, and LoadGrid
 * fills both grids. Selecting a relation first flushes the rules grid, then filters it to that
 * relation and moves the arrow beside the row. Each row handler runs inside InUseScope, which sets
 * FInUse so Close refuses, and turns the tool bars off. CallServer then runs the operation, and
 * the answer codes become yes/no offers. FormResize turns spare width into side and top margins.
 */
#include "admin/CodesRelationsFrameU.h"

#include "admin/GridListFrameU.h"
#include "core/OrvelUtils.h"
#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "variant/Error.h"
#include "widgets/WaitCursor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace harkel {

Q_LOGGING_CATEGORY(lcCodesRelations, "harkel.admin.relations", QtInfoMsg)

namespace {

// Used both to join a record's lines into one grid row and to join the lines of a message.
const QString kCRLF = QStringLiteral("\r\n");
// Both the column of the rules grid and the field the rules grid filters on.
const QString kRelIDField = QStringLiteral("RelID");
// The relation answers of the server that offer its newer values or the
// removal of a record that is gone.
constexpr qint32 kStaleRelation = 3;
// The two stale-update codes are passed to UpdateRow per grid; kGone and kStaleDelete serve both
// grids.
constexpr qint32 kStaleCodeRelation = 5;
constexpr qint32 kGone = 4;
constexpr qint32 kStaleDelete = 3;
// The code-relations panel's width when the page leaves it as designed.
constexpr int kCodeRelationsWidth = 460;

// Returns the dialog result, so callers can compare it with mrYes.
int ErrorBox(const QString &Text, TMsgDlgButtons Buttons = mbOKOnly)
{
    return Prompter().MessageDlg(Text, TMsgDlgType::mtError, Buttons);
}

QToolButton *ToolButton(QToolBar *Bar, const char *Name, const QString &Hint, QStyle::StandardPixmap Image)
{
    auto *button = new QToolButton(Bar);
    button->setObjectName(QString::fromLatin1(Name));
    button->setToolTip(Hint);
    button->setIcon(Bar->style()->standardIcon(Image));
    button->setAutoRaise(true);
    Bar->addWidget(button);
    return button;
}

} // namespace

// The in-use state of one server call of a grid handler: the tool bars are
// off and closing is refused until it ends, also by an exception. A page
// closed while the pending messages ran refuses the row (Allow false).
class TfrmCodesRelations::InUseScope {
public:
    // FInUse is set and the tools are turned off before pending messages run. A close or click
    // handled meanwhile then finds the page busy.
    InUseScope(TfrmCodesRelations &Page, bool &Allow) : FPage(Page)
    {
        FPage.FInUse = true;
        FPage.SetToolsEnabled(false);
        FOpen = FPage.RunPendingMessages();
        if (!FOpen)
            Allow = false;
    }
    ~InUseScope()
    {
        // A page closed meanwhile is left as it is.
        if (!FOpen)
            return;
        FPage.FInUse = false;
        FPage.SetToolsEnabled(true);
    }
    InUseScope(const InUseScope &) = delete;
    InUseScope &operator=(const InUseScope &) = delete;

    // False when the page was closed meanwhile: nothing more is done.
    bool Open() const { return FOpen; }

private:
    TfrmCodesRelations &FPage;
    bool FOpen = true;
};

TfrmCodesRelations::TfrmCodesRelations(QWidget *Owner, IRelationGateway *Gateway)
    : TfrmTool(Owner), FGateway(Gateway ? Gateway : &ProgramGateway())
{
    setObjectName(QStringLiteral("frmCodesRelations"));
    glfRelations = new TGridListFrame(this);
    glfRelations->setObjectName(QStringLiteral("glfRelations"));
    glfCodeRelations = new TGridListFrame(this);
    glfCodeRelations->setObjectName(QStringLiteral("glfCodeRelations"));
    // The rules read left to right.
    glfCodeRelations->setLayoutDirection(Qt::LeftToRight);

    tbRelations = new QToolBar(this);
    tbRelations->setObjectName(QStringLiteral("tbRelations"));
    tbAppendR = ToolButton(tbRelations, "tbAppendR", CodesRelationsText::AppendHint, QStyle::SP_FileIcon);
    tbDelR = ToolButton(tbRelations, "tbDelR", CodesRelationsText::DeleteHint, QStyle::SP_TrashIcon);
    tbUndoR = ToolButton(tbRelations, "tbUndoR", CodesRelationsText::UndoHint, QStyle::SP_BrowserReload);
    tbCodeRelations = new QToolBar(this);
    tbCodeRelations->setObjectName(QStringLiteral("tbCodeRelations"));
    tbAppendCR = ToolButton(tbCodeRelations, "tbAppendCR", CodesRelationsText::AppendHint, QStyle::SP_FileIcon);
    tbDelCR = ToolButton(tbCodeRelations, "tbDelCR", CodesRelationsText::DeleteHint, QStyle::SP_TrashIcon);
    tbUndoCR = ToolButton(tbCodeRelations, "tbUndoCR", CodesRelationsText::UndoHint, QStyle::SP_BrowserReload);

    pcRelations = new QTabWidget(this);
    pcRelations->setObjectName(QStringLiteral("pcRelations"));
    pcRelations->addTab(MakeSheet(glfRelations, tbRelations, CodesRelationsText::RelationsGuideTitle,
                                  CodesRelationsText::RelationsGuide),
                        CodesRelationsText::RelationsPage);
    pcCodeRelations = new QTabWidget(this);
    pcCodeRelations->setObjectName(QStringLiteral("pcCodeRelations"));
    pcCodeRelations->addTab(MakeSheet(glfCodeRelations, tbCodeRelations, CodesRelationsText::CodeRelationsGuideTitle,
                                      CodesRelationsText::CodeRelationsGuide),
                            CodesRelationsText::CodeRelationsPage);

    // The arrow between the grids marks the selected relation.
    pnlArrow = new QWidget(this);
    pnlArrow->setObjectName(QStringLiteral("pnlArrow"));
    pnlArrow->setFixedWidth(20);
    imgArrow = new QLabel(pnlArrow);
    imgArrow->setObjectName(QStringLiteral("imgArrow"));
    imgArrow->setPixmap(style()->standardIcon(QStyle::SP_ArrowLeft).pixmap(16, 16));
    imgArrow->setFixedSize(16, 16);
    // Stays hidden until PlaceArrow finds the selected row on screen.
    imgArrow->hide();

    pnlRelations = new QWidget(this);
    pnlRelations->setObjectName(QStringLiteral("pnlRelations"));
    auto *relations = new QVBoxLayout(pnlRelations);
    relations->setContentsMargins(0, 0, 0, 0);
    relations->addWidget(pcRelations);
    pnlCodeRelations = new QWidget(this);
    pnlCodeRelations->setObjectName(QStringLiteral("pnlCodeRelations"));
    // This is only the starting width; FormResize replaces it.
    pnlCodeRelations->setFixedWidth(kCodeRelationsWidth);
    auto *codeRelations = new QVBoxLayout(pnlCodeRelations);
    codeRelations->setContentsMargins(0, 0, 0, 0);
    codeRelations->addWidget(pcCodeRelations);
    pnlRight = new QWidget(this);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));
    pnlLeft = new QWidget(this);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    // The side panels start at zero width; FormResize widens them.
    for (QWidget *side : {pnlRight, pnlLeft})
        side->setFixedWidth(0);
    // Right to left: the relations on the right, the rules on their left.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlRight);
    layout->addWidget(pnlRelations, 1);
    layout->addWidget(pnlArrow);
    layout->addWidget(pnlCodeRelations);
    layout->addWidget(pnlLeft);

    // The code types' names for the drop-down lists; a failed read leaves
    // them empty, as the data module reports nothing of it.
    try {
        QStringList lines;
        FGateway->GetCodeTypes(lines);
        // Keeps the text before the first '='; a line without '=' is kept whole.
        for (const QString &line : lines)
            FCodeTypes << line.section(QLatin1Char('='), 0, 0);
    } catch (const std::exception &e) {
        qCWarning(lcCodesRelations) << "code types not read:" << e.what();
    }

    // Runs after FCodeTypes is read, because the rules grid takes those names for its combo lists.
    DefineRelationColumns();
    DefineCodeRelationColumns();
    BindGrid(glfRelations, &IRelationGateway::RelationInsert, &IRelationGateway::RelationUpdate,
             &IRelationGateway::RelationDelete, kStaleRelation);
    BindGrid(glfCodeRelations, &IRelationGateway::CodeRelationInsert, &IRelationGateway::CodeRelationUpdate,
             &IRelationGateway::CodeRelationDelete, kStaleCodeRelation);
    // Allow takes the result of Flush, so the selection stays put while the rules grid cannot
    // flush its pending row.
    glfRelations->SetBeforeSelectedRowChange(
        [this](QObject *, int, const QString &, const QString &, bool &Allow) { Allow = glfCodeRelations->Flush(); });
    glfRelations->SetOnSelectedRowChange([this](QObject *, int NewRowIndex, const QString &NewRowID, const QString &) {
        PlaceArrow(NewRowIndex);
        glfCodeRelations->SetFilter(NewRowID);
    });
    // After the grid's own exit handling, the rules filter is set again from the current relation.
    glfRelations->SetOnExit([this] {
        glfRelations->sgListExit();
        glfCodeRelations->SetFilter(glfRelations->GetCurrentID());
    });
    glfCodeRelations->SetAdvancedAutoReverse(true);

    const auto tool = [this](QToolButton *Button, TGridListFrame *Grid, void (TGridListFrame::*Action)()) {
        // Grid and Action are captured by value; RunGuarded wraps each click.
        connect(Button, &QToolButton::clicked, this, [Grid, Action] { RunGuarded([&] { (Grid->*Action)(); }); });
    };
    tool(tbAppendR, glfRelations, &TGridListFrame::AppendARow);
    tool(tbDelR, glfRelations, &TGridListFrame::DeleteCurrentRow);
    tool(tbUndoR, glfRelations, &TGridListFrame::UndoRow);
    tool(tbAppendCR, glfCodeRelations, &TGridListFrame::AppendARow);
    tool(tbDelCR, glfCodeRelations, &TGridListFrame::DeleteCurrentRow);
    tool(tbUndoCR, glfCodeRelations, &TGridListFrame::UndoRow);
    // The arrow follows the relations grid as it scrolls.
    connect(glfRelations->Grid()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { PlaceArrow(glfRelations->CurrentRow()); });
}

TfrmCodesRelations::~TfrmCodesRelations() = default;

QWidget *TfrmCodesRelations::MakeSheet(TGridListFrame *Grid, QToolBar *Bar, const QString &GuideTitle,
                                       const QStringList &Guide)
{
    auto *sheet = new QWidget(this);
    auto *guideBox = new QGroupBox(GuideTitle, sheet);
    auto *guide = new QPlainTextEdit(guideBox);
    guide->setReadOnly(true);
    SetRightToLeftLayout(guide); // Persian lines start at the right
    guide->setPlainText(Guide.join(QLatin1Char('\n')));
    // Height is line spacing times (lines + 3). For example, 3 lines at 16 px give 96 px.
    guide->setFixedHeight(guide->fontMetrics().lineSpacing() * (int(Guide.size()) + 3));
    auto *guideLayout = new QVBoxLayout(guideBox);
    guideLayout->addWidget(guide);
    auto *layout = new QVBoxLayout(sheet);
    layout->addWidget(Bar);
    layout->addWidget(Grid, 1);
    layout->addWidget(guideBox);
    return sheet;
}

void TfrmCodesRelations::DefineRelationColumns()
{
    using namespace CodesRelationsText;
    glfRelations->AddColDef(Relation, QStringLiteral("RelationID"), QString(), 140, false, GridEditor::edNormal, false,
                            false, false, TAlignment::taLeftJustify);
    glfRelations->AddColDef(Description, QStringLiteral("Description"), QString(), 100, false, GridEditor::edNormal,
                            false, true, false, TAlignment::taLeftJustify);
    glfRelations->AddColDef(QString(), QStringLiteral("version"), QString(), 0, false, GridEditor::edNormal, false,
                            false, false, TAlignment::taLeftJustify);
    glfRelations->SetStretchColumn(2);
}

void TfrmCodesRelations::DefineCodeRelationColumns()
{
    using namespace CodesRelationsText;
    glfCodeRelations->AddColDef(Relation, kRelIDField, QString(), 65, true, GridEditor::edNormal, true, false, false,
                                TAlignment::taRightJustify);
    glfCodeRelations->AddColDef(RelCodeMask, QStringLiteral("RelCodeMask"), QString(), 65, false,
                                GridEditor::edValidChars, false, false, false, TAlignment::taCenter);
    glfCodeRelations->AddColDef(RelCodeType, QStringLiteral("RelCodeType"), QString(), 65, false,
                                GridEditor::edComboList, true, false, false, TAlignment::taRightJustify);
    glfCodeRelations->AddColDef(KeyCodeMask, QStringLiteral("KeyCodeMask"), QString(), 65, false,
                                GridEditor::edValidChars, false, false, false, TAlignment::taCenter);
    glfCodeRelations->AddColDef(KeyCodeType, QStringLiteral("KeyCodeType"), QString(), 65, false,
                                GridEditor::edComboList, true, false, false, TAlignment::taRightJustify);
    glfCodeRelations->AddColDef(QString(), QStringLiteral("version"), QString(), 0, false, GridEditor::edNormal, false,
                                false, true, TAlignment::taLeftJustify);
    // These chars suit the edValidChars mask columns; digits plus '_' and '%' as the rules guide
    // describes.
    glfCodeRelations->SetValidChars(ValidChars);
    glfCodeRelations->StretchAllColumns();
    glfCodeRelations->SetComboItems(FCodeTypes);
    glfCodeRelations->SetFilterFieldName(kRelIDField);
}

void TfrmCodesRelations::BindGrid(TGridListFrame *Grid, IRelationGateway::TRowOperation Insert,
                                  IRelationGateway::TRowOperation Update, IRelationGateway::TRowOperation Delete,
                                  qint32 StaleUpdate)
{
    Grid->SetOnInsertARow(
        [this, Insert](QObject *, QString &ID, QString &Fields, bool &Allow) { InsertRow(Insert, ID, Fields, Allow); });
    Grid->SetOnUpdateARow([this, Grid, Update, StaleUpdate](QObject *, QString &ID, QString &Fields, bool &Allow) {
        UpdateRow(Grid, Update, StaleUpdate, ID, Fields, Allow);
    });
    Grid->SetOnDeleteARow([this, Grid, Delete](QObject *, QString &ID, QString &Fields, bool &Allow) {
        DeleteRow(Grid, Delete, ID, Fields, Allow);
    });
}

void TfrmCodesRelations::SetToolsEnabled(bool Enabled)
{
    // The bars are turned off as well as their buttons.
    for (QWidget *w : std::initializer_list<QWidget *>{tbAppendR, tbDelR, tbUndoR, tbAppendCR, tbDelCR, tbUndoCR,
                                                       tbRelations, tbCodeRelations})
        w->setEnabled(Enabled);
}

// ---- reading

void TfrmCodesRelations::Load()
{
    // Relations are read first. The rules are read only if that read worked and the page is still
    // open after pending messages.
    if (!LoadGrid(glfRelations, &IRelationGateway::GetRelations, QStringLiteral("RelationID")) || !RunPendingMessages())
        return;
    if (LoadGrid(glfCodeRelations, &IRelationGateway::GetCodeRelations, QStringLiteral("ID")))
        glfCodeRelations->SetFilter(glfRelations->GetCurrentID());
}

bool TfrmCodesRelations::LoadGrid(TGridListFrame *Grid, void (IRelationGateway::*Read)(TStringsArray &, QString &),
                                  const QString &IDName)
{
    TStringsArray records;
    QString errorMessage;
    {
        // The wait cursor ends before any error box appears.
        const WaitCursor wait;
        (FGateway->*Read)(records, errorMessage);
    }
    // A failed read is not "no records": its text is shown, once.
    if (!errorMessage.isEmpty()) {
        ErrorBox(errorMessage);
        return false;
    }
    for (const QStringList &record : records)
        Grid->LoadARow(ValueOfName(record, IDName), record.join(kCRLF));
    return true;
}

// ---- row handlers

TfrmCodesRelations::TServerAnswer TfrmCodesRelations::CallServer(IRelationGateway::TRowOperation Operation, QString &ID,
                                                                 QString &Fields, bool &Allow)
{
    TServerAnswer answer;
    // Released on return, so the caller's boxes show the normal cursor.
    const WaitCursor wait;
    (FGateway->*Operation)(ID, Fields, Allow, answer.ErrorMessage, answer.ErrorCode);
    return answer;
}

void TfrmCodesRelations::InsertRow(IRelationGateway::TRowOperation Operation, QString &ID, QString &Fields, bool &Allow)
{
    // Allow becomes false if the page was closed during pending messages.
    const InUseScope inUse(*this, Allow);
    if (!inUse.Open())
        return;
    // The operation itself sets Allow; false means the server refused the row.
    const auto [errorMessage, errorCode] = CallServer(Operation, ID, Fields, Allow);
    if (!Allow)
        ErrorBox(errorMessage);
}

void TfrmCodesRelations::UpdateRow(TGridListFrame *Grid, IRelationGateway::TRowOperation Operation, qint32 StaleUpdate,
                                   QString &ID, QString &Fields, bool &Allow)
{
    const InUseScope inUse(*this, Allow);
    if (!inUse.Open())
        return;
    const auto [errorMessage, errorCode] = CallServer(Operation, ID, Fields, Allow);
    if (Allow)
        return;
    using namespace CodesRelationsText;
    if (errorCode == StaleUpdate) {
        // The server has newer values: the user may take them instead of his.
        if (ErrorBox(errorMessage + kCRLF + ShowNewer + kCRLF + YesLoses, mbYesNo) == mrYes)
            Grid->FillCurrentRow(ID, Fields);
    } else if (errorCode == kGone) {
        if (ErrorBox(errorMessage + kCRLF + RemoveGone + kCRLF + YesLoses, mbYesNo) == mrYes) {
            // The row goes from the grid only: no delete reaches the server.
            struct Detached {
                TGridListFrame *grid;
                TOnGetAllowNotify handler;
                ~Detached() { grid->SetOnDeleteARow(handler); }
            } detached{Grid, Grid->OnDeleteARow()};
            Grid->SetOnDeleteARow({});
            Grid->DeleteCurrentRow();
        }
    } else {
        ErrorBox(errorMessage);
    }
}

void TfrmCodesRelations::DeleteRow(TGridListFrame *Grid, IRelationGateway::TRowOperation Operation, QString &ID,
                                   QString &Fields, bool &Allow)
{
    const InUseScope inUse(*this, Allow);
    if (!inUse.Open())
        return;
    // The question comes before the empty-ID check, so unsaved rows are asked about too.
    if (Prompter().MessageDlg(CodesRelationsText::AskDelete, TMsgDlgType::mtWarning, mbYesNo) != mrYes) {
        Allow = false;
        return;
    }
    // A row never saved goes without asking the server.
    if (ID.trimmed().isEmpty())
        return;
    const auto [errorMessage, errorCode] = CallServer(Operation, ID, Fields, Allow);
    if (Allow)
        return;
    // After a stale delete, the row shows the values the operation returned, and the user may
    // delete again.
    if (errorCode == kStaleDelete) {
        ErrorBox(errorMessage + kCRLF + CodesRelationsText::StaleDelete);
        Grid->FillCurrentRow(ID, Fields);
    } else {
        ErrorBox(errorMessage);
    }
}

// ---- closing

void TfrmCodesRelations::Close(bool &Allow)
{
    // The base class decides first; FInUse then overrides its answer.
    TfrmTool::Close(Allow);
    if (FInUse) {
        Allow = false;
        return;
    }
    // The relations grid goes first. A grid that cannot flush is either undone, if the user
    // agrees, or stops the whole close.
    for (TGridListFrame *grid : {glfRelations, glfCodeRelations}) {
        if (grid->Flush())
            continue;
        if (Prompter().MessageDlg(CodesRelationsText::AskDrop, TMsgDlgType::mtWarning, mbYesNo) != mrYes) {
            Allow = false;
            return;
        }
        grid->UndoRow();
    }
}

// ---- layout

void TfrmCodesRelations::PlaceArrow(int Row)
{
    const QTableView *grid = glfRelations->Grid();
    // Column 1's cell gives the row's vertical place.
    const QModelIndex index = glfRelations->Model()->index(Row, 1);
    const QRect cell = grid->visualRect(index);
    const QRect shown = grid->viewport()->rect();
    // Only beside a row that is on the screen.
    if (!index.isValid() || cell.isEmpty() || cell.top() < shown.top() || cell.bottom() > shown.bottom()) {
        imgArrow->hide();
        return;
    }
    // The cell centre is mapped from the viewport to the page, then into the arrow strip.
    const QPoint centre = pnlArrow->mapFrom(this, grid->viewport()->mapTo(this, cell.center()));
    imgArrow->move((pnlArrow->width() - imgArrow->width()) / 2, centre.y() - imgArrow->height() / 2);
    imgArrow->show();
}

void TfrmCodesRelations::resizeEvent(QResizeEvent *Event)
{
    TfrmTool::resizeEvent(Event);
    FormResize();
}

void TfrmCodesRelations::FormResize()
{
    // Width 1250 gives a = 200: the rules panel becomes min(660, 660) = 660, and a becomes 100.
    // Width 1000 gives a = 75 with a 460 panel. Widths up to 850 give 0.
    int a = qMax(0, (width() - 850) / 2);
    if (a > 100) {
        pnlCodeRelations->setFixedWidth(qMin(2 * a + 260, 660));
        a = 100;
    } else {
        pnlCodeRelations->setFixedWidth(kCodeRelationsWidth);
    }
    pnlRight->setFixedWidth(a);
    pnlLeft->setFixedWidth(a);
    QMargins margins = layout()->contentsMargins();
    margins.setTop(a);
    layout()->setContentsMargins(margins);
    // Activated so the grid's geometry is current before PlaceArrow reads visualRect.
    layout()->activate();
    PlaceArrow(glfRelations->CurrentRow());
    // The right-to-left layout is set again on the relations tabs after each resize.
    SetRightToLeftLayout(pcRelations);
}

} // namespace harkel
