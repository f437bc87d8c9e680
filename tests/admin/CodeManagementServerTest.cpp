// The code management page and the add-code dialog against a real ztserver:
// the account tree, saving with the server's answers 0, 1 and 2, adding,
// deleting and searching, with a second client changing codes meanwhile.

#include "AdminServerFixture.h"
#include "Screenshot.h"
#include "admin/AddCodingItemU.h"
#include "admin/AdminGateways.h"
#include "admin/CodeManagementFrameU.h"
#include "admin/CodeManagers.h"
#include "widgets/BgrColor.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

// CRLF separates the start of a prompter message from its final sentence, and it is also the line
// break of saved descriptions.
const QString kCRLF = QStringLiteral("\r\n");

// Turns UTF-8 literals into a QStringList to compare with children().
QStringList Texts(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out << QString::fromUtf8(t);
    return out;
}

// The data module's code edits, recorded on their way.
class RecordingEdits : public ICodeEditGateway {
public:
    qint32 SetCodingItem(qint32 CodeTypeID, const TCodingItem &CodingItem, TCodingItem &NewCodingItem,
                         QString &ErrorMessage) override
    {
        // Each item is recorded before it is forwarded, so a save the server refuses is still
        // listed.
        saved.append(CodingItem);
        return inner.SetCodingItem(CodeTypeID, CodingItem, NewCodingItem, ErrorMessage);
    }
    QString AddCodingItem(qint32 CodeTypeID, const QString &Num, const QString &Title, QString &Version,
                          QString &ErrorMessage, const QString &ParentNum) override
    {
        // The number is empty for automatic numbering and the parent is empty under the root, as
        // the add test checks.
        added << QStringList{Num, Title, ParentNum};
        return inner.AddCodingItem(CodeTypeID, Num, Title, Version, ErrorMessage, ParentNum);
    }
    bool DelCodingItem(qint32 CodeTypeID, const QString &Num, QString &ErrorMessage) override
    {
        deleted << Num;
        return inner.DelCodingItem(CodeTypeID, Num, ErrorMessage);
    }

    TdmMainGateway inner;
    QList<TCodingItem> saved;
    QList<QStringList> added; // number, title, parent
    QStringList deleted;
};

class CodeManagementServerTest : public test::AdminServerFixture {
protected:
    void SetUp() override
    {
        AdminServerFixture::SetUp();
        // The page's add button uses the dialog named by frmAddCodingItem. The tests that read
        // this dialog after btnAddCodeClick rely on that, so the global points here.
        dialog = std::make_unique<TfrmAddCodingItem>(nullptr, &edits);
        frmAddCodingItem = dialog.get();
        // The page gets the same recording gateway, so its saves and deletes are listed in edits.
        page = std::make_unique<TfrmCodeManagement>(nullptr, nullptr, &edits);
        page->resize(900, 560);
        page->show();
    }

    void TearDown() override
    {
        // The page and dialog go before AdminServerFixture::TearDown resets the data modules they
        // reach the server through.
        page.reset();
        dialog.reset();
        AdminServerFixture::TearDown();
    }

