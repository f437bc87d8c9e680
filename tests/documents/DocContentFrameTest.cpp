// The content frame: its layout and scroll bars, the journal and action-log
// views, zero dates, the back message, the colours and the stamp by state,
// the reserved fields, and giving the plug-in's form back.

#include "FixtureDocForm.h"
#include "Screenshot.h"

#include "documents/DocContentFrameU.h"
#include "documents/StampFrameU.h"
#include "widgets/BgrColor.h"
#include "widgets/SmoothLabel.h"
#include "widgets/SmoothPanel.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::test::TFixtureDocForm;

namespace {

// A stored voucher with two journal lines, dated and logged.
TDocData SampleDoc(qint64 serialID = 17)
{
    TDocData doc;
    doc.SetSerialID(serialID);
    doc.DocFields().Assign(test::VoucherFields(QStringLiteral("اجاره دفتر"), 2500, 2500));
    doc.SetDescription(QStringLiteral("اجاره دفتر"));
    doc.SetDocDate(45500);                                                               // 1403/5/6
    doc.SetRequestLog({45501.5, QStringLiteral("10.0.0.5"), QStringLiteral("حسابدار")}); // 1403/5/7
    doc.SetAcceptLog({45502, QStringLiteral("10.0.0.6"), QStringLiteral("مدیر")});
    doc.Journal().Add(
        {QStringLiteral("1101"), 0, 2500, QStringLiteral("صندوق"), 1, QString(), QString(), QString(), QString(), 0});
    doc.Journal().Add({QStringLiteral("4101"), 2500, 0, QStringLiteral("فروش"), 2, QStringLiteral("ریال"),
                       QStringLiteral("R-9"), QStringLiteral("12"), QStringLiteral("3"), 45530});
    return doc;
}

// Turns UTF-16 literals into the QStringList that RowTexts returns, so an expected row can be
// written as one brace list, escapes included.
QStringList Texts(std::initializer_list<const char16_t *> texts)
{
    QStringList list;
    for (const char16_t *text : texts)
        list << QString::fromUtf16(text);
    return list;
}

// A cell with no item reads as an empty string, so cells the frame never set compare equal to u""
// in the expected rows.
QStringList RowTexts(QTableWidget *grid, int row)
{
    QStringList texts;
    for (int column = 0; column < grid->columnCount(); ++column)
        texts << (grid->item(row, column) ? grid->item(row, column)->text() : QString());
    return texts;
}

class DocContentFrameTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The form goes back to its maker before the frame goes.
        frame.SetfrmDoc(nullptr);
    }

    // Members are destroyed in reverse order, so form goes before frame; TearDown detaches it
    // first so the frame never holds a destroyed form.
    TfrmDocContent frame;
    TFixtureDocForm form;
};

