// The users and roles page with its add and password dialogs against a real
// ztserver, logged in as the administrator, with a second administrator's
// client saving meanwhile and side edits of the database.

#include "AdminServerFixture.h"
#include "ButtonInk.h"
#include "OrvelAFStandardLookup.h"
#include "Screenshot.h"
#include "SideDb.h"
#include "admin/AccessLevelFrameU.h"
#include "admin/AddRole_UserU.h"
#include "admin/AdminGateways.h"
#include "admin/AuthorizedCodeFrameU.h"
#include "admin/ChangePasswordU.h"
#include "admin/RoleUserTreeFrameU.h"
#include "admin/UserManagementFrameU.h"
#include "widgets/BgrColor.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace harkel;
using harkel::server::Database;
using harkel::test::Str;

namespace {

// Joins the reason and the follow-up question in a message box's text, as the expected messages
// below are built. A saved description also reads back with this break where a plain newline was
// typed.
const QString kCRLF = QStringLiteral("\r\n");
const QString kAccountant = QStringLiteral("حسابدار");
// These IDs are in the braced text form that GuidText gives, so they compare as text with the
// frame's IDs and turn back into QUuid through QUuid::fromString.
const QString kAccountantID = QStringLiteral("{1A2B3C4D-5E6F-4708-9A1B-2C3D4E5F6071}");
const QString kStaffID = QStringLiteral("{4D5E6F70-8192-4A3B-8C4D-5E6F708192A4}");
const QString kAuditID = QStringLiteral("{9A2E4B61-7C8D-4F30-A1B2-C3D4E5F60718}");
const QString kSupervisionID = QStringLiteral("{5E6F7081-92A3-4B4C-9D5E-6F708192A3B5}");
// The warning shown on leaving an entry whose permissions are changed and unsaved; the tests
// compare it whole.
const QString kAskLose = QStringLiteral("تغییرات سطوح دسترسی را ذخیره نکرده اید. آیا ادامه میدهید؟ اگر بله را "
                                        "انتخاب کنید همه تغییرات از دست خواهد رفت.");
// The second line of every refused password box, after kCRLF.
const QString kNotChanged = QStringLiteral("تغییر رمز عبور انجام نشد.");

// The data module's user operations, with what the page asks recorded.
class RecordingUsers : public IUserGateway {
public:
    // Every override forwards to the data module's gateway, so the server gets exactly what the
    // page sent; only some calls also leave a trace here.
    explicit RecordingUsers(TdmMain *Dm) : inner(Dm) {}

    TAccessRight GetRight(const QString &ItemName, const QString &ActionName) override
    {
        return inner.GetRight(ItemName, ActionName);
    }
    // Counts tree loads. ApplySavesAndReloadsWhatItMust compares this count before and after Apply
    // to tell whether the tree was read again.
    bool GetRole_UserList(TRole_UserList &Role_UserList, QString &ErrorMessage) override
    {
        ++lists;
        return inner.GetRole_UserList(Role_UserList, ErrorMessage);
    }
    bool GetAccessLevelStruct(TAccessLevelElementAry &Actions, TAccessLevelElementAry &Items, QStringList &ParentList,
                              QStringList &CodeTypeID, QStringList &CodeTypeLen, QStringList &CodeTypeTitle,
                              QString &ErrorMessage) override
    {
        return inner.GetAccessLevelStruct(Actions, Items, ParentList, CodeTypeID, CodeTypeLen, CodeTypeTitle,
                                          ErrorMessage);
    }
    bool GetAccessLevelInfo(bool IsRole, const QUuid &ID, QString &Name, QString &Description_FullName,
                            QString &Version, QString &Parent, bool &Active, TPermissionAry &Permissions,
                            TAuthorizedCodeAry &AuthorizedCodeAry, QString &ErrorMessage) override
    {
        // Counts reads of one entry's data.
        ++infos;
        return inner.GetAccessLevelInfo(IsRole, ID, Name, Description_FullName, Version, Parent, Active, Permissions,
                                        AuthorizedCodeAry, ErrorMessage);
    }
    qint32 SaveAccessLevelInfo(bool IsRole, const QUuid &ID, const QString &Name, const QString &Description_FullName,
                               const QString &Version, const QString &Parent, bool Active,
                               const TPermissionAry &Permissions, const TAuthorizedCodeAry &AuthorizedCodeAry,
                               QString &ErrorMessage) override
    {
        // Recorded before forwarding, so a save the server refuses is in saved too.
        saved.append({Name, Parent, Active, AuthorizedCodeAry});
        return inner.SaveAccessLevelInfo(IsRole, ID, Name, Description_FullName, Version, Parent, Active, Permissions,
                                         AuthorizedCodeAry, ErrorMessage);
    }
    bool GetRolePermissions(const QUuid &ID, TPermissionAry &Permissions, QString &ErrorMessage) override
    {
        // Stores the ID as text. A top-level role asks with the nil GUID, which
        // ATopLevelRoleShowsTheBaseColours checks here.
        parentsAsked << GuidText(ID);
        return inner.GetRolePermissions(ID, Permissions, ErrorMessage);
    }
    bool AddRole(const QString &Title, const QString &ParentRoleID, QString &ID, QString &ErrorMessage) override
    {
        return inner.AddRole(Title, ParentRoleID, ID, ErrorMessage);
    }
    bool AddUser(const QString &Name, const QString &RoleID, QString &ID, QString &ErrorMessage) override
    {
        return inner.AddUser(Name, RoleID, ID, ErrorMessage);
    }
    bool DeleteRole(const QString &ID, QString &ErrorMessage) override { return inner.DeleteRole(ID, ErrorMessage); }
    bool DeleteUser(const QString &ID, QString &ErrorMessage) override { return inner.DeleteUser(ID, ErrorMessage); }
    bool SetSelfPassword(const QString &Password, const QString &OldPassword, QString &ErrorMessage) override
    {
        // Both password paths count into one number, so a test checks only how many reached the
        // server, not which kind.
        ++passwordCalls;
        return inner.SetSelfPassword(Password, OldPassword, ErrorMessage);
    }
    bool SetPassword(const QUuid &ID, const QString &Password, QString &ErrorMessage) override
    {
        ++passwordCalls;
        return inner.SetPassword(ID, Password, ErrorMessage);
    }