    // The node of the code with the number, or nullptr.
    QTreeWidgetItem *node(const QString &num) const
    {
        for (QTreeWidgetItemIterator it(page->tvCodes); *it; ++it) {
            // ItemIndexOfNode gives the code's index in CodingList, or -1 for the root, which is
            // skipped.
            const int index = TfrmCodeManagement::ItemIndexOfNode(*it);
            if (index >= 0 && page->CodeManager().CodingList().at(index).Num == num)
                return *it;
        }
        return nullptr;
    }
    QString numOf(const QTreeWidgetItem *item) const
    {
        const int index = TfrmCodeManagement::ItemIndexOfNode(item);
        // The root has no code, so it is reported by the word "root".
        return index >= 0 ? page->CodeManager().CodingList().at(index).Num : QStringLiteral("root");
    }
    // The numbers under the node, in order.
    QStringList children(const QTreeWidgetItem *item) const
    {
        QStringList out;
        for (int i = 0; i < item->childCount(); ++i)
            out << numOf(item->child(i));
        return out;
    }
    // A number with no node passes nullptr, which clears the selection.
    void select(const QString &num) { page->tvCodes->setCurrentItem(node(num)); }
    QStringList results() const
    {
        QStringList out;
        for (int i = 0; i < page->lbSearchResult->count(); ++i)
            out << page->lbSearchResult->item(i)->text();
        return out;
    }
    // Adds through the dialog as the user would: typed number or automatic.
    void addWithDialog(const QString &typedNum, const QString &title)
    {
        // The modal run is replaced. The lambda fills the form as a user would and clicks OK,
        // which is where the add happens. The Rejected it returns only ends the run.
        dialog->ExecModal = [&](QDialog &) {
            (typedNum.isEmpty() ? dialog->rbAuto : dialog->rbManual)->click();
            dialog->edtNum->setText(typedNum);
            dialog->edtTitle->setText(title);
            dialog->btnOK->click();
            return int(QDialog::Rejected);
        };
        page->btnAddCodeClick();
    }
    QColor colourOf(const QString &num) const
    {
        QStyleOptionViewItem option;
        // The tree's draw hook is called on a fresh option, and the text colour it sets is read
        // back.
        page->tvCodesCustomDrawItem(node(num), option);
        return option.palette.color(QPalette::Text);
    }

    // edits is declared before dialog and page, so it is destroyed after both and outlives their
    // use of it.
    RecordingEdits edits;
    std::unique_ptr<TfrmAddCodingItem> dialog;
    std::unique_ptr<TfrmCodeManagement> page;
};

TEST_F(CodeManagementServerTest, TheAccountsOpenAsATreeByLevelInTheirColours)
{
    page->SetCodeTypeID(1);
    // A failed opening leaves CodeTypeID at -1, as the last-but-one test shows. The messages then
    // explain why.
    ASSERT_EQ(page->CodeTypeID(), 1) << prompter.Messages().join(u'|').toStdString();
    EXPECT_TRUE(prompter.Calls().empty());
    EXPECT_FALSE(page->pnlProgress->isVisible());
    EXPECT_TRUE(page->tvCodes->isVisible());

    QTreeWidgetItem *root = page->RootNode();
    ASSERT_EQ(page->tvCodes->topLevelItemCount(), 1);
    EXPECT_EQ(root->text(0), QStringLiteral("حساب"));
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(TfrmCodeManagement::ItemIndexOfNode(root), -1);
    // The demo data holds 25 account codes.
    EXPECT_EQ(page->CodeManager().CodingList().size(), 25);
    EXPECT_EQ(children(root), Texts({"1000", "2000", "3000", "4000", "5000"}));
    EXPECT_EQ(children(node(QStringLiteral("1000"))), Texts({"1100", "1200"}));
    EXPECT_EQ(children(node(QStringLiteral("1100"))), Texts({"1101", "1102", "1103"}));
    EXPECT_EQ(children(node(QStringLiteral("5200"))), QStringList{QStringLiteral("5201")});
    // A node's data is its code's index in the list plus one.
    QTreeWidgetItem *cash = node(QStringLiteral("1101"));
    EXPECT_EQ(cash->text(0), QStringLiteral("صندوق - 1101"));
    // A node's data is the code's index in the list plus one, so the root's data maps to -1.
    EXPECT_EQ(cash->data(0, Qt::UserRole).toInt(),
              page->CodeManager().CodingList().indexOf(ServerCode(1, QStringLiteral("1101"))) + 1);

    EXPECT_EQ(colourOf(QStringLiteral("5000")), BgrColor(0x00000000));
    // BgrColor takes blue-green-red packed values. 0x000000FF is red, which 5200 and 1103 get as
    // codes marked inactive themselves. 0x00000080 is dark red, given to 5201, an active code
    // under the inactive 5200.
    EXPECT_EQ(colourOf(QStringLiteral("5200")), BgrColor(0x000000FF));
    EXPECT_EQ(colourOf(QStringLiteral("5201")), BgrColor(0x00000080));
    EXPECT_EQ(colourOf(QStringLiteral("1103")), BgrColor(0x000000FF));

    // The editor follows the selection.
    EXPECT_FALSE(page->btnApply->isEnabled());
    select(QStringLiteral("5200"));
    // The editor's title is the selected code's number.
    EXPECT_EQ(page->pnlEditor->title(), QStringLiteral("5200"));
    EXPECT_EQ(page->edtTitle->text(), QStringLiteral("هزینه‌های متفرقه"));
    EXPECT_TRUE(page->chInActive->isChecked());
    EXPECT_TRUE(page->btnApply->isEnabled());
    // Selecting the root clears the editor and disables Apply.
    page->tvCodes->setCurrentItem(root);
    EXPECT_EQ(page->pnlEditor->title(), QString());
    EXPECT_FALSE(page->btnApply->isEnabled());

    // Making 5200 active again turns its active child black.
    select(QStringLiteral("5200"));
    page->chInActive->setChecked(false);
    page->btnApplyClick();
    EXPECT_TRUE(prompter.Calls().empty()) << prompter.Messages().join(u'|').toStdString();
    EXPECT_EQ(colourOf(QStringLiteral("5200")), BgrColor(0x00000000));
    EXPECT_EQ(colourOf(QStringLiteral("5201")), BgrColor(0x00000000));
    // The other client confirms the save reached the server.
    EXPECT_TRUE(ServerCode(1, QStringLiteral("5200")).SelfActive);
}

