// The import wizard offscreen with the scripted prompter, driving the real
// importer of a client data source against a ztserver: a run through the
// five pages with their refusals, a failed importer call, and a close asked
// for while the save runs.

#include "ImportTestSupport.h"
#include "Screenshot.h"

#include "documents/ClientDataSources.h"
#include "documents/ImportDM.h"
#include "documents/ImportWizardU.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

using namespace harkel;
using namespace harkel::test;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The refusal shown both for Next on the source page with no workbook and for Next on the report
// page with no report file.
const QString kNoFileName = U("نام فایل مشخص نشده است.");

class ImportWizardTest : public ImportServerFixture {
protected:
    void SetUp() override
    {
        ImportServerFixture::SetUp();
        // The wizard gets the real importer of a client data source built on the fixture's server
        // connection.
        source = std::make_unique<TClientDataSource>(*dm);
        wizard = std::make_unique<TImportWizardF>();
        wizard->SetDataSource(source.get());
        wizard->SetFormType(kReceipt);
        wizard->SetDocCategory(TDocCategory::dcTemp);
        wizard->SetFieldsNameAndType(fields);
        wizard->SetFieldCaptions({{QStringLiteral("DocDate"), U("تاریخ سند")}});
        wizard->BindImporter(*source->FileImporter());
        wizard->show();
    }

    void TearDown() override
    {
        // The wizard goes before the source it holds a pointer to and whose importer it is bound
        // to.
        wizard.reset();
        source.reset();
        ImportServerFixture::TearDown();
    }

    // Chooses the file through the source page's dialog.
    void ChooseFile(const QString &path)
    {
        // Queues the path for the open-file dialog, then clicks the button that shows it.
        prompter.AnswerPath(FakePrompter::Kind::OpenFile, path);
        wizard->btnSourceFile->click();
    }

    // The enabled state of Previous, Next, Cancel and Sample.
    std::vector<bool> Buttons() const
    {
        // In the order Previous, Next, Cancel, Sample.
        return {wizard->btnPre->isEnabled(), wizard->btnNext->isEnabled(), wizard->btnCancel->isEnabled(),
                wizard->btnSampleFile->isEnabled()};
    }

    // The index of the wizard's current page, from 0 to 4.
    int Page() const { return wizard->pcWizard->currentIndex(); }

    std::unique_ptr<TClientDataSource> source;
    std::unique_ptr<TImportWizardF> wizard;
};

