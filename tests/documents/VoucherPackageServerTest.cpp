// The real "DocVoucher" package against a real ztserver with the demo data,
// handed over as the main window hands over a document plug-in: its form
// with the coded fields made from the server's definitions and filled
// through the coding-list provider of the accountant, a voucher of the demo
// bound to it and saved back from it, its filter copy, its print and a
// picture of it.

#include "AdminServerFixture.h"
#include "Screenshot.h"
#include "SideDb.h"

#include "MainU.h"
#include "OrvelAFStandardLookup.h"
#include "OrvelPlugCore.h"
#include "TempDir.h"
#include "core/OrvelAFTms.h"
#include "documents/ClientDataSources.h"
#include "documents/DocFrameU.h"
#include "documents/DocManagers.h"
#include "documents/DocViewFrameU.h"
#include "documents/DocViewRules.h"
#include "documents/OrganizationLogo.h"
#include "report/PreparedReport.h"
#include "reports/IntfZTDocPlugIn.h"
#include "reports/OrvelPlug.h"
#include "ribbon/Ribbon.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QPdfDocument>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::test::Str;

namespace {

// The document code given both to the plug-in and to the accountant's server reads.
const QString kVoucher = QStringLiteral("Voucher");
// The five lookup lists the package's form must build from the server's definitions. One test also
// expects the form to have exactly this many TAFLUComboBox children.
const QStringList kCodedFields{QStringLiteral("AccountNo"), QStringLiteral("SubjectNo"), QStringLiteral("UnitNo"),
                               QStringLiteral("MoneyKindNo"), QStringLiteral("CreditAccountNo")};

// The codes a lookup list offers.
QStringList Codes(TAFLUComboBox *list)
{
    // Collects the code of each WholeItems entry in list order. Comparing two of these lists with
    // == therefore also checks their order.
    QStringList out;
    for (const TListItem &item : list->WholeItems())
        out << item.Info->Code;
    return out;
}

class VoucherPackageServerTest : public test::AdminServerFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the server exists before the accountant signs in.
        AdminServerFixture::SetUp();
        accountant = SignIn(QStringLiteral("حسابدار"));
    }

    // Loads the package and makes its plug-in, as the host does before it
    // runs the plug-in.
    void LoadPackage()
    {
        QString error;
        // An ASSERT inside this void helper only leaves the helper. Callers must therefore check
        // cls or docPlugIn themselves, as HandOver does.
        ASSERT_TRUE(PluginManager->LoadAPlugIn(Package(), error)) << Str(error);
        cls = PluginManager->PlugInClass();
        ASSERT_NE(cls, nullptr);
        // The fixture owns the created plug-in and deletes it in TearDown.
        plugIn = cls->Create();
        // The cast gives null if the plug-in does not implement IDocPlugIn, and the assertion then
        // stops the helper.
        docPlugIn = qobject_cast<IDocPlugIn *>(plugIn);
        ASSERT_NE(docPlugIn, nullptr);
    }

    static QString Package()
    {
        return QDir(QStringLiteral(HARKEL_REPS_DIR)).filePath(QStringLiteral("DocVoucher.ZTRep"));
    }

    void TearDown() override
    {
        // The plug-in object is deleted while its package is still loaded. After that the package
        // is unloaded, and the accountant is reset before the base tear-down runs.
        delete plugIn;
        plugIn = nullptr;
        PluginManager->UnLoad();
        accountant.reset();
        AdminServerFixture::TearDown();
    }

    // The hand-over of the main window, before and after the Exec; the
    // form it takes back.
    TfrmDoc *HandOver()
    {
        LoadPackage();
        // If loading failed, docPlugIn is still null, so null is returned and the test's own
        // ASSERT_NE reports it.
        if (!docPlugIn)
            return nullptr;
        TdmMain *dm = accountant.get();
        // Both lambdas capture the raw TdmMain pointer, which stays valid until TearDown resets
        // accountant.
        const TOnGetListsDefEvent listsDef = [dm](QObject *Sender, const QString &DocCode, TCodeFieldsDefAry &Defs) {
            dm->OnGetListsDef4Doc(Sender, DocCode, Defs);
        };
        const TOnGetCodingEvent coding =
            [dm](QObject *Sender, qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage, bool Authorized,
                 const QString &Mask, const QString &TitleMask, qint32 RelKeyCodeTypeID, const QString &RelKeyNum,
                 const QString &RelationID, const QString &OnlyLevels, bool OnlyActive) {
                dm->OnGetCoding4Doc(Sender, CodeTypeID, CodingList, ErrorMessage, Authorized, Mask, TitleMask,
                                    RelKeyCodeTypeID, RelKeyNum, RelationID, OnlyLevels, OnlyActive);
            };
        // The lists provider is set before Exec and again after it, the same way the main window
        // does it.
        EXPECT_TRUE(docPlugIn->SetListsDefProvider(listsDef).Succeeded());
        TVariantDictionary params;
        cls->Exec(plugIn, params);
        docPlugIn->SetDocCode(kVoucher);
        // The host gives no data set of its own here.
        docPlugIn->SetDocDataSet(nullptr);
        EXPECT_TRUE(docPlugIn->SetCodingProvider(coding).Succeeded());
        EXPECT_TRUE(docPlugIn->SetListsDefProvider(listsDef).Succeeded());
        TfrmDoc *form = nullptr;
        // GetDocForm builds the form and its coded lists through both providers; form stays null
        // when it fails.
        const TPlugInStatus got = docPlugIn->GetDocForm(form);
        EXPECT_TRUE(got.Succeeded()) << Str(got.Message());
        TOrganizationLogo *logo = nullptr;
        EXPECT_TRUE(docPlugIn->GetLogoPicture(logo).Succeeded());
        // A plain 64 by 64 picture is put in the logo so that the print test finds a non-empty
        // image in its Logo object.
        if (logo) {
            QImage picture(64, 64, QImage::Format_ARGB32);
            picture.fill(QColor(0x1F, 0x4E, 0x8C));
            logo->Assign(picture);
        }
        // This title reappears in the filter copy and in the printed memOrganizationTitle.
        docPlugIn->SetOrganizationTitle(QStringLiteral("شرکت نمونه"));
        return form;
    }

    TAFLUComboBox *List(TfrmDoc *form, const QString &name)
    {
        // Gives null both when no component has that name and when the component is not a
        // TAFLUComboBox.
        return qobject_cast<TAFLUComboBox *>(form->FindComponent(name));
    }

    // A stored voucher of the accountant's view.
    TDocData Voucher(qint64 id, TDocCategory category)
    {
        TDocData doc;
        qint64 lock = -1;
        QString message;
        // The read uses naGoto without a lock. The document is returned even when the id does not
        // match, and then only this EXPECT fails.
        EXPECT_EQ(accountant->GetDoc(id, kVoucher, category, TNavAction::naGoto, doc, lock, message, false), id)
            << Str(message);
        return doc;
    }

    std::unique_ptr<TdmMain> accountant;
    TCustomPlugInClass cls = nullptr;
    TCustomPlugIn *plugIn = nullptr;
    IDocPlugIn *docPlugIn = nullptr;
};