    // The parts of a save that the tests check: the name, the parent as GUID text, the active box
    // and the authorized-code rules.
    struct Saved {
        QString name;
        QString parent;
        bool active;
        TAuthorizedCodeAry rules;
    };
    // Declared before the counters, though it holds only the module pointer given to the
    // constructor.
    TdmMainGateway inner;
    int lists = 0;
    int infos = 0;
    int passwordCalls = 0;
    QList<Saved> saved;
    QStringList parentsAsked;
};

// Saves a picture of the widget once its layout has settled.
bool Shot(QWidget *widget, const char *name)
{
    // Lets pending events run so the layout has settled before the grab. The result counts as
    // saved only when SaveScreenshot returns something non-empty.
    QTest::qWait(50);
    return !test::SaveScreenshot(widget, QString::fromLatin1(name)).isEmpty();
}

// The tree as text: each node's name, its children in brackets.
QString TreeText(const QTreeWidgetItem *node)
{
    // A leaf gives just its name. A node A whose children are B, which holds C, and D gives
    // "A[B[C],D]".
    QString text = node->text(0);
    if (node->childCount() == 0)
        return text;
    QStringList children;
    for (int i = 0; i < node->childCount(); ++i)
        children << TreeText(node->child(i));
    return text + QStringLiteral("[") + children.join(u',') + QStringLiteral("]");
}

// Adds to the logged-in server fixture a recording gateway, the two dialogs, a visible host window
// and the users page shown on it.
class UserManagementServerTest : public test::AdminServerFixture {
protected:
    void SetUp() override
    {
        AdminServerFixture::SetUp();
        // Made before the dialogs and the page, which all take its pointer.
        users = std::make_unique<RecordingUsers>(dm.get());
        addDialog = std::make_unique<TfrmAddRole_User>(nullptr, users.get());
        // The page opens these dialog instances, so each test can replace their ExecModal and
        // drive them without a real modal loop.
        frmAddRole_User = addDialog.get();
        passwordDialog = std::make_unique<TfrmChangePassword>(nullptr, users.get());
        frmChangePassword = passwordDialog.get();
        host = std::make_unique<QWidget>();
        // A fixed size, shown on screen, gives mouse clicks and screenshots a real geometry.
        host->resize(1200, 860);
        host->show();
        page = OpenPage();
    }

    void TearDown() override
    {
        // The host goes first, taking what is shown on it. page is a QPointer, so it reads null
        // afterwards rather than dangling.
        host.reset();
        passwordDialog.reset();
        addDialog.reset();
        AdminServerFixture::TearDown();
    }

    TfrmUserManagement *OpenPage()
    {
        // Made with no parent, then shown on the host. A second call makes another page on the
        // same host, as TheAddDialogReachesOnlyTheNewestPage does.
        auto *made = new TfrmUserManagement(nullptr, users.get());
        made->ShowOn(host.get());
        return made;
    }

    QTreeWidget *tree() const { return page->frmRoleUserTree1->tvRoleUser; }
    TfrmAccessLevel &frame() const { return *page->frmAccessLevel1; }
    QTreeWidgetItem *node(const QString &name) const
    {
        // Walks every item in tree order and returns the first whose name matches, or null when
        // none does.
        for (QTreeWidgetItemIterator it(tree()); *it; ++it)
            if ((*it)->text(0) == name)
                return *it;
        return nullptr;
    }
    QString selected() const { return page->frmRoleUserTree1->GetSelectedText(); }
    void select(const QString &name)
    {
        QTreeWidgetItem *item = node(name);
        // An ASSERT in a void helper ends only this helper, so the calling test goes on after the
        // failure is reported.
        ASSERT_NE(item, nullptr) << Str(name);
        page->frmRoleUserTree1->SelectNode(item);
    }
    QString treeText() const
    {
        // Top-level nodes are joined with "|", each in TreeText's form, so two roots A with child
        // B and C give "A[B]|C".
        QStringList top;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            top << TreeText(tree()->topLevelItem(i));
        return top.join(u'|');
    }
    // The buttons change password, apply, delete and add, as "1" enabled and "0" not.
    QString buttons() const
    {
        // For example, "1110" has change password, apply and delete enabled and add disabled, as
        // for a selected user.
        QString out;
        for (const QToolButton *b : {page->btnChangePassword, page->btnApply, page->btnDelete, page->btnAdd})
            out += b->isEnabled() ? u'1' : u'0';
        return out;
    }
    // Sets the voucher's cell of the action in the documents grid.
    void setVoucherCell(const char *action, QVariant value, int role = Qt::CheckStateRole)
    {
        // Row 0 of the documents grid is taken as the voucher. Every column whose action matches
        // is set. If none matches, nothing changes and nothing fails.
        TAccessLevelGridModel *model = frame().ModelOfKind(QStringLiteral("ZTDoc"));
        for (int c = 0; c < model->columnCount(); ++c) {
            if (model->Column(c).ActionName == QLatin1String(action)) {
                ASSERT_TRUE(model->setData(model->index(0, c), value, role)) << action;
            }
        }
    }
    QModelIndex cellOf(const QString &kind, const QString &item, const QString &action) const
    {
        TAccessLevelGridModel *model = frame().ModelOfKind(kind);
        // Looks for the row by item name and the column by action name. An invalid index comes
        // back when either is missing, and its data is then empty.
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->Row(r).Name == item && model->Column(c).ActionName == action)
                    return model->index(r, c);
        return {};
    }
    // What another administrator's client reads of a user or role.
    struct Record {
        // Filled by GetAccessLevelInfo; active starts false so a failed read cannot look active.
        QString name, description, version, parent;
        bool active = false;
        TPermissionAry permissions;
        TAuthorizedCodeAry rules;
    };
    Record Read(TdmMain &module, bool isRole, const QString &id)
    {
        Record r;
        QString error;
        // Takes any data module, so the same check reads through the test's own login or through a
        // second administrator's. EXPECT lets the test go on with an empty record after a failed
        // read.
        EXPECT_TRUE(module.GetAccessLevelInfo(isRole, QUuid::fromString(id), r.name, r.description, r.version, r.parent,
                                              r.active, r.permissions, r.rules, error))
            << Str(error);
        return r;
    }
    // All box texts so far, joined with "|", for failure output and for comparing whole sequences.
    QString messages() const { return prompter.Messages().join(u'|'); }

