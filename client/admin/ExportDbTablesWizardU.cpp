/*
 * Runs a four-page wizard that lists the server's tables, lets the user check some, and, once a
 * folder is picked, exports each checked table through the export module with one module call per
 * table. The welcome page comes first. The filter page is filled each time Next enters it. The
 * target page starts the export as soon as the folder dialog returns a folder, and the finish page
 * ends the wizard. The module reports each table's start, progress and finish through callbacks
 * that drive the per-table meter, while the export loop advances the total meter. Leaving the
 * filter page needs one checked table, and leaving the target page needs a fully finished export.
 */
#include "admin/ExportDbTablesWizardU.h"

#include "admin/AdminGateways.h"
#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "core/dmMain.h"
#include "documents/ExportDM.h"
#include "documents/ExportWizardU.h"
#include "variant/Error.h"
#include "widgets/PendingMessages.h"
#include "widgets/WaitCursor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace harkel {

// Set only by the first constructor and cleared only by that same instance's destructor, so a
// later wizard never takes its place.
TExportWizardDbTablesF *ExportWizardDbTablesF = nullptr;

TExportWizardDbTablesF::TExportWizardDbTablesF(QWidget *Parent, TdmExport *Module, TdmMain *Dm)
    : TExportWizardFrame(Parent), FModule(Module), FDm(Dm)
{
    if (!ExportWizardDbTablesF)
        ExportWizardDbTablesF = this;
    setObjectName(QStringLiteral("ExportWizardDbTablesF"));
    setWindowTitle(ExportWizardText::TablesCaption);
    BuildPages();
    // Must follow BuildPages, because ResetWizard clears the widgets that BuildPages creates.
    ResetWizard();
}

TExportWizardDbTablesF::~TExportWizardDbTablesF()
{
    if (ExportWizardDbTablesF == this)
        ExportWizardDbTablesF = nullptr;
}

void TExportWizardDbTablesF::BuildPages()
{
    using namespace ExportWizardText;
    // Each page's widgets are parented to the page widget fetched by its index constant right
    // after AddPage makes it.
    QVBoxLayout *welcome = AddPage("ts1Welcome", TablesWelcomeTitle);
    auto *text = new QLabel(TablesWelcome, pcWizard->widget(ts1Welcome));
    text->setWordWrap(true);
    welcome->addWidget(text);
    welcome->addStretch(1);

    QVBoxLayout *tables = AddPage("ts2Filter", TablesTitle);
    chlbTables = new QListWidget(pcWizard->widget(ts2Filter));
    chlbTables->setObjectName(QStringLiteral("chlbTables"));
    tables->addWidget(chlbTables, 1);

    QVBoxLayout *targetLayout = AddPage("ts3TargetFile", TablesTargetTitle);
    QWidget *target = pcWizard->widget(ts3TargetFile);
    edtTargetDirName = new QLineEdit(target);
    edtTargetDirName->setObjectName(QStringLiteral("edtTargetDirName"));
    edtTargetDirName->setReadOnly(true); // the folder comes from the folder dialog only
    edtTargetDirName->setLayoutDirection(Qt::LeftToRight);
    btnTargetDirName = new QToolButton(target);
    btnTargetDirName->setObjectName(QStringLiteral("btnTargetDirName"));
    btnTargetDirName->setText(Browse);
    btnTargetDirName->setToolTip(BrowseDir);
    // Choosing a folder starts the whole export from this click handler.
    connect(btnTargetDirName, &QToolButton::clicked, this,
            [this] { RunGuarded([this] { edtTargetDirNameButtonClick(); }); });
    lblTableName = new QLabel(target);
    lblTableName->setObjectName(QStringLiteral("lblTableName"));
    pbATableExport = MakeExportMeter(target, "pbATableExport");
    pbTotalExport = MakeExportMeter(target, "pbTotalExport");
    targetLayout->addWidget(MakeCaption(TargetDir, edtTargetDirName));
    auto *dir = new QHBoxLayout;
    dir->addWidget(edtTargetDirName, 1);
    dir->addWidget(btnTargetDirName);
    targetLayout->addLayout(dir);
    targetLayout->addSpacing(12);
    auto *table = new QHBoxLayout;
    table->addWidget(MakeCaption(TableName, lblTableName));
    table->addWidget(lblTableName, 1);
    targetLayout->addLayout(table);
    targetLayout->addWidget(MakeCaption(Progress, pbATableExport));
    targetLayout->addWidget(pbATableExport);
    targetLayout->addWidget(MakeCaption(Total, pbTotalExport));
    targetLayout->addWidget(pbTotalExport);
    targetLayout->addStretch(1);

    QVBoxLayout *finish = AddPage("ts4Finish", FinishTitle);
    finish->addWidget(new QLabel(TablesFinish, pcWizard->widget(ts4Finish)));
    finish->addStretch(1);
}