TEST_F(CodeManagementServerTest, SavingAnswersAsTheServerFoundTheCode)
{
    page->SetCodeTypeID(1);
    ASSERT_EQ(page->CodeTypeID(), 1);

    // 0: saved; the node shows the new title.
    select(QStringLiteral("1101"));
    page->edtTitle->setText(QStringLiteral("صندوق مرکزی"));
    page->btnApplyClick();
    EXPECT_TRUE(prompter.Calls().empty());
    EXPECT_EQ(node(QStringLiteral("1101"))->text(0), QStringLiteral("صندوق مرکزی - 1101"));
    EXPECT_EQ(ServerCode(1, QStringLiteral("1101")).Title, QStringLiteral("صندوق مرکزی"));

    // 1: the other client saved first; its values show in the node and the editor.
    TCodingItem theirs = ServerCode(1, QStringLiteral("1102"));
    theirs.Title = QStringLiteral("بانک ملت شعبه مرکزی");
    theirs.Description = QStringLiteral("حساب جاری\r\n");
    theirs.SelfActive = false;
    TCodingItem stored;
    QString message;
    ASSERT_EQ(other->SetCodingItem(1, theirs, stored, message), 0) << message.toStdString();
    select(QStringLiteral("1102"));
    page->edtTitle->setText(QStringLiteral("بانک ملت ۲"));
    // The answer is queued for the error box that the stale save raises.
    prompter.Answer(mrOk);
    page->btnApplyClick();
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtError);
    EXPECT_TRUE(prompter.Calls().back().message.endsWith(
        kCRLF + QStringLiteral("تغییرات شما ثبت نشد. اکنون تغییرات انجام شده نمایش داده میشود.")))
        << prompter.Calls().back().message.toStdString();
    EXPECT_EQ(node(QStringLiteral("1102"))->text(0), QStringLiteral("بانک ملت شعبه مرکزی - 1102"));
    EXPECT_EQ(page->edtTitle->text(), QStringLiteral("بانک ملت شعبه مرکزی"));
    // The description's trailing CRLF does not show in the editor.
    EXPECT_EQ(page->mmoDescription->toPlainText(), QStringLiteral("حساب جاری"));
    // The other client cleared SelfActive, so the box is checked and 1102 turns red.
    EXPECT_TRUE(page->chInActive->isChecked());
    EXPECT_EQ(colourOf(QStringLiteral("1102")), BgrColor(0x000000FF));
    // Saved again now, on the server's version.
    page->edtTitle->setText(QStringLiteral("بانک ملت ۲"));
    // The page now holds the server's version, so this save goes through with no new prompt.
    page->btnApplyClick();
    EXPECT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(ServerCode(1, QStringLiteral("1102")).Title, QStringLiteral("بانک ملت ۲"));

    // 2: the other client deleted the code with its child; they go from the
    // tree and from the search results.
    select(QStringLiteral("1000"));
    // Automatic numbering under 1000, after 1100 and 1200, gives 1300. Under 1300 it then gives
    // 1301.
    addWithDialog(QString(), QStringLiteral("دارایی‌های نامشهود"));
    ASSERT_NE(node(QStringLiteral("1300")), nullptr) << prompter.Messages().join(u'|').toStdString();
    select(QStringLiteral("1300"));
    addWithDialog(QString(), QStringLiteral("سرقفلی"));
    ASSERT_NE(node(QStringLiteral("1301")), nullptr);
    page->edtSearch->setText(QStringLiteral("13"));
    page->btnSearchClick();
    EXPECT_EQ(results(), QStringList({QStringLiteral("دارایی‌های نامشهود - 1300"),
                                      QStringLiteral("سرقفلی - 1301")}));
    // The other client deletes 1300, and its child 1301 goes with it.
    ASSERT_TRUE(other->DelCodingItem(1, QStringLiteral("1300"), message)) << message.toStdString();
    select(QStringLiteral("1300"));
    page->edtTitle->setText(QStringLiteral("نامشهود"));
    prompter.Answer(mrOk);
    // The server answers 2. The page drops the node, its child and both search results.
    page->btnApplyClick();
    EXPECT_TRUE(prompter.Calls().back().message.endsWith(
        kCRLF + QStringLiteral("احتمالا توسط کاربر دیگری حذف شده است. تغییرات شما ثبت نشد. ")))
        << prompter.Calls().back().message.toStdString();
    EXPECT_EQ(node(QStringLiteral("1300")), nullptr);
    EXPECT_EQ(node(QStringLiteral("1301")), nullptr);
    EXPECT_TRUE(results().isEmpty());
    EXPECT_EQ(children(node(QStringLiteral("1000"))), Texts({"1100", "1200"}));
}