    std::unique_ptr<RecordingUsers> users;
    std::unique_ptr<TfrmAddRole_User> addDialog;
    std::unique_ptr<TfrmChangePassword> passwordDialog;
    std::unique_ptr<QWidget> host;
    // A QPointer, so the tests can see that the page is gone once its host or a delete has
    // destroyed it.
    QPointer<TfrmUserManagement> page;
};

TEST_F(UserManagementServerTest, ShowsTheRolesThreeDeepWithNothingSelected)
{
    // Loading the page with the seeded database shows no box at all.
    EXPECT_TRUE(prompter.Calls().empty()) << Str(messages());
    int count = 0;
    for (QTreeWidgetItemIterator it(tree()); *it; ++it)
        ++count;
    // Nine nodes, the same count as the page's list of roles and users.
    EXPECT_EQ(count, 9);
    EXPECT_EQ(page->Role_UserList().size(), 9u);
    EXPECT_EQ(treeText(), QStringLiteral("کارکنان[حسابداری[سرپرستی حسابداری[سرپرست],بایگانی,حسابدار],بازرسی[بازرس]]|"
                                         "مدیر"));
    // With no current item, every button is off and the frame is read-only.
    EXPECT_EQ(tree()->currentItem(), nullptr);
    EXPECT_EQ(buttons(), QStringLiteral("0000"));
    EXPECT_TRUE(frame().Readonly());
    EXPECT_FALSE(frame().pnlRoleUser->isEnabled());
    // The parent list holds the four roles; the grids their items.
    EXPECT_EQ(frame().afscbParent->count(), 4);
    EXPECT_EQ(frame().ModelOfKind(QStringLiteral("ZTMisc"))->rowCount(), 10);
    EXPECT_GE(frame().ModelOfKind(QStringLiteral("ZTDoc"))->columnCount(), 15);
    EXPECT_EQ(frame().frmAuthorizedCode1->tsCodes->count(), 4);
    // The screenshot is also checked, so a failed save counts as a failure.
    EXPECT_TRUE(Shot(page, "users_page_shown"));
}

TEST_F(UserManagementServerTest, TheAccountantLoadsWithItsOwnEntryAndRules)
{
    // The accountant is a user: its own data has one permission, PDF, and six authorized-code
    // rules, and it enables change password, apply and delete, but not add.
    select(kAccountant);
    EXPECT_TRUE(prompter.Calls().empty()) << Str(messages());
    EXPECT_EQ(selected(), kAccountant);
    EXPECT_FALSE(frame().IsRole());
    EXPECT_EQ(frame().SelfName(), kAccountant);
    EXPECT_EQ(GuidText(frame().SelfID()), kAccountantID);
    EXPECT_EQ(frame().edtFullName->text(), QStringLiteral("زهرا کاظمی"));
    EXPECT_EQ(frame().afscbParent->currentText(), QStringLiteral("حسابداری"));
    ASSERT_EQ(frame().SelfPermissions().size(), 1);
    EXPECT_EQ(frame().SelfPermissions().first().ActionName, QStringLiteral("PDF"));
    EXPECT_EQ(frame().SelfAuthorizedCodeAry().size(), 6);
    EXPECT_EQ(buttons(), QStringLiteral("1110"));
    EXPECT_FALSE(frame().Readonly());
    EXPECT_FALSE(frame().IsChanged());
    // The parent's values colour the cells: Save is the accounting role's.
    const QModelIndex save = cellOf(QStringLiteral("ZTDoc"), QStringLiteral("DocVoucher"), QStringLiteral("Save"));
    EXPECT_EQ(save.data(Qt::ToolTipRole).toString(), QStringLiteral("حسابداری"));
    EXPECT_EQ(save.data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));

    // Each tab, for a look.
    const char *tabs[] = {"users_page_docs", "users_page_reports", "users_page_tools", "users_page_rules"};
    // Index i of the tab widget matches tabs[i].
    for (int i = 0; i < 4; ++i) {
        frame().pcAccess->setCurrentIndex(i);
        EXPECT_TRUE(Shot(page, tabs[i]));
    }
}