// Prefers the module given to the constructor and otherwise looks up dmExport on each call, so a
// module created later is still found; throws Error when neither exists.
TdmExport &TExportWizardDbTablesF::Module() const
{
    if (FModule)
        return *FModule;
    if (!dmExport)
        throw Error(ExportFailure(ExportText::NoExportModule));
    return *dmExport;
}

TdmMain &TExportWizardDbTablesF::Dm() const
{
    return GatewayDataModule(FDm);
}

// Only a show requested by the program starts the wizard over, and never while an export is
// running.
void TExportWizardDbTablesF::showEvent(QShowEvent *Event)
{
    // A window brought back by the window manager keeps its state.
    if (!Event->spontaneous() && !ExportRunning())
        ResetWizard();
    TExportWizardFrame::showEvent(Event);
}

// Clearing the list means the tables are fetched again the next time Next reaches the filter page.
void TExportWizardDbTablesF::ResetWizard()
{
    edtTargetDirName->clear();
    FExportDone = false;
    chlbTables->clear();
    SetMeter(pbATableExport, 0, 0);
    SetMeter(pbTotalExport, 0, 0);
    lblTableName->clear();
    ShowPage(ts1Welcome);
    UpdateButtons();
}

// FExportDone is set only after every checked table has been exported, so a failed or stopped
// export keeps the user on the target page.
bool TExportWizardDbTablesF::CanLeavePage(int Index)
{
    if (Index == ts2Filter) {
        for (int i = 0; i < chlbTables->count(); ++i)
            if (chlbTables->item(i)->checkState() == Qt::Checked)
                return true;
        ErrorBox(ExportWizardText::NoTable);
        return false;
    }
    if (Index == ts3TargetFile && !FExportDone) {
        ErrorBox(ExportWizardText::NoDirExport);
        return false;
    }
    return true;
}

void TExportWizardDbTablesF::PageEnteredByNext(int Index)
{
    if (Index != ts2Filter)
        return;
    // Running pending events may close and free the wizard, which the QPointer detects before any
    // member is touched.
    QPointer<TExportWizardDbTablesF> self(this);
    LetPendingMessagesRun();
    if (!self)
        return;
    DisableButtons();
    RunGuarded([this] { FillTables(); });
    // Buttons come back even when FillTables threw inside RunGuarded.
    UpdateButtons();
}

