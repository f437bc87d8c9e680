/*
 * Implements the document export wizard on the shared frame. It builds four pages, keeps the
 * filter controls through its TAutoForm binder, and runs an export once a target file is chosen on
 * the third page. It hooks the data source's start, progress and finish events to its own meter
 * methods through a QPointer, so a freed wizard is skipped. The export call is wrapped in
 * BeginExportCall and EndExportCall, which makes a close asked meanwhile happen only after the
 * call returns. The call's result picks the message shown and whether the third page may be left.
 */
#include "documents/ExportWizardU.h"

#include "OrvelAFStandard.h"
#include "OrvelAutoForms.h"
#include "core/OrvelAFTms.h"
#include "core/OrvelAFi18n.h"
#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "documents/DataSources.h"
#include "documents/ExportDM.h"
#include "variant/Error.h"
#include "widgets/PendingMessages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace harkel {

TExportWizardF *ExportWizardF = nullptr;

TExportWizardF::TExportWizardF(QWidget *Parent) : TExportWizardFrame(Parent)
{
    if (!ExportWizardF)
        ExportWizardF = this;
    setObjectName(QStringLiteral("ExportWizardF"));
    setWindowTitle(ExportWizardText::DocCaption);
    BuildPages();
    // Made before ResetFilter, which clears the bound controls through it.
    FBinder = new TAutoForm(this);
    ResetFilter();
}

TExportWizardF::~TExportWizardF()
{
    // The data source is not touched: it may be gone already, and its
    // handlers do nothing once the wizard is.
    if (ExportWizardF == this)
        ExportWizardF = nullptr;
}

void TExportWizardF::BuildPages()
{
    using namespace ExportWizardText;
    QVBoxLayout *welcome = AddPage("ts1Welcome", DocWelcomeTitle);
    auto *text = new QLabel(DocWelcome, pcWizard->widget(ts1Welcome));
    text->setWordWrap(true);
    welcome->addWidget(text);
    welcome->addStretch(1);

    QVBoxLayout *filterLayout = AddPage("ts2Filter", FilterTitle);
    QWidget *filter = pcWizard->widget(ts2Filter);
    lblSection = new QLabel(filter);
    lblSection->setObjectName(QStringLiteral("lblSection"));
    filterLayout->addWidget(lblSection);
    const auto picker = [filter](const char *Name) {
        auto *p = new TAFIntlDatePicker(filter);
        p->setObjectName(QString::fromLatin1(Name));
        // Each date picker starts unchecked, so no date is set on a fresh page.
        p->SetShowCheckBox(true);
        p->SetChecked(false);
        return p;
    };
    const auto number = [filter](const char *Name) {
        auto *e = new TAFAdvEdit(filter);
        e->setObjectName(QString::fromLatin1(Name));
        e->SetEditType(TAdvEditType::etNumeric);
        return e;
    };
    // The object names match the filter keys PassesFilter reads.
    SaveDateFrom = picker("SaveDateFrom");
    SaveDateTo = picker("SaveDateTo");
    SerialIDFrom = number("SerialIDFrom");
    SerialIDTo = number("SerialIDTo");
    DocDateFrom = picker("DocDateFrom");
    DocDateTo = picker("DocDateTo");
    DocNoFrom = number("DocNoFrom");
    DocNoTo = number("DocNoTo");
    ExportRevoked = new TAFCheckBox(ExportWizardText::ExportRevoked, filter);
    ExportRevoked->setObjectName(QStringLiteral("ExportRevoked"));
    auto *grid = new QGridLayout;
    const struct {
        const QString &caption;
        QWidget *from;
        QWidget *to;
    } rows[] = {{SaveDate, SaveDateFrom, SaveDateTo},
                {SerialID, SerialIDFrom, SerialIDTo},
                {DocDate, DocDateFrom, DocDateTo},
                {DocNo, DocNoFrom, DocNoTo}};
    int r = 0;
    for (const auto &row : rows) {
        grid->addWidget(new QLabel(row.caption, filter), r, 0);
        grid->addWidget(MakeCaption(From, row.from), r, 1);
        grid->addWidget(row.from, r, 2);
        grid->addWidget(MakeCaption(To, row.to), r, 3);
        grid->addWidget(row.to, r, 4);
        ++r;
    }
    grid->setColumnStretch(5, 1);
    filterLayout->addLayout(grid);
    filterLayout->addWidget(ExportRevoked);
    filterLayout->addStretch(1);

    QVBoxLayout *targetLayout = AddPage("ts3TargetFile", DocTargetTitle);
    QWidget *target = pcWizard->widget(ts3TargetFile);
    edtTargetFile = new QLineEdit(target);
    edtTargetFile->setObjectName(QStringLiteral("edtTargetFile"));
    edtTargetFile->setReadOnly(true); // the name comes from the save dialog only
    edtTargetFile->setLayoutDirection(Qt::LeftToRight);
    btnTargetFile = new QToolButton(target);
    btnTargetFile->setObjectName(QStringLiteral("btnTargetFile"));
    btnTargetFile->setText(Browse);
    connect(btnTargetFile, &QToolButton::clicked, this, [this] { RunGuarded([this] { edtTargetFileButtonClick(); }); });
    pbExport = MakeExportMeter(target, "pbExport");
    targetLayout->addWidget(MakeCaption(TargetFile, edtTargetFile));
    auto *file = new QHBoxLayout;
    file->addWidget(edtTargetFile, 1);
    file->addWidget(btnTargetFile);
    targetLayout->addLayout(file);
    targetLayout->addSpacing(12);
    targetLayout->addWidget(MakeCaption(Progress, pbExport));
    targetLayout->addWidget(pbExport);
    targetLayout->addStretch(1);

    QVBoxLayout *finish = AddPage("ts4Finish", FinishTitle);
    finish->addWidget(new QLabel(DocFinish, pcWizard->widget(ts4Finish)));
    finish->addStretch(1);
}