TEST_F(VoucherPackageServerTest, ThePackageDescribesItself)
{
    LoadPackage();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->PlugInName(), u"DocVoucher");
    EXPECT_EQ(cls->Caption(), u"سند حسابداری");
    EXPECT_EQ(cls->GUIPath(), u"گزارش ها\\اسناد");
    QImage large;
    cls->GetLargeImage(large);
    // The large icon must be 32 by 32.
    EXPECT_EQ(large.size(), QSize(32, 32));
}

TEST_F(VoucherPackageServerTest, TheFormShowsADemoVoucherWithItsCodedFields)
{
    TfrmDoc *form = HandOver();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->DocType(), kVoucher);
    for (const QString &name : kCodedFields)
        ASSERT_NE(List(form, name), nullptr) << Str(name);

    // The accounts are the accountant's: third-level, active, authorized.
    const QStringList accounts = Codes(List(form, QStringLiteral("AccountNo")));
    // These codes pass the accountant's filter. The ones in the next loop must be filtered out.
    for (const char *code : {"1101", "1102", "4101", "5101"})
        EXPECT_TRUE(accounts.contains(QLatin1String(code))) << code << " in " << Str(accounts.join(u' '));
    for (const char *code : {"1100", "1103", "2101", "5102", "5201"})
        EXPECT_FALSE(accounts.contains(QLatin1String(code))) << code << " in " << Str(accounts.join(u' '));
    // The credit list must offer the same accounts in the same order.
    EXPECT_EQ(Codes(List(form, QStringLiteral("CreditAccountNo"))), accounts);
    EXPECT_TRUE(Codes(List(form, QStringLiteral("UnitNo"))).contains(QStringLiteral("10201")));

    // The last permanent voucher of the demo, as the server gives it.
    QString message;
    const qint64 id = accountant->GetEdgyDocID(kVoucher, TDocCategory::dcArchive, TNavAction::naLast, message);
    ASSERT_GT(id, 0) << Str(message);
    TDocData doc = Voucher(id, TDocCategory::dcArchive);
    // Loading the demo voucher selects its accounts. The subject list stays unselected because the
    // cash account has no subjects.
    form->Load(doc.DocFields());
    EXPECT_EQ(List(form, QStringLiteral("AccountNo"))->currentText(), u"1101 - صندوق");
    EXPECT_EQ(List(form, QStringLiteral("CreditAccountNo"))->currentText(), u"4101 - فروش کالا");
    EXPECT_EQ(List(form, QStringLiteral("SubjectNo"))->currentIndex(), -1);
    TDocFields saved;
    // Saving straight after the load must give back the loaded values for each listed field.
    form->Save(saved);
    for (const char *name : {"DocNo", "DocDate", "Description", "AccountNo", "CreditAccountNo", "Debit", "Credit"})
        EXPECT_EQ(saved.Items(QLatin1String(name)).toString(), doc.DocFields().Items(QLatin1String(name)).toString())
            << name;

    // An expense account offers the subjects of the projects; the voucher
    // saved from the form carries them into its journal.
    List(form, QStringLiteral("AccountNo"))->SetAFValue(Variant(QStringLiteral("5101")));
    TAFLUComboBox *subjects = List(form, QStringLiteral("SubjectNo"));
    EXPECT_TRUE(Codes(subjects).contains(QStringLiteral("100101"))) << Str(Codes(subjects).join(u' '));
    EXPECT_FALSE(Codes(subjects).contains(QStringLiteral("200101")));
    subjects->SetAFValue(Variant(QStringLiteral("100101")));
    List(form, QStringLiteral("UnitNo"))->SetAFValue(Variant(QStringLiteral("10201")));
    form->Save(saved);
    // Serial 0 asks the server for a new temporary voucher; a positive id means it was stored.
    const qint64 stored = accountant->TempSaveDoc(0, kVoucher, saved, message);
    ASSERT_GT(stored, 0) << Str(message);
    TDocData back = Voucher(stored, TDocCategory::dcTemp);
    // The stored voucher has one journal row per side: the debit row keeps the chosen subject and
    // unit, and the credit row has the credit account.
    ASSERT_EQ(back.Journal().Count(), 2);
    EXPECT_EQ(back.Journal().Row(0).AccountNo, u"5101");
    EXPECT_EQ(back.Journal().Row(0).SubjectNo, u"100101");
    EXPECT_EQ(back.Journal().Row(0).UnitNo, u"10201");
    EXPECT_EQ(back.Journal().Row(1).AccountNo, u"4101");
    // Reading the voucher back selects the subject again, shown with its title.
    form->Load(back.DocFields());
    EXPECT_EQ(subjects->currentText(), u"100101 - طراحی");
    EXPECT_FALSE(test::SaveScreenshot(form, QStringLiteral("voucher-form")).isEmpty());

    // Another voucher's account leaves no choice of this one behind: the
    // subjects follow the cash account, which has none.
    form->Load(doc.DocFields());
    // Loading the cash-account voucher again clears the choice and empties the subject list.
    EXPECT_EQ(subjects->currentIndex(), -1);
    EXPECT_TRUE(Codes(subjects).isEmpty());

    // The filter copy has the same lists with their items, and nothing chosen.
    QWidget container;
    // The filter copy is parented to the local container and is destroyed with it at the end of
    // the test.
    TfrmDoc *filter = form->Clone4Filter(&container);
    for (const QString &name : kCodedFields) {
        EXPECT_EQ(Codes(List(filter, name)), Codes(List(form, name))) << Str(name);
        EXPECT_EQ(List(filter, name)->currentIndex(), -1) << Str(name);
    }
    EXPECT_EQ(filter->OrganizationTitle(), u"شرکت نمونه");
}