TEST_F(UserManagementServerTest, MovingOffUnsavedChangesAsksFirst)
{
    select(kAccountant);
    setVoucherCell("Delete", int(Qt::Checked));
    ASSERT_TRUE(frame().IsChanged());

    // Answering No keeps both the selection and the unsaved change.
    prompter.Answer(mrNo);
    select(QStringLiteral("بازرس"));
    EXPECT_EQ(prompter.Calls().back().message, kAskLose);
    EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtWarning);
    EXPECT_EQ(selected(), kAccountant);
    EXPECT_EQ(frame().SelfName(), kAccountant);
    EXPECT_TRUE(frame().IsChanged());
    // A click answered the same way leaves the highlight on the shown entry.
    prompter.Answer(mrNo);
    QTreeWidgetItem *auditor = node(QStringLiteral("بازرس"));
    tree()->scrollToItem(auditor);
    // The click goes through the viewport at the item's centre, after scrolling it into view, so
    // it takes the real mouse path rather than SelectNode.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(auditor).center());
    EXPECT_EQ(prompter.Calls().size(), 2u);
    EXPECT_EQ(tree()->selectedItems(), QList<QTreeWidgetItem *>{node(kAccountant)});
    EXPECT_EQ(frame().SelfName(), kAccountant);

    // Yes moves on and drops the change, so nothing is left to ask about.
    prompter.Answer(mrYes);
    select(QStringLiteral("بازرس"));
    EXPECT_EQ(selected(), QStringLiteral("بازرس"));
    EXPECT_EQ(frame().SelfName(), QStringLiteral("بازرس"));
    EXPECT_FALSE(frame().IsChanged());
    // The change went with it.
    select(kAccountant);
    // Back on the accountant, still one permission and no new box: the checked Delete cell was
    // thrown away with the move.
    EXPECT_EQ(frame().SelfPermissions().size(), 1);
    EXPECT_EQ(prompter.Calls().size(), 3u);

    // Closing asks too; No keeps the page.
    setVoucherCell("Delete", int(Qt::Checked));
    // Close reports through its reference argument whether the page may close. No sets it false
    // and Yes sets it true again.
    bool allow = true;
    prompter.Answer(mrNo);
    page->Close(allow);
    EXPECT_FALSE(allow);
    prompter.Answer(mrYes);
    page->Close(allow);
    EXPECT_TRUE(allow);
}

TEST_F(UserManagementServerTest, ApplySavesAndReloadsWhatItMust)
{
    select(kAccountant);
    const QString versionBefore = frame().Version();
    setVoucherCell("Delete", int(Qt::Checked));
    // Taken after the changes, so any tree reload caused by Apply shows as a difference.
    const int lists = users->lists;
    page->btnApplyClick();
    EXPECT_TRUE(prompter.Calls().empty()) << Str(messages());
    // Neither name nor parent changed: only the user's own data is read again.
    EXPECT_EQ(users->lists, lists);
    // Every save gives a new version.
    EXPECT_NE(frame().Version(), versionBefore);
    EXPECT_FALSE(frame().IsChanged());
    // The one permission from the seed plus the checked Delete, both on the page and as another
    // read sees it.
    EXPECT_EQ(frame().SelfPermissions().size(), 2);
    EXPECT_EQ(Read(*dm, false, kAccountantID).permissions.size(), 2);
    // The parent goes to the server as GUID text, not as the title shown in the drop-down.
    EXPECT_EQ(users->saved.last().parent, QStringLiteral("{6C1F0E52-3D4B-4A8E-9F21-0B7D5C3A9E11}"));
    EXPECT_EQ(users->saved.last().rules.size(), 6);

    // A new name: the tree is read again and the user selected in it.
    frame().edtName->setText(QStringLiteral("حسابدار ارشد"));
    page->btnApplyClick();
    EXPECT_TRUE(prompter.Calls().empty()) << Str(messages());
    EXPECT_EQ(users->lists, lists + 1);
    EXPECT_EQ(selected(), QStringLiteral("حسابدار ارشد"));
    EXPECT_EQ(node(kAccountant), nullptr);
    EXPECT_EQ(frame().SelfName(), QStringLiteral("حسابدار ارشد"));
    EXPECT_FALSE(frame().IsChanged());

    // Moved under another role: the tree follows.
    frame().afscbParent->setCurrentIndex(frame().afscbParent->findText(QStringLiteral("بازرسی")));
    // Setting the index in code does not emit activated, which Qt emits only on a user's choice,
    // so the test emits it for the frame to see the new parent.
    emit frame().afscbParent->activated(frame().afscbParent->currentIndex());
    page->btnApplyClick();
    EXPECT_TRUE(prompter.Calls().empty()) << Str(messages());
    EXPECT_EQ(node(QStringLiteral("حسابدار ارشد"))->parent()->text(0), QStringLiteral("بازرسی"));
    EXPECT_EQ(Read(*dm, false, kAccountantID).parent, kAuditID);
}

TEST_F(UserManagementServerTest, ApplyAfterAnotherAdministratorSavedOffersToReload)
{
    // A second client under the same administrator name, saving beside the page.
    std::unique_ptr<TdmMain> second = SignIn(Database::adminUserName());
    select(kAccountant);
    // The other administrator saves the accountant meanwhile.
    Record other = Read(*second, false, kAccountantID);
    QString error;
    // Saves with the version it just read, so the server accepts it, returning 0, and the page's
    // copy becomes stale.
    ASSERT_EQ(second->SaveAccessLevelInfo(false, QUuid::fromString(kAccountantID), other.name,
                                          QStringLiteral("زهرا کاظمی نژاد"), other.version, other.parent, true,
                                          other.permissions, other.rules, error),
              0)
        << Str(error);

    setVoucherCell("Delete", int(Qt::Checked));
    // No to the offer to reload: the page keeps the unsaved change and nothing is saved.
    prompter.Answer(mrNo);
    page->btnApplyClick();
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(prompter.Calls()[0].buttons, mbYesNo);
    EXPECT_TRUE(prompter.Calls()[0].message.endsWith(
        kCRLF + QStringLiteral("آیا صفحه را به روزرسانی می کنید؟ در صورتی که بلی را انتخاب کنید همه تغییرات شما از "
                               "دست خواهد رفت.")))
        << Str(messages());
    // No keeps the change on the page.
    EXPECT_TRUE(frame().IsChanged());

    // Yes reloads: the other client's full name appears and the page's change is gone.
    prompter.Answer(mrYes);
    page->btnApplyClick();
    EXPECT_EQ(prompter.Calls().size(), 2u);
    EXPECT_EQ(selected(), kAccountant);
    EXPECT_EQ(frame().edtFullName->text(), QStringLiteral("زهرا کاظمی نژاد"));
    EXPECT_FALSE(frame().IsChanged());
    EXPECT_EQ(frame().SelfPermissions().size(), 1);
}

