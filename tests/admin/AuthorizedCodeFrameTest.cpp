// The authorized-code editor: rules parked by code type and read back in
// order, the blank rule at the end, moves and the change check, the mask's
// characters, read-only, and the mask still being typed.

#include "TypeText.h"
#include "admin/AuthorizedCodeFrameU.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::test::TypeText;

namespace {

// The three status texts the rules model shows, paired with Authorized values as the checks below
// confirm: 1 gives kAllowed, 0 gives kNotAllowed and -1 gives kIneffective.
const QString kAllowed = QStringLiteral("مجاز");
const QString kNotAllowed = QStringLiteral("غیر مجاز");
const QString kIneffective = QStringLiteral("قاعده بیاثر");

// Accounts (type 1, codes of 4) and subjects (type 2, codes of 6).
const TCodeTypeAry kTypes{{1, QStringLiteral("حساب"), 4}, {2, QStringLiteral("موضوع"), 6}};

// Builds a rule from a code type, an ASCII mask and an Authorized value that defaults to 1, so
// Rule(1, "5102", 0) is an account mask marked not allowed.
TAuthorizedCode Rule(qint32 type, const char *mask, qint32 authorized = 1)
{
    return {type, authorized, QString::fromLatin1(mask)};
}

// The shown rows as "mask:status".
QStringList Rows(const TAuthorizedCodeRules &rules)
{
    // Each shown row becomes "mask:status", so the trailing blank row reads as ":" followed by its
    // status.
    QStringList out;
    for (int r = 0; r < rules.rowCount(); ++r)
        out << rules.Mask(r) + QLatin1Char(':') + rules.Status(r);
    return out;
}

// Prints the rules as "type/authorized/mask" joined by spaces, so a failed comparison shows them.
// For example, Rule(1, "5102", 0) prints as "1/0/5102".
std::string Text(const TAuthorizedCodeAry &rules)
{
    QStringList out;
    for (const TAuthorizedCode &r : rules)
        out << QStringLiteral("%1/%2/%3").arg(r.CodeTypeID).arg(r.Authorized).arg(r.Mask);
    return out.join(u' ').toStdString();
}

// Each test gets a fresh, shown frame with the two code types, so tab 0 holds type 1 and tab 1
// holds type 2.
class AuthorizedCodeFrameTest : public ::testing::Test {
protected:
    AuthorizedCodeFrameTest()
    {
        frame.resize(360, 300);
        // kTypes also gives each type's code length, which caps the mask. An account mask stops at
        // 4 characters, so "123456" becomes "1234".
        frame.Init(kTypes);
        frame.show();
    }

    TAuthorizedCodeRules &rules() { return *frame.Rules(); }
    QModelIndex cell(int row, int column) { return rules().index(row, column); }
    // Makes the cell current, which opens its editor.
    QWidget *openEditor(int row, int column)
    {
        frame.sgEditor->setCurrentIndex(cell(row, column));
        frame.sgEditor->edit(cell(row, column));
        // This is nullptr when no editor opened. The read-only test and the ASSERT_NE checks rely
        // on that.
        return frame.sgEditor->indexWidget(cell(row, column));
    }
    // Ctrl+Up and Ctrl+Down are the keys that move the current rule.
    void pressCtrl(int key) { QTest::keyClick(frame.sgEditor, Qt::Key(key), Qt::ControlModifier); }