TEST_F(VoucherPackageServerTest, AVoucherWithoutADateOrAmountsIsShown)
{
    TfrmDoc *form = HandOver();
    ASSERT_NE(form, nullptr);
    QString message;
    const qint64 first = accountant->GetEdgyDocID(kVoucher, TDocCategory::dcArchive, TNavAction::naFirst, message);
    // The form first holds an ordinary voucher, so the null fields below replace values that are
    // already shown.
    TDocData firstDoc = Voucher(first, TDocCategory::dcArchive);
    form->Load(firstDoc.DocFields());

    // A voucher whose date and amounts were stored as null, as another
    // client or an import may leave them.
    const qint64 id = accountant->GetEdgyDocID(kVoucher, TDocCategory::dcTemp, TNavAction::naFirst, message);
    ASSERT_GT(id, 0) << Str(message);
    // The server database is edited directly. In this document's fields JSON array, the DocDate,
    // Debit and Credit entries are replaced with entries of FieldType '1' and an empty FieldValue,
    // and all other entries are copied unchanged.
    test::SideDb(dbPath()).exec(
        QStringLiteral("UPDATE documents SET fields = (SELECT json_group_array(CASE WHEN "
                       "json_extract(f.value, '$.FieldName') IN ('DocDate', 'Debit', 'Credit') THEN "
                       "json_object('FieldName', json_extract(f.value, '$.FieldName'), 'FieldType', '1', "
                       "'FieldValue', '') ELSE json(f.value) END) FROM json_each(documents.fields) f) "
                       "WHERE serial_id = ?"),
        {id});
    TDocData doc = Voucher(id, TDocCategory::dcTemp);
    // This checks that the server really hands back a null date, so that the load below meets
    // null.
    ASSERT_TRUE(doc.DocFields().Items(QStringLiteral("DocDate")).isNull());
    ASSERT_NO_THROW(form->Load(doc.DocFields()));
    TDocFields shown;
    form->Save(shown);
    EXPECT_EQ(shown.Items(QStringLiteral("Description")).toString(), doc.Description());
    // A null amount shows as 0 in the edit.
    EXPECT_EQ(shown.Items(QStringLiteral("Debit")).toInt64(), 0);
    EXPECT_EQ(shown.Items(QStringLiteral("AccountNo")).toString(), u"1101");
}