TEST_F(CodeManagementServerTest, CodesAreAddedUnderTheRootOrACodeAndDeletedWithTheirChildren)
{
    page->SetCodeTypeID(1);
    ASSERT_EQ(page->CodeTypeID(), 1);

    // Under the root: an empty parent, and "ریشه" in the automatic option.
    page->tvCodes->setCurrentItem(page->RootNode());
    // Automatic numbering under the root gives 6000, after 5000.
    addWithDialog(QString(), QStringLiteral("حساب‌های انتظامی"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("افزودن کد جدید به مجموعه کدهای حساب"));
    EXPECT_EQ(dialog->rbAuto->text(), QStringLiteral("تعیین کد به صورت خودکار، زیر ریشه"));
    // The number field's length is the account code length, 4.
    EXPECT_EQ(dialog->edtNum->maxLength(), 4);
    ASSERT_EQ(edits.added.size(), 1);
    // Automatic numbering sends an empty number, and the root sends an empty parent.
    EXPECT_EQ(edits.added.back(),
              QStringList({QString(), QStringLiteral("حساب‌های انتظامی"), QString()}));
    EXPECT_TRUE(prompter.Calls().empty()) << prompter.Messages().join(u'|').toStdString();
    EXPECT_EQ(children(page->RootNode()).last(), QStringLiteral("6000"));
    // The form was cleared for the next code.
    EXPECT_TRUE(dialog->edtTitle->text().isEmpty());

    // Under a code: automatic, then a number typed in Persian digits.
    select(QStringLiteral("1000"));
    // Under 1000 the next automatic number is 1300.
    addWithDialog(QString(), QStringLiteral("سرمایه‌گذاری‌ها"));
    EXPECT_EQ(dialog->rbAuto->text(), QStringLiteral("تعیین کد به صورت خودکار، زیر کد 1000"));
    // The number typed in Persian digits is sent as 1500.
    addWithDialog(QStringLiteral("۱۵۰۰"), QStringLiteral("پیش‌پرداخت‌ها"));
    EXPECT_EQ(edits.added.back(), QStringList({QStringLiteral("1500"), QStringLiteral("پیش‌پرداخت‌ها"),
                                               QStringLiteral("1000")}));
    EXPECT_EQ(children(node(QStringLiteral("1000"))), Texts({"1100", "1200", "1300", "1500"}));
    EXPECT_EQ(ServerCode(1, QStringLiteral("1500")).Title, QStringLiteral("پیش‌پرداخت‌ها"));
    // A new code is active, so it is drawn black.
    EXPECT_EQ(colourOf(QStringLiteral("1500")), BgrColor(0x00000000));
    EXPECT_TRUE(prompter.Calls().empty()) << prompter.Messages().join(u'|').toStdString();

    // A refused number keeps what was typed, with the server's reason.
    prompter.Answer(mrOk);
    // With clearing off, the refused title stays in the form. The duplicate 1500 gives the first
    // prompt of the test.
    dialog->chbClear->setChecked(false);
    addWithDialog(QStringLiteral("1500"), QStringLiteral("تکراری"));
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_TRUE(prompter.Calls().back().message.endsWith(kCRLF + QStringLiteral("کد مورد نظر اضافه نشد.")));
    EXPECT_EQ(dialog->edtTitle->text(), QStringLiteral("تکراری"));
    EXPECT_EQ(children(node(QStringLiteral("1000"))).size(), 4);

    // Deleting the added code takes its child along, after the question.
    select(QStringLiteral("1500"));
    // Automatic numbering under 1500 gives its child 1501.
    addWithDialog(QString(), QStringLiteral("پیش‌پرداخت بیمه"));
    ASSERT_NE(node(QStringLiteral("1501")), nullptr);
    select(QStringLiteral("1500"));
    // The warning question is answered yes, and the delete follows.
    prompter.Answer(mrYes);
    page->btnDeleteCodeClick();
    EXPECT_EQ(prompter.Calls().back().message,
              QStringLiteral("آیا کد شماره 1500 با عنوان \"پیش‌پرداخت‌ها\" و همه "
                             "فرزندان (زیر کدهای آن) را حذف میکنید؟"));
    EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtWarning);
    EXPECT_EQ(node(QStringLiteral("1500")), nullptr);
    EXPECT_EQ(node(QStringLiteral("1501")), nullptr);
    // A code the server no longer has comes back as an empty item.
    EXPECT_TRUE(ServerCode(1, QStringLiteral("1501")).Num.isEmpty());
    // The list keeps its entries.
    EXPECT_EQ(page->CodeManager().CodingList().size(), 25 + 4);

    // Another code type starts the dialog over.
    dialog->rbManual->click();
    dialog->edtNum->setText(QStringLiteral("7"));
    dialog->ExecModal = [](QDialog &) { return int(QDialog::Rejected); };
    // Exec for type 2 with no parent and code length 6 resets the dialog: automatic numbering, an
    // empty number and a disabled field.
    dialog->Exec(2, QStringLiteral("موضوع"), QString(), 6);
    EXPECT_TRUE(dialog->rbAuto->isChecked());
    EXPECT_TRUE(dialog->edtNum->text().isEmpty());
    EXPECT_FALSE(dialog->edtNum->isEnabled());
}