TEST_F(ImportWizardTest, ARunThroughTheFivePages)
{
    EXPECT_EQ(wizard->windowTitle(), U("دریافت اسناد"));
    EXPECT_EQ(wizard->size(), QSize(524, 475));
    EXPECT_TRUE(wizard->edtSourceFile->isReadOnly());
    EXPECT_TRUE(wizard->edtReportFile->isReadOnly());
    EXPECT_EQ(Page(), 0);
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, true, true, true}));

    // Next without a file.
    prompter.Answer(mrOk);
    wizard->btnNext->click();
    EXPECT_EQ(prompter.Calls().back().message, kNoFileName);
    EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtError);

    // Errors, then warnings only.
    ChooseFile(Workbook(QStringLiteral("missing.xlsx"), "ws.append(H[:4])\n"));
    EXPECT_TRUE(wizard->pnlCheckStruct->isVisible());
    EXPECT_EQ(wizard->lblFileErrorLevel->text(), U("خطا"));
    EXPECT_EQ(wizard->mmoFileErrors->toPlainText(), U("فیلد IsPaid در فایل ورودی وجود ندارد."));
    EXPECT_FALSE(wizard->imgErrorIcon->pixmap().isNull());
    prompter.Answer(mrOk);
    wizard->btnNext->click();
    EXPECT_EQ(prompter.Calls().back().message, U("فیلد IsPaid در فایل ورودی وجود ندارد."));
    EXPECT_EQ(Page(), 0);

    // The third row's date cannot be read, so it becomes the error row on the next page.
    const QByteArray rows = "ws.append(['a', 1, '1403/01/01', '1403/02/01', True])\n"
                            "ws.append(['b', 2, '1403/01/02', '1403/02/01', False])\n"
                            "ws.append(['c', 3, 'no date', '1403/02/01', False])\n";
    // Without the serial column the file is at warning level, which Next may pass.
    ChooseFile(Workbook(QStringLiteral("warned.xlsx"), "ws.append(H[:5])\n" + rows));
    EXPECT_EQ(wizard->lblFileErrorLevel->text(), U("هشدار"));
    EXPECT_TRUE(wizard->pnlCheckStruct->isVisible());
    SaveScreenshot(wizard.get(), QStringLiteral("import-wizard-1-source"));

    wizard->btnNext->click();
    EXPECT_EQ(Page(), 1);
    // Two new rows, one error row, none existing, three in all; the progress bar ends at 3.
    EXPECT_EQ(wizard->lblNewDocCount->text(), QStringLiteral("2"));
    EXPECT_EQ(wizard->lblErrorDocCount->text(), QStringLiteral("1"));
    EXPECT_EQ(wizard->lblExistedDocCount->text(), QStringLiteral("0"));
    EXPECT_EQ(wizard->lblTotalDocCount->text(), QStringLiteral("3"));
    EXPECT_EQ(wizard->pnlDocCategory->text(), U("اسناد پس از دریافت در قسمت \"تایید نشده\" ذخیره میشوند."));
    EXPECT_EQ(wizard->pbImportToMemory->value(), 3);
    EXPECT_EQ(Buttons(), (std::vector<bool>{true, true, true, true}));
    SaveScreenshot(wizard.get(), QStringLiteral("import-wizard-2-memory"));

    wizard->btnNext->click();
    EXPECT_EQ(Page(), 2);
    // The save stores the two good rows and not the error row.
    EXPECT_EQ(wizard->lblSavedDocCount->text(), QStringLiteral("2"));
    EXPECT_EQ(wizard->lblNotSavedCount->text(), QStringLiteral("1"));
    EXPECT_EQ(wizard->lblTotalSavableCount->text(), QStringLiteral("3"));
    // Previous is disabled on the save page.
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, true, true, true})); // saved rows cannot be read again
    EXPECT_EQ(Receipts(TDocCategory::dcTemp).size(), 2);
    SaveScreenshot(wizard.get(), QStringLiteral("import-wizard-3-save"));

    wizard->btnNext->click();
    EXPECT_EQ(Page(), 3);
    prompter.Answer(mrOk);
    // Next on the report page without a report file is refused with the same message as on the
    // source page.
    wizard->btnNext->click();
    EXPECT_EQ(prompter.Calls().back().message, kNoFileName);
    // mrNo answers the exit question, so Cancel leaves the wizard open.
    prompter.Answer(mrNo);
    wizard->btnCancel->click();
    EXPECT_EQ(prompter.Calls().back().message, U("آیا از \"دریافت اسناد\" خارج میشوید؟"));
    EXPECT_TRUE(wizard->isVisible());

    const QString report = files.filePath(QStringLiteral("report.xlsx"));
    prompter.AnswerPath(FakePrompter::Kind::SaveFile, report);
    // The save dialog is asked for an xlsx file, and the report is written as soon as it is
    // chosen.
    wizard->btnReportFile->click();
    EXPECT_EQ(prompter.Calls().back().suffix, QStringLiteral("xlsx"));
    const QList<QStringList> back = ReadBack(python, report, QStringLiteral("DocReceipt"));
    // The header and the three rows.
    ASSERT_EQ(back.size(), 4);
    // The row without a date names the field by its column and by the
    // caption the wizard was given.
    EXPECT_EQ(back[3].value(1), U("خطا در مقدار ورودی فیلد DocDate - تاریخ سند باید یک تاریخ شمسی معتبر باشد"));
    EXPECT_EQ(wizard->edtReportFile->text(), report);
    EXPECT_EQ(wizard->pbSaveReport->value(), 3);
    SaveScreenshot(wizard.get(), QStringLiteral("import-wizard-4-report"));

    // The sample, from any page.
    const QString sample = files.filePath(QStringLiteral("sample.xlsx"));
    // Chained: the save path for the sample dialog, then the reply for the box that follows it.
    prompter.AnswerPath(FakePrompter::Kind::SaveFile, sample).Answer(mrOk);
    wizard->btnSampleFile->click();
    EXPECT_EQ(prompter.Calls().back().message, U("عملیات با موفقیت به پایان رسید."));
    EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(ReadBack(python, sample, QStringLiteral("DocReceipt")).value(0).last(), QStringLiteral("_SerialID"));

    wizard->btnNext->click();
    EXPECT_EQ(Page(), 4);
    EXPECT_EQ(wizard->btnNext->text(), U("پایان >|"));
    SaveScreenshot(wizard.get(), QStringLiteral("import-wizard-5-finish"));
    wizard->btnNext->click();
    // Next on the last page closes the wizard with Accepted.
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    // Every queued reply has been used.
    EXPECT_TRUE(prompter.ScriptDone());
}

