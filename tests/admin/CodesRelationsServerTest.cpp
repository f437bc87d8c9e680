// The code relations page against a real ztserver, with a second client
// changing relations and rules meanwhile: loading, saving with the server's
// answers, deleting, the masks, moving between relations and closing.

#include "AdminServerFixture.h"
#include "Screenshot.h"
#include "admin/AdminGateways.h"
#include "admin/CodesRelationsFrameU.h"
#include "admin/GridListFrameU.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

// kCRLF separates the "Name=Value" fields of a record, both in the gateway's Fields string and in
// theirs().
const QString kCRLF = QStringLiteral("\r\n");
const QString kProjectCost = QStringLiteral("هزینه پروژه");
const QString kCustomerSale = QStringLiteral("مشتری فروش");
const QString kAskDelete = QStringLiteral("آیا سطر جاری راحذف می کنید؟");

// Column 0 holds the row's ID, which rowOf, shownIDs and the ID checks read. So the editable
// columns are numbered from 1.
enum RelationColumn { rRelationID = 1, rDescription, rVersion };
enum RuleColumn { cRelID = 1, cRelCodeMask, cRelCodeType, cKeyCodeMask, cKeyCodeType, cVersion };

// The data module's relation calls, recorded by name on their way.
class RecordingRelations : public IRelationGateway {
public:
    // The code-type list is passed through unrecorded, so `calls` shows only the relation reads
    // and the row calls.
    void GetCodeTypes(QStringList &str) override { inner.GetCodeTypes(str); }
    void GetRelations(TStringsArray &Relations, QString &ErrorMessage) override
    {
        calls << QStringLiteral("GetRelations");
        inner.GetRelations(Relations, ErrorMessage);
    }
    void GetCodeRelations(TStringsArray &CodeRelations, QString &ErrorMessage) override
    {
        calls << QStringLiteral("GetCodeRelations");
        inner.GetCodeRelations(CodeRelations, ErrorMessage);
    }
// Each row call records its name and then runs `during`, if one is set, before forwarding to the
// real gateway. A test can therefore look at the page while the server call is still under way.
#define HARKEL_RECORDED(NAME)                                                                                          \
    void NAME(QString &ID, QString &Fields, bool &Allow, QString &ErrorMessage, qint32 &ErrorCode) override            \
    {                                                                                                                  \
        calls << QStringLiteral(#NAME);                                                                                \
        if (during)                                                                                                    \
            during();                                                                                                  \
        inner.NAME(ID, Fields, Allow, ErrorMessage, ErrorCode);                                                        \
    }
    HARKEL_RECORDED(RelationInsert)
    HARKEL_RECORDED(RelationUpdate)
    HARKEL_RECORDED(RelationDelete)
    HARKEL_RECORDED(CodeRelationInsert)
    HARKEL_RECORDED(CodeRelationUpdate)
    HARKEL_RECORDED(CodeRelationDelete)
#undef HARKEL_RECORDED

    TdmMainGateway inner;
    QStringList calls;
    std::function<void()> during; // inside each row call, before the server's answer
};

class CodesRelationsServerTest : public test::AdminServerFixture {
protected:
    // The page is built on the recording gateway, then sized, shown and made active. The arrow
    // position and focus checks need real geometry and an active window.
    void SetUp() override
    {
        AdminServerFixture::SetUp();
        page = std::make_unique<TfrmCodesRelations>(nullptr, &gateway);
        page->resize(1100, 600);
        page->show();
        QApplication::setActiveWindow(page.get());
    }

    void TearDown() override
    {
        // The page is destroyed before the fixture's own teardown runs.
        page.reset();
        AdminServerFixture::TearDown();
    }