TEST_F(CodeManagementServerTest, SearchFindsWholeOrPartOfTitlesAndNumbers)
{
    page->SetCodeTypeID(1);
    ASSERT_EQ(page->CodeTypeID(), 1);
    select(QStringLiteral("1200"));
    addWithDialog(QStringLiteral("1234"), QStringLiteral("تاسیسات"));
    ASSERT_NE(node(QStringLiteral("1234")), nullptr);

    struct Case {
        const char *text;
        bool semi;
        std::vector<const char *> found;
    };
    // An exact "بانک" finds no title and an approximate one finds both banks. An exact search
    // finds the whole title when one letter is spelled in its Arabic form. An approximate "120"
    // finds 1200 to 1202. An empty text finds nothing.
    const Case cases[] = {
        {"12 34", false, {"تاسیسات - 1234"}},
        {"۱۲۳۴", false, {"تاسیسات - 1234"}},
        {"بانک", false, {}},
        {"بانک", true, {"بانک ملت - 1102", "بانک صادرات - 1103"}},
        {"بانك ملت", false, {"بانک ملت - 1102"}},
        {"120", true, {"دارایی‌های ثابت - 1200", "ساختمان - 1201", "وسایل نقلیه - 1202"}},
        {"", true, {}},
    };
    for (const Case &c : cases) {
        page->edtSearch->setText(QString::fromUtf8(c.text));
        page->chSemiSearch->setChecked(c.semi);
        page->btnSearchClick();
        QStringList expected;
        for (const char *f : c.found)
            expected << QString::fromUtf8(f);
        EXPECT_EQ(results(), expected) << c.text << (c.semi ? " approximate" : " exact");
    }

    // A result selects its node, and the editor follows.
    page->edtSearch->setText(QStringLiteral("بانک"));
    page->chSemiSearch->setChecked(true);
    page->btnSearchClick();
    // Item 1 is the second result, 1103.
    page->lbSearchResultClick(page->lbSearchResult->item(1));
    EXPECT_EQ(page->tvCodes->currentItem(), node(QStringLiteral("1103")));
    EXPECT_EQ(page->pnlEditor->title(), QStringLiteral("1103"));
    page->edtSearch->setText(QStringLiteral("بانک"));
    page->btnSearchClick();
    EXPECT_FALSE(test::SaveScreenshot(page.get(), QStringLiteral("code_management_accounts")).isEmpty());
}