void TExportWizardDbTablesF::FillTables()
{
    QStringList names;
    QString error;
    bool ok = false;
    {
        // The wait cursor covers only the server call, so any error box appears with the normal
        // cursor.
        WaitCursor wait;
        ok = Dm().GetTablesName4Export(names, error);
    }
    // The old list is cleared even on failure, so no stale tables stay checked.
    chlbTables->clear();
    if (!ok) {
        ErrorBox(error);
        return;
    }
    for (const QString &name : names) {
        auto *item = new QListWidgetItem(name, chlbTables);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TExportWizardDbTablesF::edtTargetDirNameButtonClick()
{
    // The current folder is the dialog's starting point; an empty result (cancel) leaves
    // everything as it was.
    const QString dir = Prompter().GetExistingDirectory(ExportWizardText::BrowseDir, edtTargetDirName->text());
    if (dir.isEmpty())
        return;
    edtTargetDirName->setText(dir);
    edtTargetDirNameDialogClose(dir);
}

void TExportWizardDbTablesF::edtTargetDirNameDialogClose(const QString &DirName)
{
    TdmExport &module = Module();
    SetMeter(pbATableExport, 0, 0);
    SetMeter(pbTotalExport, 0, 0);
    // The module outlives the wizard: a freed wizard is no longer called.
    const QPointer<TExportWizardDbTablesF> self(this);
    module.OnStartExport = [self](QObject *, qint32 Max) {
        if (self)
            self->StartTableExport(Max);
    };
    module.OnProgressExport = [self](QObject *, qint32 Position) {
        if (self)
            self->TableExportProgress(Position);
    };
    module.OnFinishExport = [self](QObject *) {
        if (self)
            self->EndTableExport();
    };

    QStringList checked;
    for (int i = 0; i < chlbTables->count(); ++i)
        if (chlbTables->item(i)->checkState() == Qt::Checked)
            checked.append(chlbTables->item(i)->text());
    // The total meter counts tables: with three checked it goes 0/3, then 1/3 after the first
    // success, and so on.
    SetMeter(pbTotalExport, int(checked.size()), 0);

    // BeginExportCall and EndExportCall bracket the loop; a close request is checked before each
    // table, so the table in progress is finished first.
    BeginExportCall();
    DisableButtons();
    bool allDone = true;
    QString failure;
    int done = 0;
    for (const QString &table : checked) {
        lblTableName->setText(table);
        LetPendingMessagesRun();
        if (CloseAsked()) {
            allDone = false;
            break;
        }
        QString error;
        bool ok = false;
        // An exception is turned into error text, so it stops the loop the same way a false return
        // does.
        try {
            ok = module.Table2XlsxExport(table, DirName, error);
        } catch (const std::exception &) {
            error = ExportFailure(CurrentExceptionText());
        }
        if (!ok) {
            allDone = false;
            failure = error;
            break;
        }
        allDone = true;
        SetMeter(pbTotalExport, int(checked.size()), ++done);
    }
    if (EndExportCall())
        return; // closed meanwhile: the export stopped and nothing is shown
    UpdateButtons();
    // With three tables and a failure on the second, done is 1, the error is shown, FExportDone
    // stays false, and the first workbook stays on disk.
    if (!failure.isEmpty()) {
        ErrorBox(failure);
        return;
    }
    if (allDone && done == checked.size()) {
        Prompter().MessageDlg(ExportWizardText::TablesExported, TMsgDlgType::mtInformation, mbOKOnly);
        FExportDone = true;
    }
}

void TExportWizardDbTablesF::StopExport()
{
    // Without a module, Module() would throw, so there is nothing to stop.
    if (FModule || dmExport)
        Module().Stop();
}

void TExportWizardDbTablesF::SetBrowseEnabled(bool Enabled)
{
    btnTargetDirName->setEnabled(Enabled);
}

void TExportWizardDbTablesF::StartTableExport(qint32 Max)
{
    DisableButtons();
    // The per-table meter's range comes from the module's Max for the current table.
    SetMeter(pbATableExport, Max, 0);
    LetPendingMessagesRun();
}

void TExportWizardDbTablesF::TableExportProgress(qint32 Position)
{
    // Keeps the range set by StartTableExport and only moves the position.
    SetMeter(pbATableExport, pbATableExport->maximum(), Position);
    LetPendingMessagesRun();
}

void TExportWizardDbTablesF::EndTableExport()
{
    UpdateButtons();
    DisableButtons(); // the next table follows; the loop gives them back
    SetMeter(pbATableExport, 0, 0);
    lblTableName->clear();
    LetPendingMessagesRun();
}

void CreateExportForms(QWidget *Owner)
{
    // Each object is created only while its global is still null; the wizard stores itself in its
    // own constructor.
    if (!dmExport)
        new TdmExport(Owner);
    if (!ExportWizardF)
        new TExportWizardF(Owner);
    if (!ExportWizardDbTablesF)
        new TExportWizardDbTablesF(Owner);
}

} // namespace harkel
