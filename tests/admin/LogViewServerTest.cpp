// The event-log page against a real ztserver with log rows of known days:
// the lists it fills, the parameters it sends, the rows and comments it
// shows, the print, and a refresh that fails.

#include "AdminServerFixture.h"
#include "OrvelAFStandardLookup.h"
#include "OrvelAFStandardSuggest.h"
#include "Screenshot.h"
#include "SideDb.h"
#include "TypeText.h"
#include "admin/LogViewFrameU.h"
#include "core/OrvelAFTms.h"
#include "core/OrvelAFi18n.h"
#include "core/OrvelUtils.h"
#include "dataset/DataSetColumnsModel.h"
#include "report/Report.h"
#include "reports/OrvelFunctions.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

// Persian texts in these tests are UTF-8 literals, so they are read as UTF-8 rather than Latin-1,
// or every non-ASCII character would come out as several wrong ones.
QString Q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Each test gets the fixture's server with the five log rows below written into its database, and
// a page already open; tests that need a fresh page call OpenPage again, which replaces the sheet
// and with it the previous page.
class LogViewServerTest : public test::AdminServerFixture {
protected:
    void SetUp() override
    {
        AdminServerFixture::SetUp();
        // Documents, a coding change and a login, each on its own day. The
        // comment is the form type and the message, a line each.
        test::SideDb side(dbPath());
        // The whole part of a day number is the date and the fraction its time: 45500.25 is shown
        // as 1403/05/06 at 06:00:00, .5 as 12:00:00 and .75 as 18:00:00. Only the first three rows
        // are document actions, so only they appear under the default filter.
        test::ReplaceLog(side, {
                                   {1, 45500.25, "مدیر", "10.0.0.1", "save", "Voucher", 12, 0, "", "سند جدید"},
                                   {2, 45501.5, "حسابدار", "10.0.0.2", "tempsave", "Voucher", 13, 0, "", ""},
                                   {3, 45502.75, "مدیر", "10.0.0.1", "delete", "Voucher", 14, 0, "", ""},
                                   {4, 45503.5, "مدیر", "10.0.0.3", "coding", "", 0, 1, "1101", "کد 1101 افزوده شد"},
                                   {5, 45504.5, "حسابدار", "10.0.0.2", "login", "", 0, 0, "", ""},
                               });
        // The main window registers them for the whole run.
        RegisterScriptFunctions();
        page = OpenPage();
    }

    // The sheet, and the page that is its child, is destroyed first, while the script functions
    // and the fixture's server are still there; only then are those taken down.
    void TearDown() override
    {
        sheet.reset();
        UnregisterScriptFunctions();
        AdminServerFixture::TearDown();
    }

    // A new page placed on a sheet as the main window places it.
    TfrmLogView *OpenPage()
    {
        // Assigning a new sheet deletes the old one, and Qt deletes the old page with it as its
        // child, so `page` must be reassigned from the return value straight away.
        sheet = std::make_unique<QWidget>();
        sheet->setLayoutDirection(Qt::RightToLeft);
        sheet->resize(1000, 640);
        sheet->show();
        auto *made = new TfrmLogView(sheet.get());
        made->ShowOn(sheet.get());
        // The suggestions are filtered under a wait cursor of their own.
        made->afscbUser->SuggestListBox()->WaitForFilterThread();
        return made;
    }

    // Clicks Refresh and requires that the click returns with the button enabled again and no
    // override cursor left, even when the refresh fails. An ASSERT failing here only leaves this
    // helper, so the calling test goes on and reports its own checks too.
    void Refresh()
    {
        page->btnRefresh->click();
        ASSERT_TRUE(page->btnRefresh->isEnabled());
        ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }

    // The value the page put into the log query's named parameter on the last refresh, which is
    // what the server was asked for.
    Variant Param(const char *name) { return dm->cdsLog.ParamByName(QString::fromLatin1(name)).Value(); }

