// Both export wizards offscreen with a scripted prompter: the pages and
// buttons, the filter taken from the controls, the messages, closing during
// an export, and screenshots of every page.

#include "ExportFixture.h"

#include "OrvelAFStandard.h"
#include "Screenshot.h"
#include "admin/ExportDbTablesWizardU.h"
#include "core/OrvelAFTms.h"
#include "core/OrvelAFi18n.h"
#include "core/OrvelUtils.h"
#include "documents/ClientDataSources.h"
#include "documents/ExportWizardU.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace harkel;
using namespace harkel::test;
using Kind = FakePrompter::Kind;

namespace {

const QString kExitQuestion = QStringLiteral("آیا از \"استخراج اسناد\" خارج میشوید؟");

class ExportWizardTest : public ExportServerFixture {
protected:
    void SetUp() override
    {
        ExportServerFixture::SetUp();
        source = std::make_unique<TClientDataSource>(*dm);
    }
    void TearDown() override
    {
        source.reset();
        ExportServerFixture::TearDown();
    }

    // A document wizard as the page hands it over, shown.
    std::unique_ptr<TExportWizardF> DocWizard(TDocCategory category)
    {
        // The caller owns the wizard and may free it before or after the data source. Every
        // setting goes in before show(), and the tests treat each show() as the start of a fresh
        // walk.
        auto wizard = std::make_unique<TExportWizardF>();
        wizard->SetDataSource(source.get());
        wizard->SetFormType(kFormType);
        wizard->SetDocCategory(category);
        wizard->SetFieldsNameAndType(FieldLines());
        wizard->show();
        return wizard;
    }

    // The most recent prompt the wizard raised. At least one call must have been recorded, since
    // back() on an empty list is undefined.
    const FakePrompter::Call &LastCall() const { return prompter.Calls().back(); }

    // Owned by the fixture so a test can free it before or after a wizard that points at it.
    std::unique_ptr<TClientDataSource> source;
};

// The wizard's pages are numbered 0 to 3: welcome, filter, target file and finish.
TEST_F(ExportWizardTest, DocumentWizardWalksItsPages)
{
    SaveDocs();
    auto wizard = DocWizard(TDocCategory::dcTemp);
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("استخراج اسناد"));
    EXPECT_EQ(wizard->CurrentPage(), 0);
    // The welcome page has nothing before it.
    EXPECT_FALSE(wizard->btnPre->isEnabled());
    EXPECT_EQ(wizard->btnNext->text(), QStringLiteral("بعدی >"));
    SaveScreenshot(wizard.get(), QStringLiteral("export_wizard_1_welcome"));

    wizard->btnNext->click();
    EXPECT_EQ(wizard->CurrentPage(), 1);
    EXPECT_TRUE(wizard->btnPre->isEnabled());
    EXPECT_EQ(wizard->lblSection->text(), QStringLiteral("استخراج اسناد از قسمت \"تایید نشده\""));
    // Hidden in the temporary section, yet checked.
    EXPECT_FALSE(wizard->ExportRevoked->isVisible());
    EXPECT_TRUE(wizard->ExportRevoked->isChecked());
    SaveScreenshot(wizard.get(), QStringLiteral("export_wizard_2_filter_temporary"));

    // The file page cannot be left before an export.
    wizard->btnNext->click();
    // Answers are queued before the click that raises the prompt, because the click runs the
    // prompt within the same call.
    prompter.Answer(mrOk);
    // This click is refused: with no export done, the wizard shows an error and stays on page 2.
    wizard->btnNext->click();
    EXPECT_EQ(LastCall().message,
              QStringLiteral("عملیات استخراج انجام نشده است. برای انجام استخراج نام و مسیر فایل را مشخص کنید."));
    EXPECT_EQ(LastCall().type, TMsgDlgType::mtError);
    EXPECT_EQ(wizard->CurrentPage(), 2);
    // The name can only come from the save dialog, never from typing.
    EXPECT_TRUE(wizard->edtTargetFile->isReadOnly());