TEST_F(DocContentFrameTest, LayoutAndScrollBars)
{
    const struct {
        const char *name;
        QSize frame;
        QSize form;
        int view;
        QRect panel;
        int horizontal; // the bar's maximum, -1 hidden
        int vertical;
    } cases[] = {
        {"a large form in a small frame", {600, 400}, {800, 500}, 0, {40, 40, 804, 514}, 284, 218},
        {"a small form in a large frame", {1200, 900}, {400, 300}, 0, {398, 293, 404, 314}, -1, -1},
        {"the journal in a large frame", {1000, 700}, {400, 300}, 1, {40, 40, 920, 620}, -1, 24},
        {"the journal in a small frame", {700, 450}, {400, 300}, 1, {40, 40, 800, 400}, 180, 54},
        {"the action log", {800, 500}, {400, 300}, 2, {40, 150, 750, 200}, 30, -1},
    };
    frame.show();
    // Horizontal maximum is panel x plus width plus a 40-pixel margin minus the frame width: 40 +
    // 804 + 40 - 600 = 284, and 40 + 750 + 40 - 800 = 30. A panel that fits is centred: (1200 -
    // 404) / 2 = 398 and (900 - 314) / 2 = 293.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form.resize(c.form);
        // The form is taken out and put back after its resize, so each case installs it fresh at
        // its new size.
        frame.SetfrmDoc(nullptr);
        frame.SetfrmDoc(&form);
        frame.SetActiveViewIndex(c.view);
        frame.resize(c.frame);
        // Lets queued events run so the resize and the view change are laid out before any
        // geometry is read.
        QTest::qWait(0);
        QWidget *panels[] = {frame.spDoc, frame.spJournal, frame.spComments};
        EXPECT_EQ(panels[c.view]->geometry(), c.panel);
        for (int view = 0; view < 3; ++view)
            EXPECT_EQ(panels[view]->isHidden(), view != c.view);
        EXPECT_EQ(frame.sbH->isHidden(), c.horizontal == -1);
        EXPECT_EQ(frame.sbV->isHidden(), c.vertical == -1);
        if (c.horizontal != -1) {
            EXPECT_EQ(frame.sbH->maximum(), c.horizontal);
            EXPECT_EQ(frame.sbH->value(), 0);
            frame.sbH->setValue(c.horizontal);
            // Scrolling moves the panel left by the bar's value, from 40 to 40 minus the maximum
            // at the far end.
            EXPECT_EQ(panels[c.view]->x(), 40 - c.horizontal);
        }
        if (c.vertical != -1) {
            EXPECT_EQ(frame.sbV->maximum(), c.vertical);
            frame.sbV->setValue(10);
            // A vertical value of 10 lifts the panel from 40 to 30.
            EXPECT_EQ(panels[c.view]->y(), 30);
        }
    }
}