    // The texts of the grid's cells of a column.
    QStringList Column(int column)
    {
        QStringList texts;
        QAbstractItemModel *model = page->dbgLog->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }

    std::unique_ptr<QWidget> sheet;
    TfrmLogView *page = nullptr;
};

// The code-type list and the user list both start with an empty item; the code types carry fixed
// codes 1 to 4, while the users are checked against whatever the server itself returns.
TEST_F(LogViewServerTest, ShowOnFillsTheCodeTypesAndTheUsersEachAfterAnEmptyItem)
{
    QStringList texts, codes;
    for (const TListItem &item : page->afcbCodeType->WholeItems()) {
        texts << item.Text;
        codes << item.Info->Code;
    }
    EXPECT_EQ(texts, (QStringList{QString(), Q("حساب"), Q("موضوع"), Q("واحد"), Q("منشاء")}));
    EXPECT_EQ(codes, (QStringList{QString(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                  QStringLiteral("4")}));
    // No code type is selected after opening, so the empty item is not current either.
    EXPECT_EQ(page->afcbCodeType->currentIndex(), -1);

    QStringList ids, names;
    QString message;
    // The expected users are fetched from the server directly, so the test fixes neither their
    // names nor their ids, only that the box lists them in the same order after the empty item.
    ASSERT_TRUE(other->GetUserList(ids, names, message));
    ASSERT_FALSE(ids.isEmpty());
    QStringList userTexts, userCodes;
    for (const TListItem &item : page->afscbUser->SuggestListBox()->WholeItems().Items()) {
        userTexts << item.Text;
        userCodes << item.Info->Code;
    }
    EXPECT_EQ(userTexts, QStringList{QString()} + names);
    EXPECT_EQ(userCodes, QStringList{QString()} + ids);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A failed user list leaves the empty item alone and says nothing.
    auto channel = connect();
    // Once the server fails GetUserList, a new page keeps only the empty user item and shows no
    // message. The code types are still all five, so they do not depend on that call.
    setFault(*channel, QStringLiteral("GetUserList=exception"));
    page = OpenPage();
    EXPECT_EQ(page->afscbUser->Count(), 1);
    EXPECT_EQ(page->afcbCodeType->count(), 5);
    EXPECT_TRUE(prompter.Calls().empty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(LogViewServerTest, ARefreshWithTheDefaultsListsTheDocumentRowsWithTheCurrentComment)
{
    // Print stays off until a refresh has filled the grid.
    EXPECT_FALSE(page->btnPrint->isEnabled());
    EXPECT_EQ(page->btnRefresh->toolTip(), Q("نمایش فهرست رویدادها"));
    EXPECT_EQ(page->btnPrint->toolTip(), Q("چاپ رویدادها"));
    QStringList titles;
    for (int column = 0; column < page->dbgLog->model()->columnCount(); ++column)
        titles << page->dbgLog->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{Q("موضوع"), Q("شناسه"), Q("تاریخ"), Q("ساعت"), Q("کاربر"), QStringLiteral("IP")}));

    // The defaults ask only for the document kinds (see the parameters test), so the coding row
    // and the login row are left out and three rows remain.
    Refresh();
    EXPECT_EQ(Column(0), (QStringList{Q("ذخیره دائم سند"), Q("ذخیره موقت سند"), Q("حذف سند")}));
    EXPECT_EQ(Column(1), (QStringList{QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("14")}));
    EXPECT_EQ(Column(2),
              (QStringList{DayToJalaliText(45500, true), DayToJalaliText(45501, true), DayToJalaliText(45502, true)}));
    EXPECT_EQ(Column(2).front(), QStringLiteral("1403/05/06"));
    EXPECT_EQ(Column(3),
              (QStringList{QStringLiteral("06:00:00"), QStringLiteral("12:00:00"), QStringLiteral("18:00:00")}));
    EXPECT_EQ(Column(4), (QStringList{Q("مدیر"), Q("حسابدار"), Q("مدیر")}));
    EXPECT_EQ(Column(5),
              (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.1")}));
    EXPECT_EQ(page->dbgLog->currentIndex().row(), 0);
    // The comment is "نوع سند: " followed by the row's form type, then the row's message on a
    // second line. The second row has an empty message, so it shows only the first line.
    EXPECT_EQ(page->dbmemComment->toPlainText(), Q("نوع سند: Voucher\nسند جدید"));
    EXPECT_TRUE(page->btnPrint->isEnabled());

    // The comment follows the current row, and the log's cursor with it.
    page->dbgLog->setCurrentIndex(page->dbgLog->model()->index(1, 2));
    // RecNo counts from 1, so grid row 1 is record 2; moving the grid moves the dataset's cursor.
    EXPECT_EQ(dm->cdsLog.RecNo(), 2);
    EXPECT_EQ(page->dbmemComment->toPlainText(), Q("نوع سند: Voucher"));
}

TEST_F(LogViewServerTest, TheParametersSentForTheFilter)
{
    QStringList ids, names;
    QString message;
    ASSERT_TRUE(other->GetUserList(ids, names, message));
    // The id as the server lists it, with braces; the page is expected to send it without them, so
    // the test first checks that the braces are really there.
    const QString accountant = ids.at(names.indexOf(Q("حسابدار")));
    const QString bare = QString(accountant).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    ASSERT_NE(bare, accountant) << "the server sends braced ids";

    using Params = std::vector<std::pair<const char *, Variant>>;
    struct Case {
        const char *what;
        std::function<void(TfrmLogView &)> arrange;
        Params sent;
    };
    // "none" is an empty string, not a null, and the parameters are compared against exactly that.
    const Variant no(false), yes(true), none = Variant(QString());
    // The first case lists every parameter at its default; each later case lists only the ones its
    // action changes and leaves the rest unchecked.
    const Case cases[] = {
        {"untouched",
         [](TfrmLogView &) {},
         {{"DocType", none},
          {"SerialID", none},
          {"CodeTypeID", none},
          {"Num", none},
          {"IP", Variant(QStringLiteral("0.0.0.0"))},
          {"UserID", none},
          {"FromDate", Variant::fromDateTime(0)},
          {"ToDate", Variant::fromDateTime(0)},
          {"UserLogin", no},
          {"TempSaveDoc", yes},
          {"SaveDoc", yes},
          {"DelDoc", yes},
          {"RevokeDoc", yes},
          {"Config", no},
          {"Coding", no},
          {"Error", no},
          {"DoFromDate", no},
          {"DoToDate", no}}},
        {"the documents unchecked, their kinds still ticked",
         [](TfrmLogView &p) { p.chbDocs->click(); },
         {{"TempSaveDoc", no}, {"SaveDoc", no}, {"DelDoc", no}, {"RevokeDoc", no}}},
        {"a braced user id goes bare",
         [&](TfrmLogView &p) { p.afscbUser->SetAFValue(Variant(accountant)); },
         {{"UserID", Variant(bare)}}},
        {"an emptied user field sends no user",
         [&](TfrmLogView &p) {
             // Selecting all and erasing empties the typed text, and that counts over the value
             // set just before, so no user is sent.
             p.afscbUser->SetAFValue(Variant(accountant));
             p.afscbUser->setFocus();
             QTest::keyClick(p.afscbUser, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(p.afscbUser, Qt::Key_Backspace);
         },
         {{"UserID", none}}},
        {"ticked pickers send their days",
         [](TfrmLogView &p) {
             // The time part is dropped when sent: 45501.5 goes out as day 45501, and setting a
             // value ticks the picker's box, which sends DoFromDate true.
             p.afdpFrom->SetAFValue(Variant::fromDateTime(45501.5));
             p.afdpTo->SetAFValue(Variant::fromDateTime(45503));
         },
         {{"FromDate", Variant::fromDateTime(45501)},
          {"ToDate", Variant::fromDateTime(45503)},
          {"DoFromDate", yes},
          {"DoToDate", yes}}},
        {"an unticked picker sends no day",
         [](TfrmLogView &p) {
             // Setting the value ticks the box and the click unticks it again, so both the day and
             // its flag go back to their defaults.
             p.afdpFrom->SetAFValue(Variant::fromDateTime(45501));
             p.afdpFrom->CheckBox()->click();
         },
         {{"FromDate", Variant::fromDateTime(0)}, {"DoFromDate", no}}},
        {"a document type and an empty serial id as typed",
         [](TfrmLogView &p) { test::TypeText(p.afedtDocType, QStringLiteral("Voucher")); },
         {{"DocType", Variant(QStringLiteral("Voucher"))}, {"SerialID", none}}},
        {"a document type and a serial id in Persian and Arabic-Indic digits",
         [](TfrmLogView &p) {
             // The page turns Persian digits (۲, ۱) and Arabic-Indic ones (٣) into Latin before
             // sending, so "۱٣" goes out as "13".
             test::TypeText(p.afedtDocType, Q("سند۲"));
             test::TypeText(p.afedtSerialID, Q("۱٣"));
         },
         {{"DocType", Variant(Q("سند2"))}, {"SerialID", Variant(QStringLiteral("13"))}}},
        {"a code type and a number, trimmed",
         [](TfrmLogView &p) {
             // The coding group is disabled until its box is ticked (see the groups test), so the
             // box is clicked before the group's fields are filled.
             p.chbCoding->click();
             p.afcbCodeType->SetAFValue(Variant(QStringLiteral("2")));
             test::TypeText(p.afedtNum, QStringLiteral(" 20 "));
         },
         {{"CodeTypeID", Variant(QStringLiteral("2"))}, {"Num", Variant(QStringLiteral("20"))}, {"Coding", yes}}},
        {"an address typed in Persian digits",
         [](TfrmLogView &p) {
             // The address edit is filled from its start, so the typed digits land in the first
             // part rather than wherever the cursor was left.
             p.edtIP->setFocus();
             p.edtIP->setCursorPosition(0);
             test::TypeText(p.edtIP, Q("۱۰.۰.۰.۲"));
             EXPECT_EQ(p.edtIP->text(), QStringLiteral("10.0.0.2")); // shown in Latin digits
         },
         {{"IP", Variant(QStringLiteral("10.0.0.2"))}}},
        {"failures, logins and settings",
         [](TfrmLogView &p) {
             p.chbError->click();
             p.chbLogin->click();
             p.chbConfig->click();
         },
         {{"Error", yes}, {"UserLogin", yes}, {"Config", yes}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh page for each case, so nothing one case ticks or types carries over into the
        // next.
        page = OpenPage();
        c.arrange(*page);
        Refresh();
        for (const auto &[name, value] : c.sent)
            EXPECT_EQ(Param(name), value) << name << ": " << Param(name).toString().toStdString();
        EXPECT_TRUE(prompter.Calls().empty());
    }
    // The last case never touched the address, whose edit shows only its dots; the text test below
    // shows "..." going out as 0.0.0.0.
    EXPECT_EQ(page->edtIP->text(), QStringLiteral("..."));
}

TEST_F(LogViewServerTest, FiltersFindTheirRows)
{
    struct Case {
        const char *what;
        std::function<void(TfrmLogView &)> arrange;
        QStringList targets; // the rows' TargetID
    };
    const Case cases[] = {
        {"a number typed in Persian digits",
         [](TfrmLogView &p) {
             // With the document kinds off and coding on, only the coding row can match, and its
             // number 1101 is typed in Persian digits.
             p.chbDocs->click();
             p.chbCoding->click();
             test::TypeText(p.afedtNum, Q("۱۱۰۱"));
         },
         {QStringLiteral("1101")}},
        {"a serial id typed in Persian digits",
         [](TfrmLogView &p) { test::TypeText(p.afedtSerialID, Q("۱۳")); },
         {QStringLiteral("13")}},
        {"a day range",
         [](TfrmLogView &p) {
             // The range 45501 to 45502 catches the rows at 45501.5 and 45502.75, so the To day
             // includes its whole day, not just its start.
             p.afdpFrom->SetAFValue(Variant::fromDateTime(45501));
             p.afdpTo->SetAFValue(Variant::fromDateTime(45502));
         },
         {QStringLiteral("13"), QStringLiteral("14")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        page = OpenPage();
        c.arrange(*page);
        Refresh();
        EXPECT_EQ(Column(1), c.targets);
    }
}

// A date cell is shown only if its trimmed text is a whole day that fits 32 bits; 99999999999 is
// above 2147483647, so it shows empty, like "12.5", "abc" and "".
TEST(LogViewTextTest, DateCellsAndAddresses)
{
    const struct {
        const char *text;
        QString shown;
    } dates[] = {
        {"45500", QStringLiteral("1403/05/06")},
        {"0", DayToJalaliText(0, true)},
        {"-1", DayToJalaliText(-1, true)},
        {" 45500 ", QStringLiteral("1403/05/06")},
        {"abc", QString()},
        {"", QString()},
        {"12.5", QString()},
        {"99999999999", QString()}, // no day of 32 bits
    };
    for (const auto &c : dates)
        EXPECT_EQ(LogDateText(Q(c.text)), c.shown) << c.text;

    const struct {
        const char *typed;
        const char *sent;
    } addresses[] = {
        {"...", "0.0.0.0"},
        {"", "0.0.0.0"},
        {"192.168.  1.  5", "192.168.1.5"},
        {"010.1", "10.1.0.0"},
        {"۱۹۲.۱۶۸.۰.۱", "192.168.0.1"},
        {"1.2.3.4", "1.2.3.4"},
    };
    for (const auto &c : addresses)
        EXPECT_EQ(NormalizeIPText(Q(c.typed)), Q(c.sent)) << c.typed;
    EXPECT_THROW(NormalizeIPText(QStringLiteral("1.x.3.4")), Error);
}

TEST_F(LogViewServerTest, PrintingTakesATitleWithAnApostropheAsText)
{
    // The title mixes an apostrophe and double quotes; the report must hold it unchanged as its
    // variable's text.
    const QString title = Q("فروشگاه Ali's \"shop\"");
    dm->ClientSettings->SetOrganizationTitle(title);
    // A small red PNG as the organisation's logo, which must appear as the single image of the
    // prepared report.
    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    logo.save(&png, "PNG");
    dm->ClientSettings->SetOrganizationLogo(png.data());
    Refresh();
    page->dbgLog->setCurrentIndex(page->dbgLog->model()->index(1, 0));

    const QString pdf = m_dir.filePath(QStringLiteral("log.pdf"));
    // The scripted print dialog accepts and prints to a PDF file, and it must be the only prompt
    // of the whole print.
    prompter.AnswerPrint(true, pdf);
    page->btnPrint->click();
    EXPECT_TRUE(prompter.ScriptDone());
    EXPECT_EQ(prompter.Calls().size(), 1u) << prompter.Messages().join(u'\n').toStdString();
    EXPECT_GT(QFileInfo(pdf).size(), 0);

    Report &report = *page->frxReport;
    EXPECT_EQ(report.variableText(QStringLiteral("OrganizationTitle")), title);
    ASSERT_GE(report.prepared().pageCount(), 1);
    const QString first = report.prepared().pageText(0);
    for (const char *text : {"ذخیره دائم سند", "ذخیره موقت سند", "حذف سند", "حسابدار", "10.0.0.2", "بسمه تعالی",
                             "شماره گزارش: 1000", "رویدادهای رخ داده در نرم افزار مدیریت مالی", "شماره صفحه: 1"})
        EXPECT_TRUE(first.contains(Q(text))) << text;
    EXPECT_TRUE(first.contains(Q("تاریخ صدور: ") + TodayJalali(false)));
    EXPECT_TRUE(first.contains(DayToJalaliText(45501, false)));
    EXPECT_EQ(report.prepared().images.size(), 1);

    // Afterwards the grid and the comment are bound again, on the same row.
    EXPECT_EQ(dm->cdsLog.RecNo(), 2);
    EXPECT_EQ(page->dbgLog->model()->rowCount(), 3);
    EXPECT_EQ(page->dbgLog->currentIndex().row(), 1);
    EXPECT_EQ(page->dbmemComment->toPlainText(), Q("نوع سند: Voucher"));
    EXPECT_TRUE(page->btnRefresh->isEnabled());
    EXPECT_TRUE(page->btnPrint->isEnabled());

    // A cancelled print dialog prints nothing and changes nothing.
    QFile::remove(pdf);
    // A dialog that is cancelled writes no file and leaves the row and the buttons as they were.
    prompter.AnswerPrint(false);
    page->btnPrint->click();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(page->dbgLog->currentIndex().row(), 1);
    EXPECT_TRUE(page->btnPrint->isEnabled());
}

TEST_F(LogViewServerTest, ARefreshAgainstAStoppedServerShowsTheErrorAndKeepsPrintOff)
{
    Refresh();
    ASSERT_TRUE(page->btnPrint->isEnabled());
    server->stop();
    // The stopped server makes the refresh fail; the scripted answer closes the single error box
    // it shows.
    prompter.Answer(mrOk);
    Refresh();
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls().front().type, TMsgDlgType::mtError);
    EXPECT_FALSE(prompter.Calls().front().message.isEmpty());
    EXPECT_TRUE(page->btnRefresh->isEnabled());
    // After a failed refresh, print is off again, the grid is empty and the comment is blank, even
    // though the earlier refresh had enabled print.
    EXPECT_FALSE(page->btnPrint->isEnabled());
    EXPECT_EQ(page->dbgLog->model()->rowCount(), 0);
    EXPECT_TRUE(page->dbmemComment->toPlainText().isEmpty());
}

TEST_F(LogViewServerTest, TheGroupsFollowTheirCheckBoxes)
{
    // The document group starts enabled and the coding group disabled, and each box click flips
    // its own group.
    EXPECT_TRUE(page->grpDocs->isEnabled());
    EXPECT_FALSE(page->grpCoding->isEnabled());
    page->chbDocs->click();
    page->chbCoding->click();
    EXPECT_FALSE(page->grpDocs->isEnabled());
    EXPECT_TRUE(page->grpCoding->isEnabled());

    bool allow = false;
    Refresh();
    // Closing allows itself, closes the log dataset and turns print off again.
    page->Close(allow);
    EXPECT_TRUE(allow);
    EXPECT_FALSE(dm->cdsLog.Active());
    EXPECT_FALSE(page->btnPrint->isEnabled());
}

TEST_F(LogViewServerTest, Screenshots)
{
    Refresh();
    page->dbgLog->setCurrentIndex(page->dbgLog->model()->index(0, 0));
    EXPECT_FALSE(test::SaveScreenshot(sheet.get(), QStringLiteral("log_view_rows")).isEmpty());
    // The second screenshot shows the user list dropped down, after the events are processed so it
    // has been painted.
    page->afscbUser->setFocus();
    page->afscbUser->SetDropDownVisible(true);
    QApplication::processEvents();
    EXPECT_FALSE(test::SaveScreenshot(sheet.get(), QStringLiteral("log_view_user_box")).isEmpty());
}

} // namespace