    TfrmAuthorizedCode frame;
};

TEST_F(AuthorizedCodeFrameTest, RulesOfOtherTypesComeFirstAndEachTypeKeepsItsOrder)
{
    struct Case {
        const char *what;
        TAuthorizedCodeAry given;
        int tab;
        TAuthorizedCodeAry read;
    };
    // In the first case tab 0 is shown. The type-2 rules 10% and 20_ are read first, then 1% and
    // 5102 in their given order. The second case shows tab 1, so type 1 leads. Type 3 has no tab,
    // so its 7% and 8% come before the shown type 1.
    const Case cases[] = {
        {"accounts shown",
         {Rule(2, "10%"), Rule(1, "1%"), Rule(2, "20_", 0), Rule(1, "5102", 0)},
         0,
         {Rule(2, "10%"), Rule(2, "20_", 0), Rule(1, "1%"), Rule(1, "5102", 0)}},
        {"subjects shown",
         {Rule(2, "10%"), Rule(1, "1%"), Rule(2, "20_", 0), Rule(1, "5102", 0)},
         1,
         {Rule(1, "1%"), Rule(1, "5102", 0), Rule(2, "10%"), Rule(2, "20_", 0)}},
        {"a type without a tab stays where it was parked",
         {Rule(3, "7%"), Rule(1, "4%", -1), Rule(3, "8%")},
         0,
         {Rule(3, "7%"), Rule(3, "8%"), Rule(1, "4%", -1)}},
        {"a mask of blanks only is dropped", {Rule(1, "   "), Rule(1, "1%"), Rule(2, " ")}, 0, {Rule(1, "1%")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starting each case on tab 0 matters because the previous case may have left tab 1
        // current.
        frame.tsCodes->setCurrentIndex(0);
        frame.SetAuthorizedCode(c.given);
        // Changing the tab parks the rules shown so far and shows the chosen type's rules.
        frame.tsCodes->setCurrentIndex(c.tab);
        EXPECT_EQ(frame.AuthorizedCode(), c.read) << Text(frame.AuthorizedCode());
        // Showing the tabs in turn is no change.
        EXPECT_FALSE(frame.IsChanged());
    }
    // The shown rows: the rules of the type, then the blank rule.
    frame.tsCodes->setCurrentIndex(0);
    // The "  " mask is dropped and 10% goes to the subjects tab. The accounts tab therefore shows
    // three rules plus the blank row.
    frame.SetAuthorizedCode({Rule(1, "1%"), Rule(1, "  "), Rule(2, "10%"), Rule(1, "5102", 0), Rule(1, "2%", -1)});
    EXPECT_EQ(Rows(rules()), (QStringList{QStringLiteral("1%:") + kAllowed, QStringLiteral("5102:") + kNotAllowed,
                                          QStringLiteral("2%:") + kIneffective, QLatin1Char(':') + kAllowed}));
    EXPECT_EQ(frame.sgEditor->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("کد"));
    EXPECT_EQ(frame.sgEditor->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("وضعيت"));
    EXPECT_EQ(frame.tsCodes->tabText(1), QStringLiteral("موضوع"));
    // Each row in its status's colour.
    const quint32 colours[] = {0x00008000, 0x000000FF, 0x00808080, 0x00008000};
    for (int r = 0; r < 4; ++r) {
        const QColor c = cell(r, 0).data(Qt::ForegroundRole).value<QColor>();
        // The QColor is repacked the same way, with blue in the high byte, so it compares against
        // the table.
        EXPECT_EQ(quint32(c.blue() << 16 | c.green() << 8 | c.red()), colours[r]) << r;
    }
}

TEST_F(AuthorizedCodeFrameTest, TheRowsEndInExactlyOneBlankRule)
{
    frame.SetAuthorizedCode({Rule(1, "1%"), Rule(1, "2%", 0)});
    // The two loaded rules plus the one blank row make three rows.
    ASSERT_EQ(rules().rowCount(), 3);

    // Typing into the blank rule appends another, allowed.
    rules().SetEditText(2, 0, QStringLiteral("3_"));
    // mid(2) skips the two loaded rules, leaving the typed 3_ and the new blank row.
    EXPECT_EQ(Rows(rules()).mid(2), (QStringList{QStringLiteral("3_:") + kAllowed, QLatin1Char(':') + kAllowed}));
    // Blanking the last rule takes the spare blank row away.
    rules().SetEditText(2, 0, QString());
    // Back to three rows: the two rules and a single blank row.
    EXPECT_EQ(rules().rowCount(), 3);
    // A mask of spaces counts as blank. Row 1 keeps its text and its not-allowed status but
    // becomes the only blank row, and the spare row goes, leaving two rows.
    rules().SetEditText(1, 0, QStringLiteral("  "));
    EXPECT_EQ(Rows(rules()), (QStringList{QStringLiteral("1%:") + kAllowed, QStringLiteral("  :") + kNotAllowed}));
    // A mask blanked higher up leaves its row, which is no rule.
    rules().SetEditText(1, 0, QStringLiteral("4%"));
    rules().SetEditText(0, 0, QString());
    EXPECT_EQ(rules().rowCount(), 3);
    // The blanked first row still occupies a row but is not read back. 4% keeps the not-allowed
    // status its row already had.
    EXPECT_EQ(frame.AuthorizedCode(), (TAuthorizedCodeAry{Rule(1, "4%", 0)}));
    // A status chosen in the list colours its row.
    frame.sgEditor->setCurrentIndex(cell(1, 1));
    // The status column's editor is a combo box, in which index 2 is the ineffective status.
    auto *status = qobject_cast<QComboBox *>(frame.sgEditor->indexWidget(cell(1, 1)));
    ASSERT_NE(status, nullptr);
    status->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which is the signal a user's pick sends, so it is
    // emitted here by hand.
    emit status->activated(2);
    EXPECT_EQ(rules().Status(1), kIneffective);
    // Grey 0x80 in each channel is the 0x00808080 of the colour table.
    EXPECT_EQ(cell(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0x80, 0x80));
}

TEST_F(AuthorizedCodeFrameTest, MovesStopAtTheEdgesAndAMoveBackIsNoChange)
{
    struct Case {
        const char *what;
        int row;
        std::vector<int> keys;
        const char *masks; // the shown masks afterwards, joined by ","
        int current;
        bool changed;
    };
    // The blank row (3) and the edge rules do not move. A move followed by its reverse restores
    // the order and counts as no change. With "down twice", 1% goes from row 0 to row 2, giving
    // 2%,3%,1% with row 2 current.
    const Case cases[] = {
        {"first rule up", 0, {Qt::Key_Up}, "1%,2%,3%,", 0, false},
        {"last rule down", 2, {Qt::Key_Down}, "1%,2%,3%,", 2, false},
        {"blank row up", 3, {Qt::Key_Up}, "1%,2%,3%,", 3, false},
        {"up then down", 1, {Qt::Key_Up, Qt::Key_Down}, "1%,2%,3%,", 1, false},
        {"up", 1, {Qt::Key_Up}, "2%,1%,3%,", 0, true},
        {"down twice", 0, {Qt::Key_Down, Qt::Key_Down}, "2%,3%,1%,", 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Reloading for each case also resets what IsChanged compares against.
        frame.SetAuthorizedCode({Rule(1, "1%"), Rule(1, "2%", 0), Rule(1, "3%")});
        // Opening the editor makes its row current, and that is the row a Ctrl key moves.
        openEditor(c.row, 0);
        for (const int key : c.keys)
            pressCtrl(key);
        QStringList masks;
        for (int r = 0; r < rules().rowCount(); ++r)
            masks << rules().Mask(r);
        EXPECT_EQ(masks.join(u','), QString::fromLatin1(c.masks));
        // The current row follows the moved rule.
        EXPECT_EQ(frame.sgEditor->currentIndex().row(), c.current);
        EXPECT_EQ(frame.IsChanged(), c.changed);
    }
    // The moves work from inside the open editor too; trading places with
    // an equal rule is no change.
    frame.SetAuthorizedCode({Rule(1, "1%"), Rule(1, "1%")});
    QWidget *editor = openEditor(1, 0);
    ASSERT_NE(editor, nullptr);
    // The key goes to the open line editor rather than to the view.
    QTest::keyClick(editor, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(frame.sgEditor->currentIndex().row(), 0);
    EXPECT_FALSE(frame.IsChanged());
}

TEST_F(AuthorizedCodeFrameTest, AMaskKeepsOnlyItsCharactersTypedOrPasted)
{
    struct Case {
        const char *what;
        QString typed;
        QString pasted;
        QString mask;
    };
    // Letters are dropped ("1a_b%" becomes "1_%"). Persian ۱۲ and Arabic-Indic ٣٤ become 1234. The
    // mask stops at the account length of 4. A paste of "x۵y_1" is filtered the same way, to
    // "5_1".
    const Case cases[] = {
        {"letters dropped", QStringLiteral("1a_b%"), {}, QStringLiteral("1_%")},
        {"Persian and Arabic-Indic digits", QStringLiteral("۱۲٣٤"), {}, QStringLiteral("1234")},
        {"no longer than the code", QStringLiteral("123456"), {}, QStringLiteral("1234")},
        {"pasted", {}, QStringLiteral("x۵y_1"), QStringLiteral("5_1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // With no rules only the blank row is left, so row 0 is where the typing goes.
        frame.SetAuthorizedCode({});
        auto *line = qobject_cast<QLineEdit *>(openEditor(0, 0));
        ASSERT_NE(line, nullptr);
        TypeText(line, c.typed);
        // Only the paste case sets the clipboard. The other cases' typed text is the whole mask.
        if (!c.pasted.isEmpty()) {
            QApplication::clipboard()->setText(c.pasted);
            line->paste();
        }
        EXPECT_EQ(line->text(), c.mask);
    }
}

TEST_F(AuthorizedCodeFrameTest, ReadOnlyBlocksEditsAndMoves)
{
    frame.SetAuthorizedCode({Rule(1, "1%"), Rule(1, "2%", 0)});
    frame.SetReadOnly(true);
    frame.sgEditor->setCurrentIndex(cell(1, 0));
    // Making a cell current opens no editor while read-only.
    EXPECT_EQ(frame.sgEditor->indexWidget(cell(1, 0)), nullptr);
    EXPECT_FALSE(cell(1, 1).flags() & Qt::ItemIsEditable);
    // The model refuses edits, returning false.
    EXPECT_FALSE(frame.sgEditor->model()->setData(cell(1, 0), QStringLiteral("9"), Qt::EditRole));
    pressCtrl(Qt::Key_Up);
    // Both the key and the direct MoveRuleUp call leave the order and the current row as they
    // were.
    frame.MoveRuleUp();
    EXPECT_EQ(frame.AuthorizedCode(), (TAuthorizedCodeAry{Rule(1, "1%"), Rule(1, "2%", 0)}));
    EXPECT_EQ(frame.sgEditor->currentIndex().row(), 1);
    EXPECT_FALSE(frame.IsChanged());

    frame.SetReadOnly(false);
    // Once editable again, the same Ctrl+Up moves row 1 above row 0.
    pressCtrl(Qt::Key_Up);
    EXPECT_EQ(frame.AuthorizedCode(), (TAuthorizedCodeAry{Rule(1, "2%", 0), Rule(1, "1%")}));
}

TEST_F(AuthorizedCodeFrameTest, TheMaskStillBeingTypedIsARule)
{
    frame.SetAuthorizedCode({Rule(1, "1%")});
    QWidget *editor = openEditor(1, 0);
    ASSERT_NE(editor, nullptr);
    // 52 is typed into the blank row's editor and not committed.
    TypeText(editor, QStringLiteral("52"));
    // Read while the editor is still open, as Apply does.
    EXPECT_TRUE(frame.IsChanged());
    // The uncommitted 52 is already read as a type-1 rule with the allowed default.
    EXPECT_EQ(frame.AuthorizedCode(), (TAuthorizedCodeAry{Rule(1, "1%"), Rule(1, "52")}));

    // Another tab parks it with the others.
    editor = openEditor(2, 0);
    ASSERT_NE(editor, nullptr);
    TypeText(editor, QStringLiteral("7"));
    // Switching to tab 1 parks the type-1 rules with the open 7. Type 2 has no rules, so only the
    // three type-1 rules are read.
    frame.tsCodes->setCurrentIndex(1);
    EXPECT_EQ(frame.AuthorizedCode(), (TAuthorizedCodeAry{Rule(1, "1%"), Rule(1, "52"), Rule(1, "7")}));
    // Loading new rules drops what was being typed for the old ones.
    editor = openEditor(0, 0);
    ASSERT_NE(editor, nullptr);
    TypeText(editor, QStringLiteral("3"));
    // The 3 typed into row 0 is lost. After loading, only the new rule is read, and it is the new
    // baseline for IsChanged.
    frame.SetAuthorizedCode({Rule(2, "10%")});
    EXPECT_EQ(frame.AuthorizedCode(), (TAuthorizedCodeAry{Rule(2, "10%")}));
    EXPECT_FALSE(frame.IsChanged());
}

} // namespace