TEST_F(DocContentFrameTest, JournalAndActionLogViews)
{
    frame.resize(1000, 700);
    frame.SetfrmDoc(&form);
    TDocData doc = SampleDoc();
    frame.FillContent(doc);
    ASSERT_EQ(frame.sgJournal->rowCount(), 2);
    // The last cell is empty because this line's date is zero; the zero amount is still shown as
    // 0.
    EXPECT_EQ(RowTexts(frame.sgJournal, 0), Texts({u"1", u"1101", u"", u"", u"", u"0", u"2500", u"صندوق", u"", u""}));
    // The grid orders columns differently from the Add call: the fifth value leads the row, the
    // eighth and ninth follow the code, and 45530, 30 days after the document date, shows as
    // 1403/6/5.
    EXPECT_EQ(RowTexts(frame.sgJournal, 1),
              Texts({u"2", u"4101", u"12", u"3", u"ریال", u"2500", u"0", u"فروش", u"R-9", u"1403/6/5"}));
    EXPECT_EQ(frame.lblDocDate->text(), QStringLiteral("تاریخ سند: 1403/5/6"));
    EXPECT_EQ(frame.lblSaveDate->text(), QStringLiteral("تاریخ ثبت: 1403/5/7"));
    EXPECT_EQ(frame.moDocDescription->toPlainText(), QStringLiteral("اجاره دفتر"));
    EXPECT_EQ(frame.sgJournal->horizontalHeaderItem(5)->text(), QStringLiteral("مبلغ بستانکار"));

    // The action log: four rows with the header, five once the edit log has
    // an address; the row words carry the Arabic yeh.
    const struct {
        const char *name;
        QString editIP;
        int rows;
    } cases[] = {{"not edited", QString(), 3},
                 {"blank address", QStringLiteral("  "), 3},
                 {"edited", QStringLiteral("10.0.0.7"), 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An address of only spaces counts as no edit, so the row count stays at 3.
        doc.SetEditLog({45503, c.editIP, QStringLiteral("سرپرست")});
        frame.FillContent(doc);
        ASSERT_EQ(frame.sgComments->rowCount(), c.rows);
        // Each row and the header take 20 pixels, so 3 rows give a grid 80 high and 4 rows give
        // 100.
        EXPECT_EQ(frame.sgComments->height(), (c.rows + 1) * 20);
        EXPECT_EQ(RowTexts(frame.sgComments, 0),
                  Texts({u"\u062A\u0646\u0638\u064A\u0645", u"حسابدار", u"1403/5/7", u"10.0.0.5"}));
        EXPECT_EQ(RowTexts(frame.sgComments, 1).value(0), QString::fromUtf16(u"\u062A\u0627\u064A\u064A\u062F"));
        // The third row is always present; the sample has no log for it, so only its first cell
        // has text.
        EXPECT_EQ(RowTexts(frame.sgComments, 2), Texts({u"ابطال", u"", u"", u""}));
        if (c.rows == 4) {
            EXPECT_EQ(RowTexts(frame.sgComments, 3),
                      Texts({u"\u0648\u064A\u0631\u0627\u064A\u0634", u"سرپرست", u"1403/5/9", u"10.0.0.7"}));
        }
    }
    EXPECT_EQ(frame.sgComments->horizontalHeaderItem(1)->text(), QStringLiteral("نام"));

    // A document without lines shows one empty row; zero dates show the
    // bare label or an empty cell.
    TDocData bare;
    bare.SetSerialID(18);
    frame.FillContent(bare);
    ASSERT_EQ(frame.sgJournal->rowCount(), 1);
    // The single row holds ten empty cells, one per journal column.
    EXPECT_EQ(RowTexts(frame.sgJournal, 0), QStringList(10, QString()));
    EXPECT_EQ(frame.lblDocDate->text(), QStringLiteral("تاریخ سند: "));
    EXPECT_EQ(frame.lblSaveDate->text(), QStringLiteral("تاریخ ثبت: "));
    // The request date in the bare document is zero, so its date cell is empty.
    EXPECT_EQ(RowTexts(frame.sgComments, 0).value(2), QString());
}

TEST_F(DocContentFrameTest, TheActionLogShowsEveryRowWholeInAnyFace)
{
    // In the program's face the rows are the form's 19 pixels and the grid
    // line; a face whose line does not fit them makes the rows, and the grid
    // with them, taller.
    QFont tall(QStringLiteral("Noto Sans Arabic"));
    tall.setPixelSize(13);
    const struct {
        const char *name;
        QFont face;
        bool formRows;
    } cases[] = {{"the program's face", QApplication::font(), true}, {"a taller face", tall, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new frame per case, so each face is applied before anything is filled or laid out.
        TfrmDocContent content;
        content.setFont(c.face);
        content.resize(1000, 700);
        content.SetfrmDoc(&form);
        TDocData doc = SampleDoc();
        doc.SetEditLog({45503, QStringLiteral("10.0.0.7"), QStringLiteral("سرپرست")});
        content.FillContent(doc);
        content.SetActiveViewIndex(2);
        content.show();
        // Waiting for exposure makes the row and viewport geometry the real on-screen values.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
        QTableWidget *grid = content.sgComments;
        const int line = grid->fontMetrics().height();
        // Checks that the chosen face really falls on the intended side of the 19-pixel limit,
        // since the later checks depend on it.
        ASSERT_EQ(line + 2 <= 19, c.formRows);
        for (int row = 0; row < grid->rowCount(); ++row) {
            const QRect cell = grid->visualRect(grid->model()->index(row, 0));
            // Every row's first cell must lie wholly inside the viewport, so no row is clipped.
            EXPECT_TRUE(grid->viewport()->rect().contains(cell)) << "row " << row << " of " << grid->rowCount();
            EXPECT_GE(grid->rowHeight(row), line + 2) << "row " << row;
            if (c.formRows) {
                EXPECT_EQ(grid->rowHeight(row), 20) << "row " << row;
            }
        }
        // The fixture form outlives this local frame, so it is taken back before the frame is
        // destroyed.
        content.SetfrmDoc(nullptr);
    }
}

TEST_F(DocContentFrameTest, BackMessageUntilADocumentIsShown)
{
    frame.resize(800, 600);
    frame.show();
    EXPECT_FALSE(frame.lblBackMessage->isHidden());
    EXPECT_EQ(frame.lblBackMessage->text(), QStringLiteral("هیچ سندی برای نمایش وجود ندارد"));
    TDocData doc;
    // Filling with no form installed must throw Error; reaching the next line means it did not.
    try {
        frame.FillContent(doc);
        ADD_FAILURE() << "filled without a form";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("کلاس سند مورد نظر تعیین نشده است"));
    }
    frame.SetfrmDoc(&form);
    // Installing reparents the form into the document panel at a 2-pixel inset, but the main panel
    // stays hidden until a document is filled.
    EXPECT_EQ(form.parentWidget(), frame.spDoc);
    EXPECT_EQ(form.pos(), QPoint(2, 2));
    EXPECT_TRUE(frame.pnlMain->isHidden());
    // The new document (0) shows the form; the empty one (-1) the back message.
    doc.SetSerialID(0);
    frame.FillContent(doc);
    EXPECT_FALSE(frame.pnlMain->isHidden());
    EXPECT_TRUE(frame.lblBackMessage->isHidden());
    doc.SetSerialID(-1);
    frame.FillContent(doc);
    EXPECT_TRUE(frame.pnlMain->isHidden());
    EXPECT_FALSE(frame.lblBackMessage->isHidden());
    // A form change shows the back message until the next document.
    frame.FillContent(SampleDoc());
    EXPECT_FALSE(frame.pnlMain->isHidden());
    TFixtureDocForm second;
    // Swapping forms hands the old one back with no parent and hides the content again.
    frame.SetfrmDoc(&second);
    EXPECT_TRUE(frame.pnlMain->isHidden());
    EXPECT_EQ(form.parentWidget(), nullptr);
    EXPECT_EQ(frame.lblBackMessage->text(), QStringLiteral("هیچ سندی برای نمایش وجود ندارد"));
    frame.SetfrmDoc(nullptr);
    EXPECT_EQ(second.parentWidget(), nullptr);
}

// "_SerialID" and "_SaveDate" are the frame's: a document whose own fields
// carry them is shown with the frame's values.
TEST_F(DocContentFrameTest, ReservedFieldsTakeTheFramesValues)
{
    // Controls named after the reserved fields, placed on the form so the fill reaches them.
    auto *serial = new test::TFixtureEdit(&form, QStringLiteral("_SerialID"), test::TFixtureEdit::Kind::Number);
    auto *saved = new test::TFixtureEdit(&form, QStringLiteral("_SaveDate"), test::TFixtureEdit::Kind::Date);
    frame.SetfrmDoc(&form);
    // Serial 42 from the frame must win over the field value 7 the document carries.
    TDocData doc = SampleDoc(42);
    doc.DocFields().Add(QStringLiteral("_SerialID"), Variant(qint64(7)));
    doc.DocFields().Add(QStringLiteral("_SaveDate"), Variant::fromDateTime(40000));
    ASSERT_NO_THROW(frame.FillContent(doc));
    EXPECT_EQ(serial->text(), QStringLiteral("42"));
    // The shown date comes from the request log (45501.5, 1403/5/7), not from the document's field
    // value 40000.
    EXPECT_EQ(saved->text(), QStringLiteral("1403/05/07"));
    EXPECT_EQ(form.Description->text(), QStringLiteral("اجاره دفتر"));
    EXPECT_TRUE(frame.Filled());
    // The document itself is left as it was.
    EXPECT_EQ(doc.DocFields().Items(QStringLiteral("_SerialID")), Variant(qint64(7)));
}

TEST_F(DocContentFrameTest, ColoursStampAndEditingByState)
{
    frame.SetfrmDoc(&form);
    frame.FillContent(SampleDoc());
    const struct {
        TDocState state;
        bool docEnabled;
        bool editable;
        bool stamp;
        quint32 main, border;
    } cases[] = {
        {TDocState::dsNormal, true, true, false, 0x00F9EFE7, 0x00E3B28D},
        {TDocState::dsReadOnly, true, false, false, 0x00D6D6D6, 0x00C2C2C2},
        {TDocState::dsRevoked, true, false, true, 0x00E9F1FA, 0x008DB2E3},
        {TDocState::dsNormal, false, false, false, 0x00F9EFE7, 0x00E3B28D},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.state));
        // Enabling is set before the state, and the last case shows that a disabled document stays
        // read-only in the normal state while keeping its normal colours.
        frame.SetDocEnabled(c.docEnabled);
        frame.SetDocState(c.state);
        EXPECT_EQ(frame.spDoc->isEnabled(), c.editable);
        // The form is a child of the document panel, so Qt reports its controls disabled whenever
        // the panel is.
        EXPECT_EQ(form.Debit->isEnabled(), c.editable);
        EXPECT_EQ(!frame.RevokedStamp->isHidden(), c.stamp);
        EXPECT_EQ(frame.pnlMain->palette().color(QPalette::Window), BgrColor(c.main));
        for (TSmoothPanel *panel : {frame.spDoc, frame.spJournal, frame.spComments})
            EXPECT_EQ(panel->Fill().BorderColor, BgrColor(c.border));
    }
    // Restoring the enabled normal state must make the form's controls editable again.
    frame.SetDocEnabled(true);
    frame.SetDocState(TDocState::dsNormal);
    EXPECT_TRUE(form.Debit->isEnabled());
}