TEST_F(CodeManagementServerTest, ADescriptionSavedAgainKeepsItsBytes)
{
    page->SetCodeTypeID(1);
    ASSERT_EQ(page->CodeTypeID(), 1);
    select(QStringLiteral("3101"));
    // The text is typed with bare line feeds, and the save sends CRLF, as the bytes below show.
    page->mmoDescription->setPlainText(QStringLiteral("آورده نقدی\nآورده غیر نقدی\n"));
    page->btnApplyClick();
    // The editor is read again from the saved code, then saved untouched.
    select(QStringLiteral("3100"));
    select(QStringLiteral("3101"));
    page->btnApplyClick();
    select(QStringLiteral("3100"));
    select(QStringLiteral("3101"));
    page->btnApplyClick();
    EXPECT_TRUE(prompter.Calls().empty()) << prompter.Messages().join(u'|').toStdString();
    // Three saves each carry exactly one CR per line feed, so reloading and saving again leaves
    // the description unchanged.
    ASSERT_EQ(edits.saved.size(), 3);
    const QString bytes = QStringLiteral("آورده نقدی\r\nآورده غیر نقدی\r\n");
    EXPECT_EQ(edits.saved.at(0).Description, bytes);
    EXPECT_EQ(edits.saved.at(1).Description, bytes);
    EXPECT_EQ(edits.saved.at(2).Description, bytes);
    EXPECT_EQ(ServerCode(1, QStringLiteral("3101")).Description, bytes);
}

TEST_F(CodeManagementServerTest, AFailedOpeningShowsWhyAndLeavesTheTreeEmpty)
{
    prompter.Answer(mrOk);
    // Code type 9 fails to open on the demo data. The error shows and the type stays unset.
    page->SetCodeTypeID(9);
    EXPECT_EQ(page->CodeTypeID(), -1);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtError);
    EXPECT_FALSE(prompter.Calls().back().message.isEmpty());
    EXPECT_EQ(page->tvCodes->topLevelItemCount(), 0);
}

TEST_F(CodeManagementServerTest, TheAddDialogAsTheUserSeesIt)
{
    page->SetCodeTypeID(1);
    select(QStringLiteral("1100"));
    // The form is shown and captured instead of run modally.
    dialog->ExecModal = [&](QDialog &form) {
        form.show();
        EXPECT_FALSE(test::SaveScreenshot(&form, QStringLiteral("add_coding_item")).isEmpty());
        return int(QDialog::Rejected);
    };
    page->btnAddCodeClick();
    EXPECT_EQ(dialog->rbAuto->text(), QStringLiteral("تعیین کد به صورت خودکار، زیر کد 1100"));
    // Titles are limited to 100 characters.
    EXPECT_EQ(dialog->edtTitle->maxLength(), 100);
}

} // namespace