    // The chosen name gets ".xlsx" before anything is asked about it.
    prompter.AnswerPath(Kind::SaveFile, m_dir.filePath(QStringLiteral("اسناد.txt")));
    prompter.Answer(mrOk);
    wizard->btnTargetFile->click();
    // The save dialog is the second-to-last call because the success message is raised after it.
    const FakePrompter::Call &dialog = prompter.Calls().at(prompter.Calls().size() - 2);
    EXPECT_EQ(dialog.message, QStringLiteral("استخراج اسناد"));
    EXPECT_EQ(dialog.filter, QStringLiteral("Excel 2007 and later (*.xlsx)"));
    EXPECT_EQ(dialog.suffix, QStringLiteral("xlsx"));
    EXPECT_EQ(LastCall().message, QStringLiteral("اسناد مورد نظر با موفقیت استخراج شد."));
    EXPECT_EQ(LastCall().type, TMsgDlgType::mtInformation);
    // The answer ends in .txt and the field holds the same name ending in .xlsx, so the suffix is
    // replaced rather than appended.
    const QString file = m_dir.filePath(QStringLiteral("اسناد.xlsx"));
    EXPECT_EQ(wizard->edtTargetFile->text(), file);
    EXPECT_EQ(ReadWorkbook(file).rows.size(), 3);
    // A finished export leaves the progress bar full.
    EXPECT_EQ(wizard->pbExport->value(), wizard->pbExport->maximum());
    EXPECT_TRUE(wizard->btnNext->isEnabled());
    EXPECT_TRUE(wizard->btnTargetFile->isEnabled());
    SaveScreenshot(wizard.get(), QStringLiteral("export_wizard_3_file"));

    wizard->btnNext->click();
    EXPECT_EQ(wizard->CurrentPage(), 3);
    // On the last page the next button's text changes and the button finishes the wizard.
    EXPECT_EQ(wizard->btnNext->text(), QStringLiteral("پایان >|"));
    SaveScreenshot(wizard.get(), QStringLiteral("export_wizard_4_finish"));
    wizard->btnNext->click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), QDialog::Accepted);

    // Shown again it starts afresh.
    wizard->show();
    EXPECT_EQ(wizard->CurrentPage(), 0);
    EXPECT_TRUE(wizard->edtTargetFile->text().isEmpty());
    EXPECT_FALSE(wizard->ExportDone());

    // Letting go of the data source unhooks its events.
    wizard->SetDataSource(nullptr);
    // Both handlers test empty, so the wizard cleared what it had set on the source.
    EXPECT_FALSE(source->OnStartExport);
    EXPECT_FALSE(source->OnFinishExport);
}

TEST_F(ExportWizardTest, FilterControlsAreTheFilterKeys)
{
    SaveDocs();
    auto wizard = DocWizard(TDocCategory::dcArchive);
    wizard->btnNext->click();
    EXPECT_EQ(wizard->lblSection->text(), QStringLiteral("استخراج اسناد از قسمت \"بایگانی\""));
    // Unlike the temporary section, the archive shows the revoked-documents box.
    EXPECT_TRUE(wizard->ExportRevoked->isVisible());
    EXPECT_TRUE(wizard->ExportRevoked->isChecked());
    // The archive from the first archived document on, revoked ones left out.
    wizard->SerialIDFrom->setText(QString::number(docs[2].id));
    wizard->ExportRevoked->setChecked(false);
    wizard->DocDateTo->SetAFValue(Variant::fromDateTime(JalaliTextToDateTime(QStringLiteral("1402/03/10"))));
    SaveScreenshot(wizard.get(), QStringLiteral("export_wizard_2_filter_archive"));
    wizard->btnNext->click();
    prompter.AnswerPath(Kind::SaveFile, m_dir.filePath(QStringLiteral("archive")));
    prompter.Answer(mrOk);
    wizard->btnTargetFile->click();
    const ReadBack book = ReadWorkbook(m_dir.filePath(QStringLiteral("archive.xlsx")));
    // ASSERT so the at() calls below never run past the end. The checked rows hold docs[2] and
    // docs[4], and docs[3] appears in no checked row.
    ASSERT_EQ(book.rows.size(), 3);
    EXPECT_EQ(book.rows.at(1).at(0).toInteger(), docs[2].id);
    EXPECT_EQ(book.rows.at(2).at(0).toInteger(), docs[4].id);

    // Shown again, the filter is cleared and the box checked again.
    wizard->hide();
    wizard->show();
    EXPECT_TRUE(wizard->SerialIDFrom->AFIsEmpty());
    EXPECT_TRUE(wizard->DocDateTo->AFIsEmpty());
    EXPECT_TRUE(wizard->ExportRevoked->isChecked());
}

TEST_F(ExportWizardTest, WizardAndDataSourceGoInEitherOrder)
{
    SaveDocs();
    // The wizard first: the data source's export no longer reaches it.
    auto wizard = DocWizard(TDocCategory::dcTemp);
    // The wizard is freed first. The source's own export must still succeed, and its error message
    // is printed if it fails.
    wizard.reset();
    EXPECT_TRUE(source->ExportDocs(kFormType, TDocCategory::dcTemp, FieldLines(), TDocFields(),
                                   m_dir.filePath(QStringLiteral("a.xlsx"))))
        << Str(source->ErrorMessage());
    // The data source first, as the main window frees it before its children.
    wizard = DocWizard(TDocCategory::dcTemp);
    // The source is freed first. The test passes if the wizard's destructor then does not touch
    // the freed source.
    source.reset();
    wizard.reset();
}