// An importer whose stage change fails after it has announced the stage, as
// an exception inside the importer does.
class FailingImporter : public TdmImport {
public:
    using TdmImport::TdmImport;
    bool GoNextStage() override
    {
        // Announces the stage with position 0 before throwing, so the wizard sees a stage begin
        // and then fail.
        if (OnStartNextImportStage())
            OnStartNextImportStage()(this, 0);
        throw EFileImporterError(QStringLiteral("خطای آزمایشی"));
    }
};

class FailingSource : public TClientDataSource {
public:
    // Points the source at its own failing importer; the destructor clears the pointer before the
    // member is destroyed.
    FailingSource(TdmMain &module) : TClientDataSource(module), importer(module) { FFileImporter = &importer; }
    ~FailingSource() override { FFileImporter = nullptr; }
    FailingImporter importer;
};

TEST_F(ImportWizardTest, AFailedImporterCallIsShownAndTheButtonsFollowTheStage)
{
    FailingSource failing(*dm);
    // Rebound while hidden, then shown again with the failing source.
    wizard->hide();
    wizard->SetDataSource(&failing);
    wizard->BindImporter(failing.importer);
    wizard->show();
    prompter.Answer(mrOk);
    wizard->btnNext->click();
    EXPECT_EQ(prompter.Calls().back().message, QStringLiteral("خطای آزمایشی"));
    // After the error box the wizard stays on page 0 with the buttons of that page.
    EXPECT_EQ(Page(), 0);
    EXPECT_EQ(Buttons(), (std::vector<bool>{false, true, true, true}));
    wizard->hide();
    // The fixture's source is restored before `failing` is destroyed at the end of the test.
    wizard->SetDataSource(source.get());
}

TEST_F(ImportWizardTest, ClosingDuringTheSaveStopsAfterTheRowInHandAndClosesAfterwards)
{
    QByteArray body = "ws.append(H)\n";
    for (int i = 1; i <= 4; ++i)
        body += QStringLiteral("ws.append(['r%1', %1, '1403/01/0%1', '1403/02/01', True, None])\n").arg(i).toUtf8();
    ChooseFile(Workbook(QStringLiteral("four.xlsx"), body));
    wizard->btnNext->click();
    ASSERT_EQ(Page(), 1);

    // The close arrives while the save stage lets pending messages run.
    QTimer::singleShot(0, wizard.get(), [this] { wizard->close(); });
    // mrYes answers the exit question that the close raises.
    prompter.Answer(mrYes);
    wizard->btnNext->click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
    IFileImporter &importer = *source->FileImporter();
    // The importer stays at the save stage, with all four rows counted and only the first one
    // stored.
    EXPECT_EQ(importer.ImportStage(), TImportStage::isImSave);
    const TSaveResultCount counts = importer.SaveResultCount();
    EXPECT_EQ(counts.SavedDocs + counts.NotSavedDocs, 4);
    EXPECT_EQ(counts.SavedDocs, 1);
    EXPECT_EQ(Receipts(TDocCategory::dcTemp).size(), 1);
    EXPECT_EQ(importer.Mess(), U("عملیات به درخواست کاربر لغو شد."));
    EXPECT_TRUE(prompter.ScriptDone());
    // Only the exit question was asked: no error box for the stop.
    QStringList boxes;
    // Gathers the texts of message boxes only, leaving out the file dialogs.
    for (const FakePrompter::Call &call : prompter.Calls())
        if (call.kind == FakePrompter::Kind::Message)
            boxes.append(call.message);
    EXPECT_EQ(boxes, QStringList{U("آیا از \"دریافت اسناد\" خارج میشوید؟")});
}

} // namespace