TEST_F(UserManagementServerTest, AddingAUserUnderARoleSelectsIt)
{
    struct Case {
        const char *what;
        bool closeAfter;
        QStringList names;
    };
    // closeAfter sets the dialog's close box. Checked, one OK accepts and closes. Unchecked, the
    // dialog stays open after each OK.
    const Case cases[] = {
        {"one, and the dialog closes", true, {QStringLiteral("ممیز")}},
        {"two, the dialog staying open", false, {QStringLiteral("ممیز دوم"), QStringLiteral("ممیز سوم")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        select(QStringLiteral("بازرسی"));
        EXPECT_TRUE(page->btnAdd->isEnabled());
        QStringList nameFields;
        int result = -1;
        // Reset each round so the result left by the earlier case cannot pass for this one's.
        addDialog->setResult(QDialog::Rejected);
        // Runs in place of the modal loop: it fills and presses the dialog, then returns the
        // result the dialog holds.
        addDialog->ExecModal = [&](QDialog &dialog) {
            EXPECT_EQ(addDialog->lblParent->text(), QStringLiteral("نقش:بازرسی"));
            EXPECT_TRUE(addDialog->chbClose->isChecked());
            EXPECT_FALSE(addDialog->IsRole());
            addDialog->chbClose->setChecked(c.closeAfter);
            for (const QString &name : c.names) {
                addDialog->edtName_Title->setText(name);
                addDialog->btnOK->click();
                // The name field as it stands after each OK, so the test can see whether it was
                // emptied.
                nameFields << addDialog->edtName_Title->text();
            }
            result = dialog.result();
            return result;
        };
        page->btnAddClick();
        EXPECT_TRUE(prompter.Calls().empty()) << Str(messages());
        // Only a closing dialog reaches Accepted; an open one keeps the Rejected set above.
        EXPECT_EQ(result, c.closeAfter ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // Without closing, the name is emptied for the next one.
        EXPECT_EQ(nameFields.last().isEmpty(), !c.closeAfter);
        for (const QString &name : c.names) {
            ASSERT_NE(node(name), nullptr) << Str(name);
            EXPECT_EQ(node(name)->parent()->text(0), QStringLiteral("بازرسی"));
        }
        // The last name added is both selected and shown.
        EXPECT_EQ(selected(), c.names.last());
        EXPECT_EQ(frame().SelfName(), c.names.last());
    }

    // A role under a role, and an empty name refused before the server.
    select(QStringLiteral("حسابداری"));
    addDialog->ExecModal = [&](QDialog &dialog) {
        addDialog->rbRole->click();
        EXPECT_EQ(addDialog->Label2->text(), QStringLiteral("عنوان:"));
        EXPECT_EQ(addDialog->lblParent->text(), QStringLiteral("نقش والد: حسابداری"));
        // A title of blanks only is refused with a box, answered Ok, and the dialog stays open for
        // the real title.
        addDialog->edtName_Title->setText(QStringLiteral("  "));
        prompter.Answer(mrOk);
        addDialog->btnOK->click();
        addDialog->edtName_Title->setText(QStringLiteral("خزانه"));
        addDialog->btnOK->click();
        return dialog.result();
    };
    page->btnAddClick();
    // The refusal is the only box, so the blank title never became a server call that failed.
    EXPECT_EQ(messages(), QStringLiteral("عنوان تعیین نشده است."));
    EXPECT_EQ(selected(), QStringLiteral("خزانه"));
    EXPECT_TRUE(frame().IsRole());
    EXPECT_EQ(node(QStringLiteral("خزانه"))->parent()->text(0), QStringLiteral("حسابداری"));

    // With unsaved changes the dialog opens only after Yes.
    select(QStringLiteral("بازرسی"));
    setVoucherCell("Delete", int(Qt::Checked));
    int opened = 0;
    addDialog->ExecModal = [&](QDialog &) {
        ++opened;
        return int(QDialog::Rejected);
    };
    // Answers are used in order, one per box: No for the first click, Yes for the second.
    prompter.Answer(mrNo).Answer(mrYes);
    page->btnAddClick();
    EXPECT_EQ(opened, 0);
    page->btnAddClick();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(prompter.Calls().back().message,
              QStringLiteral("تغییرات سطوح دسترسی را ذخیره نکرده اید. آیا ادامه میدهید؟ اگر بله را انتخاب کنید پس از "
                             "ایجاد کاربر/نقش جدید، همه تغییرات از دست خواهد رفت."));
}

TEST_F(UserManagementServerTest, DeletingSelectsTheParentOrShowsWhyNot)
{
    select(QStringLiteral("بازرس"));
    // Yes to the confirmation. The removed user's role then becomes the selection.
    prompter.Answer(mrYes);
    page->btnDeleteClick();
    EXPECT_EQ(messages(), QStringLiteral("آیا بازرس را حذف می کنید؟"));
    EXPECT_EQ(node(QStringLiteral("بازرس")), nullptr);
    EXPECT_EQ(selected(), QStringLiteral("بازرسی"));
    EXPECT_TRUE(frame().IsRole());

    // A role that still has users stays, with the server's reason.
    select(QStringLiteral("حسابداری"));
    // Yes to the confirmation and Ok to the error that follows. Three boxes in all: the first
    // delete's question, this one, and the server's refusal.
    prompter.Answer(mrYes).Answer(mrOk);
    page->btnDeleteClick();
    ASSERT_EQ(prompter.Calls().size(), 3u);
    EXPECT_EQ(prompter.Calls()[2].type, TMsgDlgType::mtError);
    // The server's reason comes first, then the page's own line after kCRLF.
    EXPECT_EQ(prompter.Calls()[2].message,
              QStringLiteral("نقش «حسابداری» زیرنقش یا کاربر دارد؛ نخست آنها را حذف یا جابجا کنید.") + kCRLF +
                  QStringLiteral("کاربر/نقش مورد نظر حذف نشد."));
    EXPECT_NE(node(QStringLiteral("حسابداری")), nullptr);
    EXPECT_EQ(selected(), QStringLiteral("حسابداری"));

    // No keeps it without asking the server.
    prompter.Answer(mrNo);
    page->btnDeleteClick();
    EXPECT_NE(node(QStringLiteral("حسابداری")), nullptr);
}

TEST_F(UserManagementServerTest, TheAdministratorIsReadOnlyHoweverWrittenAndAReadOnlyRoleStillAdds)
{
    // Users named as the administrator with other letters and blanks, and a
    // read-only role, written beside the server.
    {
        // Writes to the database file beside the server. The scope ends it before the page reads
        // again.
        test::SideDb side(dbPath());
        const QString names[] = {QStringLiteral("مدير"), QStringLiteral("مـدیر"), QStringLiteral("مد یر ")};
        int n = 0;
        for (const QString &name : names) {
            // IDs ending in 1, 2 and 3, one for each extra user, all put under kAuditID.
            const QString id = QStringLiteral("{00000000-0000-4000-8000-00000000000%1}").arg(++n);
            side.exec(QStringLiteral("INSERT INTO users (id, name, full_name, salt, password_hash, active, "
                                     "permissions, version) VALUES (?, ?, '', '', '', 1, '[]', 'v')"),
                      {id, name});
            side.exec(QStringLiteral("INSERT INTO user_roles (user_id, role_id) VALUES (?, ?)"), {id, kAuditID});
        }
        // Marks kSupervisionID's role read-only, so the table below shows how such a role behaves.
        side.exec(QStringLiteral("UPDATE roles SET readonly = 1 WHERE id = ?"), {kSupervisionID});
    }
    // Reads the list again so the side rows appear in the tree.
    page->btnRefreshClick();
    struct Case {
        QString name;
        const char *buttons;
        bool readonly;
    };
    // Every spelling of the administrator turns all buttons off and makes the frame read-only. The
    // read-only role still enables Add alone; the ordinary role enables all but change password.
    const Case cases[] = {
        {QStringLiteral("مدیر"), "0000", true},    {QStringLiteral("مدير"), "0000", true},
        {QStringLiteral("مـدیر"), "0000", true},   {QStringLiteral("مد یر "), "0000", true},
        {QStringLiteral("بازرس"), "1110", false},  {QStringLiteral("سرپرستی حسابداری"), "0001", true},
        {QStringLiteral("بازرسی"), "0111", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(Str(c.name));
        select(c.name);
        EXPECT_EQ(selected(), c.name);
        EXPECT_EQ(buttons(), QString::fromLatin1(c.buttons));
        EXPECT_EQ(frame().Readonly(), c.readonly);
        EXPECT_EQ(frame().pnlRoleUser->isEnabled(), !c.readonly);
        const QModelIndex cell = cellOf(QStringLiteral("ZTDoc"), QStringLiteral("DocVoucher"), QStringLiteral("Save"));
        // Grid cells can be checked only when the frame is editable.
        EXPECT_EQ(bool(cell.flags() & Qt::ItemIsUserCheckable), !c.readonly);
    }
    EXPECT_TRUE(prompter.Calls().empty()) << Str(messages());
}

TEST_F(UserManagementServerTest, ATopLevelRoleShowsTheBaseColours)
{
    select(QStringLiteral("کارکنان"));
    EXPECT_TRUE(prompter.Calls().empty()) << Str(messages());
    // No parent: the server is asked with the empty GUID.
    EXPECT_EQ(users->parentsAsked.last(), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    // With no parent role, the Save cell's tooltip and colour come from the base values.
    const QModelIndex save = cellOf(QStringLiteral("ZTDoc"), QStringLiteral("DocVoucher"), QStringLiteral("Save"));
    EXPECT_EQ(save.data(Qt::ToolTipRole).toString(), QStringLiteral("زمینه"));
    EXPECT_EQ(save.data(Qt::BackgroundRole).value<QColor>(), BgrColor(0x000FC8FF));
    // The role's own Main back to inherited: the base's 0 in a drop-down cell.
    const QModelIndex main = cellOf(QStringLiteral("ZTDoc"), QStringLiteral("DocVoucher"), QStringLiteral("Main"));
    EXPECT_EQ(main.data(Qt::ToolTipRole).toString(), QStringLiteral("کارکنان"));
    // Choosing the inherit entry through the edit role changes the role's own value in the
    // drop-down cell, so the tooltip and colour turn to the base's.
    ASSERT_TRUE(frame().ModelOfKind(QStringLiteral("ZTDoc"))->setData(main, QStringLiteral("ارث برنده"), Qt::EditRole));
    EXPECT_EQ(main.data(Qt::ToolTipRole).toString(), QStringLiteral("زمینه"));
    EXPECT_EQ(main.data(Qt::BackgroundRole).value<QColor>(), BgrColor(0x00251DFF));
}

TEST_F(UserManagementServerTest, ARoleIsSavedWithItsOwnReadOnlyFlag)
{
    // An active user first: its box would say "not inactive".
    select(kAccountant);
    select(QStringLiteral("بازرسی"));
    // A typed plain newline comes back from the server as CRLF.
    frame().mmoDescription->setPlainText(QStringLiteral("مشاهده\nبدون تغییر"));
    page->btnApplyClick();
    EXPECT_TRUE(prompter.Calls().empty()) << Str(messages());
    ASSERT_FALSE(users->saved.isEmpty());
    // The role's box went to the server as false, not the true left over from the active user
    // shown before.
    EXPECT_FALSE(users->saved.last().active);
    EXPECT_EQ(Read(*dm, true, kAuditID).description, QStringLiteral("مشاهده\r\nبدون تغییر"));
    test::SideDb side(dbPath());
    // The readonly column of the role stays 0 after the save.
    EXPECT_EQ(side.count(QStringLiteral("SELECT readonly FROM roles WHERE title = 'بازرسی'")), 0);
}

TEST_F(UserManagementServerTest, ThePasswordDialogChecksAndTheServerJudges)
{
    struct Case {
        const char *what;
        const char *user; // "" for the own password
        QString current, new1, new2;
        QString message; // the box shown
        bool accepted;
    };
    // Only the mismatch is refused by the dialog itself. The wrong current password and the empty
    // new one go to the server and come back refused.
    const Case cases[] = {
        {"a mismatch", "", QStringLiteral("1234"), QStringLiteral("1111"), QStringLiteral("2222"),
         QStringLiteral("رمز عبور جدید با تکرار آن متفاوت است") + kCRLF + kNotChanged, false},
        {"a wrong current password", "", QStringLiteral("9999"), QStringLiteral("1111"), QStringLiteral("1111"),
         QStringLiteral("رمز عبور فعلی درست نیست.") + kCRLF + kNotChanged, false},
        {"an empty new password",
         "",
         QStringLiteral("1234"),
         {},
         {},
         QStringLiteral("رمز عبور جدید خالی است.") + kCRLF + kNotChanged,
         false},
        {"another user's",
         "بازرس",
         {},
         QStringLiteral("5678"),
         QStringLiteral("5678"),
         QStringLiteral("رمز عبور با موفقیت تغییر داده شد."),
         true},
        {"the own", "", QStringLiteral("1234"), QStringLiteral("4321"), QStringLiteral("4321"),
         QStringLiteral("رمز عبور با موفقیت تغییر داده شد."), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An empty user string means the administrator's own password.
        const bool own = !*c.user;
        int result = -1;
        passwordDialog->ExecModal = [&](QDialog &dialog) {
            // The current-password field is used only for the own password; for another user it is
            // disabled.
            EXPECT_EQ(passwordDialog->edtPassword->isEnabled(), own);
            EXPECT_EQ(passwordDialog->Label1->isEnabled(), own);
            EXPECT_TRUE(passwordDialog->edtNewPassword1->text().isEmpty());
            if (own)
                passwordDialog->edtPassword->setText(c.current);
            passwordDialog->edtNewPassword1->setText(c.new1);
            passwordDialog->edtNewPassword2->setText(c.new2);
            // Queued before OK, for whichever box the click brings up.
            prompter.Answer(mrOk);
            passwordDialog->btnOK->click();
            result = dialog.result();
            return result;
        };
        // Cleared so each case's result comes from its own click.
        passwordDialog->setResult(0);
        if (own) {
            // The own password opens the dialog directly; another user's goes through the page,
            // after that user is selected.
            passwordDialog->Exec();
        } else {
            select(QString::fromUtf8(c.user));
            page->btnChangePasswordClick();
        }
        ASSERT_FALSE(prompter.Calls().empty());
        EXPECT_EQ(prompter.Calls().back().message, c.message);
        EXPECT_EQ(prompter.Calls().back().type, c.accepted ? TMsgDlgType::mtInformation : TMsgDlgType::mtError);
        EXPECT_EQ(result == QDialog::Accepted, c.accepted);
    }
    // The mismatch never reached the server.
    EXPECT_EQ(users->passwordCalls, 4);
    // The new passwords hold.
    auto channel = connect();
    EXPECT_FALSE(admitAndLogin(*channel, QStringLiteral("بازرس"), QStringLiteral("5678")).isEmpty());
    auto admin = connect();
    EXPECT_FALSE(admitAndLogin(*admin, Database::adminUserName(), QStringLiteral("4321")).isEmpty());
    // The fields show stars and keep no undo.
    passwordDialog->edtNewPassword1->setText(QStringLiteral("ab"));
    EXPECT_EQ(passwordDialog->edtNewPassword1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(passwordDialog->edtNewPassword1->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter), int('*'));
    EXPECT_EQ(passwordDialog->edtNewPassword1->contextMenuPolicy(), Qt::NoContextMenu);
    // Ctrl+Z does nothing, so the text set just before stays.
    QTest::keyClick(passwordDialog->edtNewPassword1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(passwordDialog->edtNewPassword1->text(), QStringLiteral("ab"));
}

TEST_F(UserManagementServerTest, AListWithAnOrphanOrACycleKeepsTheFormerTreeUsable)
{
    struct Case {
        const char *what;
        QString sql;
        QString message;
    };
    // The orphan case points kAuditID's parent at an ID with no role. The cycle case points
    // kStaffID's parent at kSupervisionID, closing a loop.
    const Case cases[] = {
        {"an orphan",
         QStringLiteral("UPDATE roles SET parent = '{DEADBEEF-0000-4000-8000-000000000000}' WHERE id = '") + kAuditID +
             QStringLiteral("'"),
         QStringLiteral("وجود والد غیر معتبر")},
        {"a cycle",
         QStringLiteral("UPDATE roles SET parent = '") + kSupervisionID + QStringLiteral("' WHERE id = '") + kStaffID +
             QStringLiteral("'"),
         QStringLiteral("وجود حلقه در مجموعه والدها")},
    };
    const QString before = treeText();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        select(kAccountant);
        // A temporary SideDb, closed at the end of the statement, before the refresh reads the
        // list.
        test::SideDb(dbPath()).exec(c.sql);
        // The count so far, so each case expects exactly one new box: the refused list's.
        const size_t asked = prompter.Calls().size();
        prompter.Answer(mrOk);
        page->btnRefreshClick();
        ASSERT_EQ(prompter.Calls().size(), asked + 1);
        EXPECT_EQ(prompter.Calls().back().message, c.message);
        // The tree is the one before, and every node of it works.
        EXPECT_EQ(treeText(), before);
        EXPECT_EQ(selected(), kAccountant);
        EXPECT_EQ(frame().SelfName(), kAccountant);
        EXPECT_FALSE(frame().IsChanged());
        select(QStringLiteral("بازرس"));
        EXPECT_EQ(frame().SelfName(), QStringLiteral("بازرس"));
        // A semi search on the old tree finds three names, and choosing the third selects and
        // loads it without a box.
        page->edtSearch->setText(QStringLiteral("حساب"));
        page->btnSearchClick();
        ASSERT_EQ(page->lbSearchResult->count(), 3);
        page->lbSearchResult->setCurrentRow(2);
        page->lbSearchResultClick(page->lbSearchResult->item(2));
        EXPECT_EQ(selected(), page->lbSearchResult->item(2)->text());
        EXPECT_EQ(frame().SelfName(), page->lbSearchResult->item(2)->text());
        EXPECT_EQ(prompter.Calls().size(), asked + 1);
        // Put back for the next case.
        {
            test::SideDb side(dbPath());
            // Both changes are undone: the staff role goes back to the top and the audit role back
            // under it.
            side.exec(QStringLiteral("UPDATE roles SET parent = NULL WHERE id = ?"), {kStaffID});
            side.exec(QStringLiteral("UPDATE roles SET parent = ? WHERE id = ?"), {kStaffID, kAuditID});
        }
        // The repaired list loads without a box and gives the same tree as before.
        page->btnRefreshClick();
        EXPECT_EQ(treeText(), before);
        EXPECT_EQ(prompter.Calls().size(), asked + 1);
    }
}

TEST_F(UserManagementServerTest, SearchFindsNodesAndAFailedLoadKeepsTheFormer)
{
    struct Case {
        const char *text;
        bool semi;
        int found;
    };
    // A semi search finds names that contain the text, and a whole search only names equal to it.
    // Empty text finds nothing.
    const Case cases[] = {
        {"حساب", true, 3},
        {"حساب", false, 0},
        {"حسابدار", false, 1},
        {"حسابدار", true, 3},
        {"", true, 0},
        // The Arabic yeh and kaf find the Persian ones.
        {"بازرسي", false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        page->edtSearch->setText(QString::fromUtf8(c.text));
        page->chSemiSearch->setChecked(c.semi);
        page->btnSearchClick();
        EXPECT_EQ(page->lbSearchResult->count(), c.found);
    }
    page->edtSearch->setText(QStringLiteral("بازرس"));
    page->chSemiSearch->setChecked(true);
    page->btnSearchClick();
    ASSERT_EQ(page->lbSearchResult->count(), 2);
    EXPECT_TRUE(Shot(page->pnlSearch, "users_page_search"));
    // The results stand at the right in the right-to-left program: each text
    // ends 20 pixels in from the right edge, the role's picture in between.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    const QImage drawn = page->lbSearchResult->viewport()->grab().toImage();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    for (int row = 0; row < 2; ++row) {
        const QRect item = page->lbSearchResult->visualItemRect(page->lbSearchResult->item(row));
        // Ink is measured up to 20 pixels short of each row's right edge, lighter than 110. For a
        // row whose right is 300, the ink must end at 276 or beyond and start right of the row's
        // centre.
        const auto [left, right] = test::InkSpan(drawn, item.adjusted(0, 0, -20, 0), 110);
        EXPECT_GT(left, item.center().x()) << row;
        EXPECT_GE(right, item.right() - 20 - 4) << row;
    }
    select(kAccountant);

    // The server fails to load the result: the accountant stays.
    auto channel = connect();
    // Another channel tells the server to throw on reading an entry. The one error box is answered
    // Ok.
    setFault(*channel, QStringLiteral("GetAccessLevelInfo=exception"));
    prompter.Answer(mrOk);
    page->lbSearchResultClick(page->lbSearchResult->item(1));
    EXPECT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(selected(), kAccountant);
    EXPECT_EQ(frame().SelfName(), kAccountant);
    // With the fault cleared, the same result loads and is selected.
    setFault(*channel, QStringLiteral("GetAccessLevelInfo=none"));
    page->lbSearchResultClick(page->lbSearchResult->item(1));
    EXPECT_EQ(selected(), page->lbSearchResult->item(1)->text());
}

TEST_F(UserManagementServerTest, TheAddDialogReachesOnlyTheNewestPage)
{
    // Opened after the fixture's page, so this is the newest.
    QPointer<TfrmUserManagement> newer = OpenPage();
    const int lists = users->lists;
    // The newer page goes; the dialog adds all the same.
    delete newer.data();
    addDialog->ExecModal = [&](QDialog &dialog) {
        addDialog->edtName_Title->setText(QStringLiteral("ممیز"));
        addDialog->btnOK->click();
        return dialog.result();
    };
    // The dialog adds the entry under kAuditID's role on the server, though no page hears of it.
    addDialog->Exec(QUuid::fromString(kAuditID), QStringLiteral("بازرسی"));
    EXPECT_TRUE(prompter.Calls().empty()) << Str(messages());
    // Nobody was told: the first page did not read the list again.
    EXPECT_EQ(users->lists, lists);
    // The first page shows the new entry only after its own refresh.
    EXPECT_EQ(node(QStringLiteral("ممیز")), nullptr);
    page->btnRefreshClick();
    EXPECT_NE(node(QStringLiteral("ممیز")), nullptr);
}

TEST_F(UserManagementServerTest, TheDialogsForALook)
{
    // Returns at once, so Exec fills the dialog and gives it back for the screenshot.
    addDialog->ExecModal = [](QDialog &) { return 0; };
    addDialog->Exec(QUuid::fromString(kAuditID), QStringLiteral("بازرسی"));
    addDialog->edtName_Title->setText(QStringLiteral("ممیز"));
    EXPECT_TRUE(Shot(addDialog.get(), "users_add_dialog"));
    passwordDialog->ExecModal = [](QDialog &) { return 0; };
    passwordDialog->Exec();
    passwordDialog->edtPassword->setText(QStringLiteral("1234"));
    passwordDialog->edtNewPassword1->setText(QStringLiteral("abcd"));
    EXPECT_TRUE(Shot(passwordDialog.get(), "users_password_dialog"));
}

} // namespace