TEST_F(ExportWizardTest, ClosingAsksFirstExceptOnTheLastPage)
{
    auto wizard = DocWizard(TDocCategory::dcTemp);
    // Answering No to the exit question keeps the wizard open.
    prompter.Answer(mrNo);
    wizard->btnCancel->click();
    EXPECT_EQ(LastCall().message, kExitQuestion);
    EXPECT_EQ(LastCall().type, TMsgDlgType::mtWarning);
    EXPECT_EQ(LastCall().buttons, mbYesNo);
    EXPECT_TRUE(wizard->isVisible());
    prompter.Answer(mrYes);
    wizard->close();
    EXPECT_FALSE(wizard->isVisible());
    // Two calls in all: each close attempt asked exactly once, and nothing else was prompted.
    EXPECT_EQ(prompter.Calls().size(), 2u);
}

TEST_F(ExportWizardTest, ClosingDuringAnExportStopsItAndLeavesTheFileAlone)
{
    // The fake TdmExport over a FakeGateway must take the place of dmExport, which the ASSERT
    // confirms, so the test can hook the loading of each document.
    module.reset();
    FakeGateway gateway;
    TdmExport fake(nullptr, &gateway);
    ASSERT_EQ(dmExport, &fake);
    // An earlier file with known content, to prove a cancelled export leaves it untouched.
    const QString file = m_dir.writeFile(QStringLiteral("out.xlsx"), "earlier workbook");
    // No is tried first. That round restores the earlier file at its end, so the Yes round starts
    // from the same state.
    for (const int answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer == mrYes ? "Yes" : "No");
        auto wizard = DocWizard(TDocCategory::dcTemp);
        wizard->btnNext->click();
        wizard->btnNext->click();
        // The user closes the window while the second document loads.
        bool buttonsOff = false;
        // Runs inside the export while each document is fetched, and acts only on the second one.
        gateway.onGetDoc = [&](qint64 id) {
            if (id != 2)
                return;
            buttonsOff = !wizard->btnNext->isEnabled() && !wizard->btnPre->isEnabled() &&
                         !wizard->btnCancel->isEnabled() && !wizard->btnTargetFile->isEnabled();
            wizard->close();
            // close() during the export asks the question but must not hide the window while the
            // export is still running.
            EXPECT_TRUE(wizard->isVisible()) << "closed under the running export";
        };
        // The answers are queued in order: the path, replacing the existing file, the exit
        // question, and for No an OK for the success message.
        prompter.AnswerPath(Kind::SaveFile, file);
        prompter.Answer(mrYes); // replace the earlier file
        prompter.Answer(answer);
        if (answer == mrNo)
            prompter.Answer(mrOk);
        wizard->btnTargetFile->click();
        EXPECT_TRUE(buttonsOff);
        // With No the success message comes after the exit question, so the question is second to
        // last; with Yes it is the last message.
        EXPECT_EQ(prompter.Messages().at(prompter.Messages().size() - (answer == mrNo ? 2 : 1)), kExitQuestion);
        if (answer == mrNo) {
            EXPECT_TRUE(wizard->isVisible());
            EXPECT_TRUE(wizard->ExportDone());
            // Declining to close lets the export finish, and the workbook then has five rows.
            EXPECT_EQ(ReadWorkbook(file).rows.size(), 5);
            ASSERT_TRUE(QFile::remove(file));
            ASSERT_FALSE(m_dir.writeFile(QStringLiteral("out.xlsx"), "earlier workbook").isEmpty());
        } else {
            EXPECT_FALSE(wizard->isVisible());
            EXPECT_EQ(wizard->result(), QDialog::Rejected);
            EXPECT_EQ(m_dir.readFile(QStringLiteral("out.xlsx")), QByteArray("earlier workbook"));
            // The pattern *.xlsx* with hidden files included also matches any leftover partial
            // file next to the target, and none may remain.
            EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("*.xlsx*")}, QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("out.xlsx")});
        }
        // The hook captures the loop's wizard by reference, so it is cleared before that wizard is
        // destroyed.
        gateway.onGetDoc = {};
    }
}