void TExportWizardF::SetDataSource(TDataSource *Value)
{
    // Setting the same source again changes nothing.
    if (FDataSource == Value)
        return;
    // The old source's handlers are cleared so it no longer reports to this wizard.
    if (FDataSource) {
        FDataSource->OnStartExport = {};
        FDataSource->OnProgressExport = {};
        FDataSource->OnFinishExport = {};
    }
    FDataSource = Value;
    if (FDataSource) {
        // The data source may outlive the wizard: a freed wizard is no longer called.
        const QPointer<TExportWizardF> self(this);
        FDataSource->OnStartExport = [self](QObject *, qint32 Max) {
            if (self)
                self->StartExport(Max);
        };
        FDataSource->OnProgressExport = [self](QObject *, qint32 Position) {
            if (self)
                self->ProgressExport(Position);
        };
        FDataSource->OnFinishExport = [self](QObject *) {
            if (self)
                self->EndExport();
        };
    }
}

void TExportWizardF::showEvent(QShowEvent *Event)
{
    // A window brought back by the window manager keeps its state.
    if (!Event->spontaneous() && !ExportRunning())
        ResetFilter();
    TExportWizardFrame::showEvent(Event);
}

void TExportWizardF::ResetFilter()
{
    using namespace ExportWizardText;
    // Reads FDocCategory, so the category must be set before showing for the label and the revoked
    // box to match.
    lblSection->setText(FDocCategory == TDocCategory::dcTemp ? TempSection : ArchiveSection);
    FBinder->ClearAFComponents();
    // Hidden in the temporary section, but checked there too: the filter
    // never leaves revoked documents out of it.
    ExportRevoked->setVisible(FDocCategory != TDocCategory::dcTemp);
    ExportRevoked->setChecked(true);
    edtTargetFile->clear();
    // Until an export succeeds again, CanLeavePage keeps the wizard on the target page.
    FExportDone = false;
    SetMeter(pbExport, 0, 0);
    ShowPage(ts1Welcome);
    UpdateButtons();
}

bool TExportWizardF::CanLeavePage(int Index)
{
    if (Index == ts3TargetFile && !FExportDone) {
        ErrorBox(ExportWizardText::NoFileExport);
        return false;
    }
    return true;
}

void TExportWizardF::edtTargetFileButtonClick()
{
    const QString file = Prompter().GetSaveFileName(ExportWizardText::DocCaption, edtTargetFile->text(),
                                                    ExportWizardText::Filter, QStringLiteral("xlsx"));
    // A cancelled save dialog leaves the name and starts nothing.
    if (file.isEmpty())
        return;
    edtTargetFile->setText(file);
    edtTargetFileDialogExit(file);
}

void TExportWizardF::edtTargetFileDialogExit(const QString &FileName)
{
    // Without a data source the Error propagates out to the RunGuarded wrapper around the click.
    if (!FDataSource)
        throw Error(ExportText::NoDataSource);
    TDocFields filter;
    FBinder->GetFilter(filter);
    // Always paired with EndExportCall below, on the normal path and on a throw.
    BeginExportCall();
    bool ok = false;
    try {
        ok = FDataSource->ExportDocs(FFormType, FDocCategory, FFieldsNameAndType, filter, FileName);
    } catch (...) {
        // If closing was asked during the call, the throw is dropped because the dialog is already
        // closing; otherwise it is rethrown.
        if (EndExportCall())
            return;
        throw;
    }
    if (EndExportCall())
        return; // closed meanwhile: the export stopped and nothing is shown
    // Read after the call. On failure it is the error shown; on success it is empty for the
    // information message, or it is a warning.
    const QString message = FDataSource->ErrorMessage();
    if (!ok) {
        ErrorBox(message);
        return;
    }
    FExportDone = true;
    if (message.isEmpty())
        Prompter().MessageDlg(ExportWizardText::DocsExported, TMsgDlgType::mtInformation, mbOKOnly);
    else
        Prompter().MessageDlg(message, TMsgDlgType::mtWarning, mbOKOnly);
}

void TExportWizardF::StopExport()
{
    // The stop goes to the program's dmExport, not to the data source.
    if (dmExport)
        dmExport->Stop();
}

void TExportWizardF::SetBrowseEnabled(bool Enabled)
{
    btnTargetFile->setEnabled(Enabled);
}

void TExportWizardF::StartExport(qint32 Max)
{
    // Cancel is disabled here, but Escape and closing the window still reach reject while the
    // export runs.
    DisableButtons();
    SetMeter(pbExport, Max, 0);
    // Pending events are processed so the window repaints and a close request can arrive
    // mid-export.
    LetPendingMessagesRun();
}

void TExportWizardF::ProgressExport(qint32 Position)
{
    // The maximum set at start is kept; only the position moves.
    SetMeter(pbExport, pbExport->maximum(), Position);
    LetPendingMessagesRun();
}

void TExportWizardF::EndExport()
{
    UpdateButtons();
    // The meter is filled to its maximum when the run ends, whether or not the run succeeded.
    SetMeter(pbExport, pbExport->maximum(), pbExport->maximum());
    LetPendingMessagesRun();
}

} // namespace harkel