    TGridListFrame &relations() const { return *page->glfRelations; }
    TGridListFrame &rules() const { return *page->glfCodeRelations; }
    QString cell(TGridListFrame &grid, int row, int column) const { return grid.Model()->Cell(row, column); }
    // Writes through the model with EditRole, as a finished cell edit would, without opening an
    // editor.
    void type(TGridListFrame &grid, int row, int column, const QString &text)
    {
        grid.Model()->setData(grid.Model()->index(row, column), text, Qt::EditRole);
    }
    // Moving the current index is how the tests switch relations. It is also what makes the page
    // try to save a pending row.
    void go(TGridListFrame &grid, int row, int column = 1)
    {
        grid.Grid()->setCurrentIndex(grid.Model()->index(row, column));
    }
    // The model row of the grid's row with the ID, or -1.
    int rowOf(TGridListFrame &grid, const QString &id) const
    {
        for (int row = 0; row < grid.Model()->rowCount(); ++row)
            if (grid.Model()->Cell(row, 0) == id)
                return row;
        return -1;
    }
    // The IDs of the rows shown.
    QStringList shownIDs(TGridListFrame &grid) const
    {
        QStringList ids;
        for (int row = 0; row < grid.Model()->rowCount(); ++row)
            if (grid.IsRowShown(row))
                ids << grid.Model()->Cell(row, 0);
        return ids;
    }
    // The other client's copy of a record: its ID and fields.
    std::pair<QString, QString> theirs(bool rule, const QString &id)
    {
        TStringsArray records;
        QString message;
        if (rule)
            other->GetCodeRelations(records, message);
        else
            other->GetRelations(records, message);
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        for (const QStringList &record : records)
            if (ValueOfName(record, rule ? QStringLiteral("ID") : QStringLiteral("RelationID")) == id)
                return {id, record.join(kCRLF)};
        return {};
    }
    // The other client changes one field of a record.
    void theyChange(bool rule, const QString &id, const QString &name, const QString &value)
    {
        auto [recordID, fields] = theirs(rule, id);
        QStringList lines = fields.split(kCRLF);
        for (QString &line : lines)
            if (line.section(QLatin1Char('='), 0, 0) == name)
                line = name + QLatin1Char('=') + value;
        fields = lines.join(kCRLF);
        bool allow = true;
        QString message;
        qint32 code = 0;
        if (rule)
            other->CodeRelationUpdate(recordID, fields, allow, message, code);
        else
            other->RelationUpdate(recordID, fields, allow, message, code);
        // A refusal here would make the test's setup wrong, so the test stops rather than checking
        // the page.
        ASSERT_TRUE(allow) << message.toStdString();
    }
    // The Get reads are dropped, leaving only the insert, update and delete calls in order.
    QStringList rowCalls() const
    {
        QStringList out;
        for (const QString &call : gateway.calls)
            if (!call.startsWith(QStringLiteral("Get")))
                out << call;
        return out;
    }