// A provider that fails, or one the host did not hand over, fails the
// form's hand-over with the reason; a later hand-over that works gives the
// form with its lists.
TEST_F(VoucherPackageServerTest, AFailedProviderFailsTheHandOverWithItsReason)
{
    LoadPackage();
    ASSERT_NE(docPlugIn, nullptr);
    TdmMain *dm = accountant.get();
    const TOnGetListsDefEvent listsDef = [dm](QObject *Sender, const QString &DocCode, TCodeFieldsDefAry &Defs) {
        dm->OnGetListsDef4Doc(Sender, DocCode, Defs);
    };
    // calls counts the provider's uses, and fail switches it between failing and forwarding to the
    // accountant.
    int calls = 0;
    bool fail = true;
    const TOnGetCodingEvent coding = [&](QObject *Sender, qint32 CodeTypeID, TCodingList &CodingList,
                                         QString &ErrorMessage, bool Authorized, const QString &Mask,
                                         const QString &TitleMask, qint32 RelKeyCodeTypeID, const QString &RelKeyNum,
                                         const QString &RelationID, const QString &OnlyLevels, bool OnlyActive) {
        ++calls;
        if (fail) {
            // The provider sets only the error text and fills no list.
            ErrorMessage = QStringLiteral("ارتباط با سرور برقرار نشد!");
            return;
        }
        dm->OnGetCoding4Doc(Sender, CodeTypeID, CodingList, ErrorMessage, Authorized, Mask, TitleMask, RelKeyCodeTypeID,
                            RelKeyNum, RelationID, OnlyLevels, OnlyActive);
    };
    docPlugIn->SetDocCode(kVoucher);
    // A non-null marker value, so the test can see that a failed GetDocForm sets form back to
    // null.
    TfrmDoc *form = reinterpret_cast<TfrmDoc *>(1);

    // Without the providers.
    TPlugInStatus status = docPlugIn->GetDocForm(form);
    EXPECT_FALSE(status.Succeeded());
    EXPECT_FALSE(status.Message().isEmpty());
    EXPECT_EQ(form, nullptr);

    // The coding list fails: its list and the provider's text are named.
    ASSERT_TRUE(docPlugIn->SetListsDefProvider(listsDef).Succeeded());
    ASSERT_TRUE(docPlugIn->SetCodingProvider(coding).Succeeded());
    status = docPlugIn->GetDocForm(form);
    EXPECT_FALSE(status.Succeeded());
    // The status text joins the title of the list that failed with the provider's own text.
    EXPECT_EQ(status.Message(), QStringLiteral("فهرست «حساب» خوانده نشد: ارتباط با سرور برقرار نشد!"));
    EXPECT_EQ(form, nullptr);
    // One call shows that the first failing list stops the build before any other list is asked
    // for.
    EXPECT_EQ(calls, 1);

    fail = false;
    // The providers set earlier are still in place; only fail has changed.
    status = docPlugIn->GetDocForm(form);
    ASSERT_TRUE(status.Succeeded()) << Str(status.Message());
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(Codes(List(form, QStringLiteral("AccountNo"))).isEmpty());
    // Exactly one lookup list per coded field.
    EXPECT_EQ(form->findChildren<TAFLUComboBox *>().size(), kCodedFields.size());
}