TEST_F(DocContentFrameTest, TheFormGoesBackWhenTheFrameGoes)
{
    {
        // A frame destroyed while it holds the form must leave the form alive and without a
        // parent.
        TfrmDocContent local;
        local.SetfrmDoc(&form);
        EXPECT_EQ(form.parentWidget(), local.spDoc);
    }
    EXPECT_EQ(form.parentWidget(), nullptr);
    // Freed by its maker while installed, it is simply gone.
    auto *freed = new TFixtureDocForm;
    // Deleting the form while it is installed must clear the frame's pointer, make FillContent
    // throw and leave the field-type list empty.
    frame.SetfrmDoc(freed);
    delete freed;
    EXPECT_EQ(frame.frmDoc(), nullptr);
    EXPECT_THROW(frame.FillContent(SampleDoc()), Error);
    QStringList types;
    frame.GetFieldsNameAndType4Save(types);
    EXPECT_TRUE(types.isEmpty());
}

TEST_F(DocContentFrameTest, Screenshots)
{
    frame.resize(900, 560);
    // Taken before any form is installed, so it shows the back message.
    test::SaveScreenshot(&frame, QStringLiteral("doc-content-empty"));
    form.SetOrganizationTitle(QStringLiteral("شرکت نمونه"));
    frame.SetfrmDoc(&form);
    frame.FillContent(SampleDoc());
    test::SaveScreenshot(&frame, QStringLiteral("doc-content-form"));
    frame.SetDocState(TDocState::dsRevoked);
    test::SaveScreenshot(&frame, QStringLiteral("doc-content-revoked"));
    frame.SetDocState(TDocState::dsNormal);
    TDocData edited = SampleDoc();
    edited.SetEditLog({45503, QStringLiteral("10.0.0.7"), QStringLiteral("سرپرست")});
    frame.FillContent(edited);
    frame.SetActiveViewIndex(1);
    test::SaveScreenshot(&frame, QStringLiteral("doc-content-journal"));
    frame.SetActiveViewIndex(2);
    test::SaveScreenshot(&frame, QStringLiteral("doc-content-log"));
    // Read-only is shown on the form view, after the journal and log shots.
    frame.SetDocState(TDocState::dsReadOnly);
    frame.SetActiveViewIndex(0);
    test::SaveScreenshot(&frame, QStringLiteral("doc-content-readonly"));
}

} // namespace