    RecordingRelations gateway;
    std::unique_ptr<TfrmCodesRelations> page;
};

TEST_F(CodesRelationsServerTest, TheRelationsLoadWithTheRulesOfTheCurrentOne)
{
    page->Load();
    EXPECT_TRUE(prompter.Calls().empty()) << prompter.Messages().join(u'|').toStdString();
    // A load makes one read of the relations, then one read of the rules.
    EXPECT_EQ(gateway.calls, QStringList({QStringLiteral("GetRelations"), QStringLiteral("GetCodeRelations")}));
    EXPECT_EQ(shownIDs(relations()), QStringList({kProjectCost, kCustomerSale, QStringLiteral("واحد هزینه")}));
    EXPECT_EQ(cell(relations(), 0, rDescription),
              QStringLiteral("موضوع‌های پروژه برای حساب‌های هزینه"));
    EXPECT_FALSE(cell(relations(), 0, rVersion).isEmpty());
    EXPECT_EQ(rules().Model()->rowCount(), 3);
    // All three rules are loaded, but only those of the current relation (the first) are shown.
    EXPECT_EQ(shownIDs(rules()), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(cell(rules(), 1, cRelCodeMask), QStringLiteral("1002%"));
    EXPECT_EQ(cell(rules(), 1, cKeyCodeMask), QStringLiteral("1201"));
    EXPECT_EQ(cell(rules(), 1, cKeyCodeType), QStringLiteral("1"));
    // The drop-down lists hold the code types' names: what the server reads back.
    EXPECT_EQ(rules().ComboItems(),
              QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    // The arrow stands beside the current relation.
    QApplication::processEvents();
    // The arrow is placed for the current row, then compared with that row's centre in page
    // coordinates. One pixel of rounding is allowed.
    page->PlaceArrow(relations().CurrentRow());
    ASSERT_TRUE(page->imgArrow->isVisible());
    const QRect row = relations().Grid()->visualRect(relations().Model()->index(0, 1));
    const int rowCentre = relations().Grid()->viewport()->mapTo(page.get(), row.center()).y();
    const int arrowCentre = page->imgArrow->mapTo(page.get(), page->imgArrow->rect().center()).y();
    EXPECT_LE(std::abs(rowCentre - arrowCentre), 1);

    // Another relation shows its own rules; one without any shows none.
    go(relations(), 1);
    EXPECT_EQ(shownIDs(rules()), QStringList{QStringLiteral("3")});
    go(relations(), 2);
    // A relation with no rules leaves a single blank row shown, so the list holds one empty ID.
    EXPECT_EQ(shownIDs(rules()), QStringList{QString()});
    EXPECT_TRUE(prompter.Calls().empty());
    EXPECT_FALSE(test::SaveScreenshot(page.get(), QStringLiteral("code_relations")).isEmpty());
}

TEST_F(CodesRelationsServerTest, ANewRelationThenNewerValuesOfTheOtherClient)
{
    page->Load();
    page->tbAppendR->click();
    const int row = relations().CurrentRow();
    // The appended row follows the three loaded relations.
    ASSERT_EQ(row, 3);
    type(relations(), row, rRelationID, QStringLiteral("رابطه آزمایشی"));
    type(relations(), row, rDescription, QStringLiteral("نخست"));
    // Flush inserts the row. The ID column then holds the relation's name, and the server supplies
    // a version.
    ASSERT_TRUE(relations().Flush()) << prompter.Messages().join(u'|').toStdString();
    EXPECT_EQ(cell(relations(), row, 0), QStringLiteral("رابطه آزمایشی"));
    EXPECT_FALSE(cell(relations(), row, rVersion).isEmpty());

    // The other client changes it; the user's update meets code 3 and takes
    // the server's values.
    theyChange(false, QStringLiteral("رابطه آزمایشی"), QStringLiteral("Description"), QStringLiteral("از دیگری"));
    type(relations(), row, rDescription, QStringLiteral("از من"));
    // Yes is queued for the conflict question. It loads the server's values over the user's edit,
    // so the row ends unchanged even though Flush reports failure.
    prompter.Answer(mrYes);
    EXPECT_FALSE(relations().Flush());
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtError);
    EXPECT_EQ(prompter.Calls().back().buttons, mbYesNo);
    EXPECT_TRUE(prompter.Calls().back().message.endsWith(
        kCRLF + QStringLiteral("آیا می خواهید مقادیر تغییر داده شده را اکنون ببینید؟") + kCRLF +
        QStringLiteral("اگر بله را انتخاب کنید ، مقادیری که خود شما تنظیم کرده اید از دست می رود.")));
    EXPECT_EQ(cell(relations(), row, rDescription), QStringLiteral("از دیگری"));
    EXPECT_FALSE(relations().IsRowChanged());
    EXPECT_EQ(rowCalls(), QStringList({QStringLiteral("RelationInsert"), QStringLiteral("RelationUpdate")}));
    // After the failed update the page is no longer in use and its tool bar is enabled again.
    EXPECT_FALSE(page->InUse());
    EXPECT_TRUE(page->tbRelations->isEnabled());
}

TEST_F(CodesRelationsServerTest, RuleUpdatesMeetingNewerOrGoneRecords)
{
    page->Load();
    // 5: the other client changed rule 2 first.
    theyChange(true, QStringLiteral("2"), QStringLiteral("RelCodeMask"), QStringLiteral("1003%"));
    go(rules(), 1, cRelCodeMask);
    type(rules(), 1, cRelCodeMask, QStringLiteral("1004%"));
    prompter.Answer(mrYes);
    EXPECT_FALSE(rules().Flush());
    EXPECT_TRUE(prompter.Calls().back().message.contains(
        QStringLiteral("آیا می خواهید مقادیر تغییر داده شده را اکنون ببینید؟")));
    EXPECT_EQ(cell(rules(), 1, cRelCodeMask), QStringLiteral("1003%"));

    // 4: the other client deleted rule 1; Yes takes the row out of the grid only.
    bool allow = true;
    QString message;
    qint32 code = 0;
    auto [id, fields] = theirs(true, QStringLiteral("1"));
    // The rule is deleted through the second client. The page still shows it and tries to update
    // it.
    other->CodeRelationDelete(id, fields, allow, message, code);
    ASSERT_TRUE(allow) << message.toStdString();
    go(rules(), 0, cRelCodeMask);
    type(rules(), 0, cRelCodeMask, QStringLiteral("11%"));
    prompter.Answer(mrYes);
    EXPECT_FALSE(rules().Flush());
    EXPECT_TRUE(prompter.Calls().back().message.endsWith(
        kCRLF + QStringLiteral("آیا می خواهید این سطر اکنون در رابط کاربری هم حذف شود؟") + kCRLF +
        QStringLiteral("اگر بله را انتخاب کنید ، مقادیری که خود شما تنظیم کرده اید از دست می رود.")));
    // Yes removes the row from the grid only. rowCalls below shows two updates and no delete, and
    // the current row moves to the rule that is left.
    EXPECT_EQ(shownIDs(rules()), QStringList{QStringLiteral("2")});
    EXPECT_EQ(rules().CurrentRow(), rowOf(rules(), QStringLiteral("2")));
    EXPECT_FALSE(prompter.Messages().contains(kAskDelete));
    EXPECT_EQ(rowCalls(), QStringList({QStringLiteral("CodeRelationUpdate"), QStringLiteral("CodeRelationUpdate")}));
    // The delete handler is back for the next delete.
    prompter.Answer(mrNo);
    page->tbDelCR->click();
    EXPECT_EQ(prompter.Calls().back().message, kAskDelete);
    EXPECT_EQ(prompter.Calls().size(), 3u);
}

TEST_F(CodesRelationsServerTest, DeletingANewRowOrAStaleOne)
{
    page->Load();
    // A row never saved: the question, and no server call.
    page->tbAppendCR->click();
    const int fresh = rules().CurrentRow();
    type(rules(), fresh, cRelCodeMask, QStringLiteral("1"));
    prompter.Answer(mrYes);
    page->tbDelCR->click();
    EXPECT_EQ(prompter.Calls().back().message, kAskDelete);
    EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtWarning);
    // Deleting the unsaved row only takes it out of the grid. No server call is made.
    EXPECT_EQ(shownIDs(rules()), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_TRUE(rowCalls().isEmpty()) << rowCalls().join(u' ').toStdString();

    // A rule the other client changed: the server's values come in its row.
    theyChange(true, QStringLiteral("2"), QStringLiteral("KeyCodeMask"), QStringLiteral("1202"));
    go(rules(), rowOf(rules(), QStringLiteral("2")));
    // Two answers are queued: Yes for the delete question, Ok for the notice that the server's
    // values will be loaded.
    prompter.Answer(mrYes).Answer(mrOk);
    page->tbDelCR->click();
    EXPECT_TRUE(prompter.Calls().back().message.endsWith(
        kCRLF + QStringLiteral("مقادیر موجود در بانک اطلاعاتی بارگذاری می شود. در صورت لزوم می توانید مجددا نسبت "
                               "به حذف این سطر اقدام کنید.")));
    EXPECT_EQ(cell(rules(), rowOf(rules(), QStringLiteral("2")), cKeyCodeMask), QStringLiteral("1202"));
    // The row now holds the server's version, so the next delete is not stale.
    EXPECT_FALSE(rules().IsRowChanged());
    // Now it goes.
    prompter.Answer(mrYes);
    page->tbDelCR->click();
    EXPECT_EQ(shownIDs(rules()), QStringList{QStringLiteral("1")});
    // The rule is gone for the other client too.
    EXPECT_TRUE(theirs(true, QStringLiteral("2")).first.isEmpty());
    EXPECT_EQ(rowCalls(), QStringList({QStringLiteral("CodeRelationDelete"), QStringLiteral("CodeRelationDelete")}));
}

TEST_F(CodesRelationsServerTest, ANewRuleCarriesItsRelationAndTheMasksTakeOnlyTheirCharacters)
{
    page->Load();
    // The rules grid gets focus before appending. The two event passes let the queued moves and
    // the editor settle.
    page->glfCodeRelations->Grid()->setFocus();
    page->tbAppendCR->click();
    QApplication::processEvents();
    QApplication::processEvents();
    const int row = rules().CurrentRow();
    // A new rule takes the ID of the current relation, the first one.
    EXPECT_EQ(cell(rules(), row, cRelID), kProjectCost);
    // Right to left within the rule: editing starts at the key's type.
    EXPECT_EQ(rules().CurrentCol(), int(cKeyCodeType));

    // Only the relation and the types: empty, never sent.
    type(rules(), row, cKeyCodeType, QStringLiteral("1"));
    type(rules(), row, cRelCodeType, QStringLiteral("2"));
    EXPECT_TRUE(rules().Flush());
    go(rules(), 0);
    EXPECT_TRUE(rowCalls().isEmpty());

    // The masks: letters refused, Persian digits Latin.
    go(rules(), row, cKeyCodeMask);
    QApplication::processEvents();
    QApplication::processEvents();
    // Moving to the key mask cell opens a line edit, which must now have focus.
    auto *mask = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(mask, nullptr);
    // Each character is sent as a key press. Digits are kept as Latin digits, letters are dropped
    // and '%' passes, giving "51%".
    for (const QChar c : QStringLiteral("۵a۱b%")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(mask, &press);
    }
    EXPECT_EQ(mask->text(), QStringLiteral("51%"));
    // '_' is accepted in the mask alongside digits.
    type(rules(), row, cRelCodeMask, QStringLiteral("100_0_"));
    ASSERT_TRUE(rules().Flush()) << prompter.Messages().join(u'|').toStdString();
    EXPECT_EQ(rowCalls(), QStringList{QStringLiteral("CodeRelationInsert")});
    const QString id = cell(rules(), row, 0);
    EXPECT_FALSE(id.isEmpty());
    // The inserted record carries the relation's ID and the filtered mask.
    EXPECT_TRUE(theirs(true, id).second.contains(QStringLiteral("RelID=") + kProjectCost));
    EXPECT_TRUE(theirs(true, id).second.contains(QStringLiteral("KeyCodeMask=51%")));
}

TEST_F(CodesRelationsServerTest, ARuleThatCannotBeSavedKeepsItsRelation)
{
    page->Load();
    page->tbAppendCR->click();
    const int row = rules().CurrentRow();
    type(rules(), row, cRelCodeMask, QStringLiteral("1"));
    type(rules(), row, cRelCodeType, QStringLiteral("2"));
    type(rules(), row, cKeyCodeMask, QStringLiteral("4101"));
    type(rules(), row, cKeyCodeType, QStringLiteral("1"));
    // Ok is queued for the error the server's refusal raises when the page tries to save on
    // leaving the row.
    prompter.Answer(mrOk);
    go(relations(), 1);
    ASSERT_EQ(prompter.Calls().size(), 1u) << prompter.Messages().join(u'|').toStdString();
    EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtError);
    // The move is refused. The first relation stays current, the rules stay filtered to it, and
    // the unsaved rule keeps its row and values.
    EXPECT_EQ(relations().CurrentRow(), 0);
    EXPECT_EQ(rules().Filter(), kProjectCost);
    EXPECT_EQ(rules().CurrentRow(), row);
    EXPECT_EQ(cell(rules(), row, cRelCodeMask), QStringLiteral("1"));
}

TEST_F(CodesRelationsServerTest, ClosingWaitsForTheCallAndAsksBeforeDroppingARow)
{
    page->Load();
    // A close asked while the server call runs is refused; the tool bars are off.
    bool allowed = true;
    bool barsOn = true;
    // The hook notes whether either tool bar is enabled while the update call runs.
    gateway.during = [&] { barsOn = page->tbCodeRelations->isEnabled() || page->tbAppendR->isEnabled(); };
    // The close is queued, so it runs only when events are processed. The test expects that to
    // happen during the update call, where the close is refused.
    QMetaObject::invokeMethod(
        page.get(), [&] { page->Close(allowed); }, Qt::QueuedConnection);
    go(rules(), 0, cRelCodeMask);
    type(rules(), 0, cRelCodeMask, QStringLiteral("11%"));
    EXPECT_TRUE(rules().Flush()) << prompter.Messages().join(u'|').toStdString();
    EXPECT_FALSE(allowed);
    EXPECT_FALSE(barsOn);
    // Once the call returns, the tool bar is enabled again.
    EXPECT_TRUE(page->tbCodeRelations->isEnabled());
    gateway.during = nullptr;

    // A row the server refuses: No keeps the page, Yes drops the row.
    type(rules(), 0, cRelCodeMask, QStringLiteral("1"));
    // Ok dismisses the refusal and No answers the question about dropping the row, so the page
    // stays open.
    prompter.Answer(mrOk).Answer(mrNo);
    page->Close(allowed);
    EXPECT_FALSE(allowed);
    EXPECT_EQ(prompter.Calls().back().message,
              QStringLiteral("در صورت ادامه تغییرات سطر جاری ندیده گرفته شده و از دست می رود، آیا ادامه می دهید؟"));
    // Yes drops the unsaved edit. The close is allowed and the cell shows the saved "11%" again.
    prompter.Answer(mrOk).Answer(mrYes);
    page->Close(allowed);
    EXPECT_TRUE(allowed);
    EXPECT_EQ(cell(rules(), 0, cRelCodeMask), QStringLiteral("11%"));
}

TEST_F(CodesRelationsServerTest, AReadThatFailsIsShownOnce)
{
    auto channel = connect();
    // A fault set on a separate channel makes the relations read return a null result.
    setFault(*channel, QStringLiteral("GetRelations=result:null"));
    prompter.Answer(mrOk);
    page->Load();
    // The failed read produces exactly one error prompt, and both grids show only a blank row.
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtError);
    EXPECT_TRUE(prompter.Calls().back().message.startsWith(QStringLiteral("خطا در اطلاعات بازگشتی از سرور")))
        << prompter.Calls().back().message.toStdString();
    EXPECT_EQ(shownIDs(relations()), QStringList{QString()});
    EXPECT_EQ(shownIDs(rules()), QStringList{QString()});
}

} // namespace