TEST_F(VoucherPackageServerTest, ThePrintHasTheVoucherLayout)
{
    TfrmDoc *form = HandOver();
    ASSERT_NE(form, nullptr);
    Report &report = *form->frxReport1;
    EXPECT_NE(report.dataset(QStringLiteral("Doc")), nullptr);
    EXPECT_NE(report.dataset(QStringLiteral("ListsFields")), nullptr);
    // The Logo object must carry the picture that HandOver put into the logo.
    ASSERT_NE(report.findObjectAs<PictureObject>(QStringLiteral("Logo")), nullptr);
    EXPECT_FALSE(report.findObjectAs<PictureObject>(QStringLiteral("Logo"))->image.isNull());
    EXPECT_NE(report.findObject(QStringLiteral("PicStamp")), nullptr);
    EXPECT_NE(report.findPage(QStringLiteral("Page2")), nullptr);
    for (const QString &name : kCodedFields)
        EXPECT_NE(report.findObjectAs<TextObject>(QStringLiteral("mem") + name), nullptr) << Str(name);
    EXPECT_TRUE(form->fudDoc->Fields.contains(QStringLiteral("CreditAccountNo")));

    // A demo voucher printed with its values: the text of each printed item.
    QString message;
    const qint64 id = accountant->GetEdgyDocID(kVoucher, TDocCategory::dcArchive, TNavAction::naLast, message);
    TDocData doc = Voucher(id, TDocCategory::dcArchive);
    form->Load(doc.DocFields());
    PreparedReport built;
    // The prepared report is copied when the document ends, so its items can be read after Print
    // returns.
    QObject::connect(&report, &Report::endDoc, [&] { built = report.prepared(); });
    test::TempDir dir;
    const QString pdf = dir.filePath(QStringLiteral("voucher.pdf"));
    // The prompter answers the print dialog with a yes and the PDF path, so Print writes the file
    // without asking anyone.
    prompter.AnswerPrint(true, pdf);
    form->Print(TFieldPrintKind::tfpkNormal, true, false);
    QMap<QString, QString> printed;
    // QMap::insert replaces an existing name, so an item name that repeats keeps its last text.
    for (const PreparedPage &page : built.pages)
        for (const PreparedItem &item : page.items)
            printed.insert(item.name, item.text);
    EXPECT_EQ(printed.value(QStringLiteral("memOrganizationTitle")), u"شرکت نمونه");
    EXPECT_EQ(printed.value(QStringLiteral("memDocNo")), doc.DocNo());
    EXPECT_EQ(printed.value(QStringLiteral("memDocDate")), u"1403/04/28");
    EXPECT_EQ(printed.value(QStringLiteral("memAccountNo")), u"1101");
    EXPECT_EQ(printed.value(QStringLiteral("memCreditAccountNo")), u"4101");
    // The amount prints with thousands separators.
    EXPECT_EQ(printed.value(QStringLiteral("memDebit")), u"29,850,000");
    EXPECT_TRUE(printed.contains(QStringLiteral("Logo")));
    EXPECT_FALSE(printed.contains(QStringLiteral("picStamp")));
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    EXPECT_FALSE(
        test::SaveScreenshot(QPixmap::fromImage(document.render(0, QSize(794, 1123))), QStringLiteral("voucher-print"))
            .isEmpty());

    QBuffer pages;
    ASSERT_TRUE(pages.open(QIODevice::ReadWrite));
    // Only a non-empty output is checked.
    form->MakeDocumentation(&pages);
    EXPECT_GT(pages.size(), 0);
}