TEST_F(ExportWizardTest, TableWizardExportsTheCheckedTablesUntilOneFails)
{
    // The table wizard uses the fixture's module and dm directly instead of a data source.
    TExportWizardDbTablesF wizard(nullptr, module.get(), dm.get());
    wizard.show();
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("استخراج جداول بانک اطلاعاتی"));
    // The table list stays empty until the welcome page is left, when it is filled with ten
    // tables.
    EXPECT_EQ(wizard.chlbTables->count(), 0);
    SaveScreenshot(&wizard, QStringLiteral("export_tables_wizard_1_welcome"));

    wizard.btnNext->click();
    ASSERT_EQ(wizard.chlbTables->count(), 10);
    EXPECT_EQ(wizard.chlbTables->item(0)->text(), QStringLiteral("documents"));
    EXPECT_TRUE(wizard.btnNext->isEnabled());
    // The OK answers the error shown because no table is checked.
    prompter.Answer(mrOk);
    wizard.btnNext->click();
    EXPECT_EQ(LastCall().message, QStringLiteral("هیچ جدولی انتخاب نشده است. حداقل باید یک مورد انتخاب شده باشد."));
    EXPECT_EQ(wizard.CurrentPage(), 1);

    // Three tables, the second one refused by the server.
    wizard.chlbTables->item(0)->setCheckState(Qt::Checked);
    auto *refused = new QListWidgetItem(QStringLiteral("secret"));
    refused->setFlags(refused->flags() | Qt::ItemIsUserCheckable);
    refused->setCheckState(Qt::Checked);
    // Inserted at row 1 so it is exported second, between documents and log.
    wizard.chlbTables->insertItem(1, refused);
    QListWidgetItem *log = wizard.chlbTables->findItems(QStringLiteral("log"), Qt::MatchExactly).value(0);
    ASSERT_NE(log, nullptr);
    log->setCheckState(Qt::Checked);
    SaveScreenshot(&wizard, QStringLiteral("export_tables_wizard_2_tables"));
    wizard.btnNext->click();
    EXPECT_EQ(wizard.CurrentPage(), 2);
    prompter.Answer(mrOk);
    // The folder page cannot be left before an export, just as the file page cannot.
    wizard.btnNext->click();
    EXPECT_EQ(LastCall().message,
              QStringLiteral("عملیات استخراج انجام نشده است. برای انجام استخراج پوشه خروجی را مشخص کنید."));

    const QString folder = m_dir.filePath(QStringLiteral("tables"));
    ASSERT_TRUE(QDir().mkpath(folder));
    prompter.AnswerPath(Kind::Folder, folder);
    prompter.Answer(mrOk);
    wizard.btnTargetDirName->click();
    // The folder dialog is the second-to-last call because the error about the refused table
    // follows it.
    EXPECT_EQ(prompter.Calls().at(prompter.Calls().size() - 2).message, QStringLiteral("انتخاب پوشه خروجی"));
    EXPECT_EQ(LastCall().message, QStringLiteral("جدول «secret» برای استخراج مجاز نیست.\n\rاستخراج انجام نشد"));
    EXPECT_EQ(LastCall().type, TMsgDlgType::mtError);
    // The export stops at the refused table: documents is written and log is never tried.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("documents.xlsx")});
    EXPECT_FALSE(wizard.ExportDone());
    EXPECT_EQ(wizard.pbTotalExport->value(), 1);
    // One table done out of the three checked.
    EXPECT_EQ(wizard.pbTotalExport->maximum(), 3);
    EXPECT_TRUE(wizard.btnNext->isEnabled());
    // After the failure the folder page still cannot be left.
    prompter.Answer(mrOk);
    wizard.btnNext->click();
    EXPECT_EQ(wizard.CurrentPage(), 2);

    // Without it the export completes.
    refused->setCheckState(Qt::Unchecked);
    prompter.AnswerPath(Kind::Folder, folder);
    prompter.Answer(mrOk);
    wizard.btnTargetDirName->click();
    EXPECT_EQ(LastCall().message, QStringLiteral("جداول مورد نظر با موفقیت استخراج شد."));
    EXPECT_EQ(LastCall().type, TMsgDlgType::mtInformation);
    EXPECT_TRUE(wizard.ExportDone());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{QStringLiteral("documents.xlsx"), QStringLiteral("log.xlsx")}));
    // With two tables checked, both are done.
    EXPECT_EQ(wizard.pbTotalExport->value(), 2);
    // The current-table label is cleared once the export ends.
    EXPECT_TRUE(wizard.lblTableName->text().isEmpty());
    SaveScreenshot(&wizard, QStringLiteral("export_tables_wizard_3_folder"));
    wizard.btnNext->click();
    EXPECT_EQ(wizard.CurrentPage(), 3);
    SaveScreenshot(&wizard, QStringLiteral("export_tables_wizard_4_finish"));
    // No question on the last page.
    wizard.close();
    EXPECT_FALSE(wizard.isVisible());
}

} // namespace