// A new voucher on the document page, its amounts typed and pasted as a
// user does: a fraction is refused at once with an error box naming the
// field, and the edit keeps the whole amount it shows; zeros after the point
// are taken. The temporary save stores what the edits show.
TEST_F(VoucherPackageServerTest, TheAmountsTakeNoFractionAndStoreWhatTheyShow)
{
    TfrmDoc *form = HandOver();
    ASSERT_NE(form, nullptr);
    // A client data source that works through the accountant's session.
    TClientDataSource source(*accountant);
    TfrmDocView page;
    page.NewDocPause = 0;
    page.resize(1000, 640);
    page.SetDataSource(&source);
    // Every item is granted, so no action on the page is held back by permissions.
    for (const QString &item : DocViewItem::GrantedItems())
        page.SetItemPermission(item, true);
    page.SetfrmDoc(form);
    page.show();
    page.activateWindow();
    // The page must be the active window so that focus and key events reach the edits.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    // Serial 0 means the page opened a new, unsaved voucher.
    ASSERT_EQ(page.DocManager().GetCurrentDocSerialID(), 0); // a new voucher

    auto *debit = form->findChild<TAFAdvEdit *>(QStringLiteral("Debit"));
    auto *credit = form->findChild<TAFAdvEdit *>(QStringLiteral("Credit"));
    ASSERT_NE(debit, nullptr);
    ASSERT_NE(credit, nullptr);
    form->findChild<QLineEdit *>(QStringLiteral("DocNo"))->setText(QStringLiteral("901"));
    form->findChild<QLineEdit *>(QStringLiteral("Description"))->setText(QStringLiteral("سند با مبلغ اعشاری"));
    List(form, QStringLiteral("AccountNo"))->SetAFValue(Variant(QStringLiteral("1101")));
    List(form, QStringLiteral("CreditAccountNo"))->SetAFValue(Variant(QStringLiteral("4101")));
    const auto paste = [](QLineEdit *edit, const QString &text) {
        QGuiApplication::clipboard()->setText(text);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
    };

    // Two OK answers are queued, one for each error box this test expects.
    prompter.Answer(mrOk).Answer(mrOk);
    debit->setFocus();
    debit->selectAll();
    // Typing "12.5" is refused at the 5, so the edit shows "12.". When focus moves away, the
    // trailing point is dropped.
    QTest::keyClicks(debit, QStringLiteral("12.5"));
    QCoreApplication::processEvents();
    EXPECT_EQ(debit->text(), QStringLiteral("12."));
    credit->setFocus();
    EXPECT_EQ(debit->text(), QStringLiteral("12")); // left: the point goes
    const QString creditBefore = credit->text();
    // A pasted fraction is refused as a whole, and the credit edit keeps its earlier text.
    paste(credit, QStringLiteral("1,234.50"));
    EXPECT_EQ(credit->text(), creditBefore);
    // Each amount is wrapped in Unicode isolate marks, U+2066 and U+2069, so the left-to-right
    // number displays intact inside the right-to-left message.
    EXPECT_EQ(prompter.Messages(),
              QStringList({QStringLiteral("مبلغ «\u206612.5\u2069» اعشار دارد و در «بدهکار» پذیرفته نشد؛ مبلغ را "
                                          "بدون اعشار بنویسید."),
                           QStringLiteral("مبلغ «\u20661,234.50\u2069» اعشار دارد و در «بستانکار» پذیرفته نشد؛ "
                                          "مبلغ را بدون اعشار بنویسید.")}));
    // "12.0" has only zeros after the point, so it is taken and no error box appears. The count
    // below stays at 2.
    paste(credit, QStringLiteral("12.0")); // a whole amount
    EXPECT_EQ(credit->text(), QStringLiteral("12.0"));
    EXPECT_EQ(prompter.Calls().size(), 2u);

    page.aTempSave->trigger();
    // No new prompt may appear during the temporary save; otherwise their texts are printed.
    ASSERT_EQ(prompter.Calls().size(), 2u) << Str(prompter.Messages().join(u'\n'));
    // Selecting this category makes the temporary save the page's current document; it is read
    // below from dcTemp.
    ASSERT_TRUE(page.SelectCategory(1));
    const qint64 saved = page.DocManager().GetCurrentDocSerialID();
    ASSERT_GT(saved, 0);
    TDocData stored = Voucher(saved, TDocCategory::dcTemp);
    // Both amounts are stored as the integer 12, including the one typed as "12.0".
    EXPECT_EQ(stored.DocFields().Items(QStringLiteral("Debit")), Variant(qint64(12)));
    EXPECT_EQ(stored.DocFields().Items(QStringLiteral("Credit")), Variant(qint64(12)));
    // After the save, both edits show the whole amount without a point.
    EXPECT_EQ(debit->text(), QStringLiteral("12"));
    EXPECT_EQ(credit->text(), QStringLiteral("12"));
    // The form is detached from the page before the page goes out of scope.
    page.SetfrmDoc(nullptr);
}

// The main window finds the package where the demo puts it, beside the
// report, and shows its action in the documents group of the reports tab.
TEST_F(VoucherPackageServerTest, TheMainWindowPresentsItInTheDocumentsGroup)
{
    test::TempDir reps;
    // The temporary folder holds only a copy of the package, so LoadPlugins sees just that one.
    ASSERT_TRUE(QFile::copy(Package(), reps.filePath(QStringLiteral("DocVoucher.ZTRep"))));
    QString message;
    // The client settings are set up before the main window is made.
    ASSERT_TRUE(dm->InitClientSettings(message)) << Str(message);
    auto window = std::make_unique<TfrmMain>();
    window->PlugInFolder = reps.path();
    window->LoadPlugins();
    TPlugInAction *action = nullptr;
    // Searches every QAction of the window; if several match, the last TPlugInAction named
    // DocVoucher is kept.
    for (QAction *a : window->findChildren<QAction *>())
        if (auto *p = qobject_cast<TPlugInAction *>(a); p && p->PlugInName == u"DocVoucher")
            action = p;
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), u"سند حسابداری");
    QString group;
    // Tab 1 is taken as the reports tab. The loop also checks that it exists before reading its
    // groups.
    const TRibbonPage *reportsTab = window->Ribbon()->Tab(1);
    for (int g = 0; reportsTab && g < reportsTab->GroupCount(); ++g)
        for (int i = 0; i < reportsTab->Group(g)->ItemCount(); ++i)
            if (reportsTab->Group(g)->ItemAction(i) == action)
                group = reportsTab->Group(g)->Caption();
    EXPECT_EQ(group, u"اسناد");
    // The window is destroyed before the package is unloaded, so its plug-in action goes first.
    window.reset();
    PluginManager->UnLoad();
}

} // namespace
