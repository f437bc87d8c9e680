// The access-level frame with a fake owner answering the parent role's
// permissions: the grids' columns by kind, cells set to inherited, the
// colours and hints of effective values, the change check, the parent list
// and the flags sent back for a role.

#include "OrvelAFStandardLookup.h"
#include "admin/AccessLevelFrameU.h"
#include "admin/AccessLevelIcons.h"
#include "admin/AuthorizedCodeFrameU.h"
#include "variant/Error.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

// The permission kinds; the frame gives each of these its own grid.
const QString kDoc = QStringLiteral("ZTDoc");
const QString kRep = QStringLiteral("ZTRep");
const QString kMisc = QStringLiteral("ZTMisc");
// Role ids in braced form. kUnlisted is absent from the parent list given to Init.
const QString kStaff = QStringLiteral("{4D5E6F70-8192-4A3B-8C4D-5E6F708192A4}");
const QString kAccounting = QStringLiteral("{6C1F0E52-3D4B-4A8E-9F21-0B7D5C3A9E11}");
const QString kUnlisted = QStringLiteral("{9A2E4B61-7C8D-4F30-A1B2-C3D4E5F60718}");
// The user's id as a QUuid and as the text the frame writes into EffectiveOwner. The added-entry
// check expects exactly this text.
const QUuid kUser(QStringLiteral("{1A2B3C4D-5E6F-4708-9A1B-2C3D4E5F6071}"));
const QString kUserText = QStringLiteral("{1A2B3C4D-5E6F-4708-9A1B-2C3D4E5F6071}");
const QString kBase = QStringLiteral("زمینه");

// The arguments reach TPermission in the order kind, action, owner, title, item, value, version,
// which differs from this function's parameter order.
TPermission Entry(const QString &kind, const char *item, const char *action, qint32 value, const QString &owner,
                  const QString &title, const char *version = "")
{
    return {kind,  QString::fromLatin1(action), owner, title, QString::fromLatin1(item),
            value, QString::fromLatin1(version)};
}

// The colour as $00BBGGRR.
quint32 Bgr(const QVariant &colour)
{
    // Example: red 1, green 2 and blue 3 give 0x00030201, so blue sits in the high byte of the
    // expected values.
    const QColor c = colour.value<QColor>();
    return quint32(c.blue()) << 16 | quint32(c.green()) << 8 | quint32(c.red());
}

class AccessLevelFrameTest : public ::testing::Test {
protected:
    // Each test gets a fresh frame that is initialised, shown and answered by the fake owner, with
    // no user or role loaded.
    AccessLevelFrameTest()
    {
        // The accounting role passes on its own Save and the staff's Main.
        parents[kAccounting] = {Entry(kDoc, "DocVoucher", "Save", 2, kAccounting, QStringLiteral("حسابداری")),
                                Entry(kDoc, "DocVoucher", "Main", 1, kStaff, QStringLiteral("کارکنان"))};
        // The handler records the sender's object name and the parent id it was asked for, then
        // answers from parents. An id missing from the map yields an empty array.
        frame.SetOnNeedParentPermission([this](QObject *sender, const QString &parentID, TPermissionAry &permissions) {
            asked << QStringLiteral("%1 %2").arg(sender->objectName(), parentID);
            permissions = parents.value(parentID);
        });
        frame.resize(900, 600);
        // Init takes the actions by kind, the items by kind, the parent list as id=title texts,
        // and three further lists. ZTRep's action is given as lower-case main.
        frame.Init(
            {
                {kDoc, QStringLiteral("Main"), QStringLiteral("دسترسی")},
                {kDoc, QStringLiteral("Save"), QStringLiteral("ذخیره دائم")},
                {kDoc, QStringLiteral("Print"), QStringLiteral("چاپ")},
                {kDoc, QStringLiteral("Custom"), QStringLiteral("دیگر")},
                {kRep, QStringLiteral("main"), QStringLiteral("دسترسی")},
                {kRep, QStringLiteral("PDF"), QStringLiteral("PDF")},
                {kMisc, QStringLiteral("Main"), QStringLiteral("دسترسی")},
                {QStringLiteral("ZTOther"), QStringLiteral("Main"), QStringLiteral("دیگر")},
            },
            {
                {kDoc, QStringLiteral("DocVoucher"), QStringLiteral("سند حسابداری")},
                {kRep, QStringLiteral("RepBalance"), QStringLiteral("تراز")},
                {kMisc, QStringLiteral("UserManagement"), QStringLiteral("مدیریت کاربران")},
                {kMisc, QStringLiteral("LogView"), QStringLiteral("رویدادها")},
                {QStringLiteral("ztother"), QStringLiteral("X"), QStringLiteral("دیگر")},
            },
            {kStaff + QStringLiteral("=کارکنان"), kAccounting + QStringLiteral("=حسابداری")},
            {QStringLiteral("1"), QStringLiteral("2")}, {QStringLiteral("4"), QStringLiteral("6")},
            {QStringLiteral("حساب"), QStringLiteral("موضوع")});
        // Shown, so that row heights, header sizes and the visual rects used for clicks are real.
        frame.show();
    }

    // Every load gives the same user one rule and version v1; only the parent, the own entries and
    // the active flag vary.
    void loadUser(const QString &parent, const TPermissionAry &own, bool active = true)
    {
        frame.LoadUser(kUser, QStringLiteral("حسابدار"), parent, own, active, QStringLiteral("زهرا کاظمی"),
                       {{1, 1, QStringLiteral("1%")}}, QStringLiteral("v1"));
    }
    // An index into the model of a kind's grid, not into the view.
    QModelIndex cell(const QString &kind, int row, int column) { return frame.ModelOfKind(kind)->index(row, column); }
    TPermissionAry own() const { return frame.SelfPermissions(); }

    TfrmAccessLevel frame;
    QMap<QString, TPermissionAry> parents;
    QStringList asked;
};

TEST_F(AccessLevelFrameTest, ColumnsTakeTheirKindFromTheActionAndItsGrid)
{
    struct Case {
        const char *kind;
        int column;
        const char *action;
        TColKind colKind;
        int width;
        int icon;
    };
    // An icon of -1 means the column has no picture; ZTDoc's Main is a combo column while ZTMisc's
    // Main is a check column.
    const Case cases[] = {
        {"ZTDoc", 0, "Main", TColKind::ckComboBox, 110, -1}, {"ZTDoc", 1, "Save", TColKind::ckCheckBox, 42, 1},
        {"ZTDoc", 2, "Print", TColKind::ckCheckBox, 42, 2},  {"ZTDoc", 3, "Custom", TColKind::ckCheckBox, 42, -1},
        {"ZTRep", 0, "main", TColKind::ckComboBox, 110, -1}, {"ZTRep", 1, "PDF", TColKind::ckCheckBox, 42, 12},
        {"ZTMisc", 0, "Main", TColKind::ckCheckBox, 42, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.action);
        const QString kind = QString::fromLatin1(c.kind);
        TAccessLevelGridModel *model = frame.ModelOfKind(kind);
        ASSERT_NE(model, nullptr);
        const TAccessLevelColumn &column = model->Column(c.column);
        EXPECT_EQ(column.ActionName, QString::fromLatin1(c.action));
        EXPECT_EQ(column.ColKind, c.colKind);
        EXPECT_EQ(column.IconIndex, c.icon);
        EXPECT_EQ(frame.GridOfKind(kind)->columnWidth(c.column), c.width);
        // A picture in the header, or the title where there is none; the
        // title is the hint either way.
        EXPECT_EQ(model->headerData(c.column, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty(), c.icon >= 0);
        EXPECT_EQ(model->headerData(c.column, Qt::Horizontal, Qt::DecorationRole).isValid(), c.icon >= 0);
        EXPECT_EQ(model->headerData(c.column, Qt::Horizontal, Qt::ToolTipRole).toString(), column.ActionTitle);
        // A new grid shows every cell inherited.
        const QModelIndex first = model->index(0, c.column);
        // An inherited combo cell shows the inherited text, and an inherited check cell shows
        // PartiallyChecked.
        if (c.colKind == TColKind::ckComboBox)
            EXPECT_EQ(first.data().toString(), QStringLiteral("ارث برنده"));
        else
            EXPECT_EQ(first.data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    }
    // Each grid holds its own kind's columns and items only.
    EXPECT_EQ(frame.ModelOfKind(kDoc)->columnCount(), 4);
    // ZTMisc has two items but only one action, so it has one column and two rows.
    EXPECT_EQ(frame.ModelOfKind(kMisc)->columnCount(), 1);
    EXPECT_EQ(frame.ModelOfKind(kMisc)->rowCount(), 2);
    EXPECT_EQ(frame.ModelOfKind(kDoc)->headerData(0, Qt::Vertical, Qt::DisplayRole).toString(),
              QStringLiteral("سند حسابداری"));
    // The vertical header, which holds the item titles, has a fixed width.
    EXPECT_EQ(frame.sgDocs->verticalHeader()->width(), 225);
    // The form's pixel sizes hold in the program's face, and a line of it
    // fits the 19-pixel rows.
    for (QTableView *grid : {frame.sgDocs, frame.sgReps, frame.sgTools}) {
        EXPECT_EQ(grid->rowHeight(0), 19) << grid->objectName().toStdString();
        EXPECT_EQ(grid->horizontalHeader()->height(), 22) << grid->objectName().toStdString();
        EXPECT_LE(grid->verticalHeader()->fontMetrics().height() + 2, 19);
    }
    // The size of the action icon table and one index in it, looked up with lower-case kind and
    // action names.
    EXPECT_EQ(PermissionActionIconCount(), 21);
    EXPECT_EQ(IndexOfPermissionAction(QStringLiteral("ztdoc"), QStringLiteral("attachprint")), 20);
    // The code types reached the rule editor.
    EXPECT_EQ(frame.frmAuthorizedCode1->Rules()->CodeTypes().size(), 2);
}

TEST_F(AccessLevelFrameTest, ACellSetToInheritedShowsWhoseValueItTakes)
{
    struct Case {
        const char *what;
        QString kind;
        int column; // of the voucher's row, or of the report's
        QVariant value;
        int role;
        int ownLeft;
        QString hint;
        quint32 colour;
    };
    // Each case reloads the user with own Save 0, Print 2 and Main 2 under the accounting role,
    // then sets one cell. Dropping one own value leaves 2 entries; hiding the report's Main adds
    // one, giving 4.
    const Case cases[] = {
        {"own Save dropped: the accounting role's 2", kDoc, 1, int(Qt::PartiallyChecked), Qt::CheckStateRole, 2,
         QStringLiteral("حسابداری"), 0x00FFFFFF},
        {"own Print dropped: the base's 0", kDoc, 2, int(Qt::PartiallyChecked), Qt::CheckStateRole, 2, kBase,
         0x000FC8FF},
        {"own Main dropped: the staff's 1", kDoc, 0, QStringLiteral("ارث برنده"), Qt::EditRole, 2,
         QStringLiteral("کارکنان"), 0x000FC8FF},
        {"a report's Main set hidden: its own", kRep, 0, QStringLiteral("پنهان"), Qt::EditRole, 4,
         QStringLiteral("حسابدار"), 0x00251DFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        loadUser(kAccounting, {Entry(kDoc, "DocVoucher", "Save", 0, kUserText, QStringLiteral("حسابدار")),
                               Entry(kDoc, "DocVoucher", "Print", 2, kUserText, QStringLiteral("حسابدار")),
                               Entry(kDoc, "DocVoucher", "Main", 2, kUserText, QStringLiteral("حسابدار"))});
        const QModelIndex index = cell(c.kind, 0, c.column);
        ASSERT_TRUE(frame.ModelOfKind(c.kind)->setData(index, c.value, c.role));
        EXPECT_EQ(own().size(), c.ownLeft);
        // 0x00FFFFFF marks the palette's Base colour, which is compared as a QColor instead of
        // through Bgr.
        if (c.colour == 0x00FFFFFF)
            EXPECT_EQ(index.data(Qt::BackgroundRole).value<QColor>(), frame.palette().color(QPalette::Base));
        else
            EXPECT_EQ(Bgr(index.data(Qt::BackgroundRole)), c.colour);
        // The hint names the role, the user or the base whose value the cell shows.
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), c.hint);
        EXPECT_TRUE(frame.IsChanged());
    }
    // An entry the frame adds is owned by the shown user, in the braced upper-case form.
    const TPermission added = own().last();
    EXPECT_EQ(added.EffectiveOwner, kUserText);
    EXPECT_EQ(added.ItemName, QStringLiteral("RepBalance"));
    EXPECT_EQ(added.Permission, 0);
    EXPECT_EQ(frame.ModelOfKind(kRep)->index(0, 0).data().toString(), QStringLiteral("پنهان"));

    // A click on a check cell goes round: inherited, 2, 0, inherited.
    loadUser(kAccounting, {});
    // Column 2 is Print. With no own entries, the clicks give 2, then 0, then -1, which
    // OwnPermissionValue returns when there is no own value.
    const QModelIndex print = cell(kDoc, 0, 2);
    const QPoint centre = frame.sgDocs->visualRect(print).center();
    QList<qint32> seen;
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(frame.sgDocs->viewport(), Qt::LeftButton, {}, centre);
        seen << frame.OwnPermissionValue(kDoc, QStringLiteral("Print"), QStringLiteral("DocVoucher"));
    }
    EXPECT_EQ(seen, (QList<qint32>{2, 0, -1}));
}

TEST_F(AccessLevelFrameTest, WhatCountsAsAChange)
{
    struct Case {
        const char *what;
        std::function<void(TfrmAccessLevel &)> edit;
        bool changed;
        bool treeRefresh;
    };
    // set returns an edit that writes an own value for one DocVoucher action.
    const auto set = [](const char *action, qint32 value) {
        return [action, value](TfrmAccessLevel &f) {
            f.SetOwnPermission(QStringLiteral("ZTDoc"), QString::fromLatin1(action), QStringLiteral("DocVoucher"),
                               value);
        };
    };
    // Every case starts from own Print 2 under the accounting role. Writing Print 2 back counts as
    // no change, while Save 2, though equal to the accounting role's value, counts as one because
    // it becomes an own entry.
    const Case cases[] = {
        {"nothing", [](TfrmAccessLevel &) {}, false, false},
        {"the inherited value as an own one", set("Save", 2), true, false},
        {"an own value changed", set("Print", 0), true, false},
        {"an own value changed and back",
         [set](TfrmAccessLevel &f) {
             set("Print", 0)(f);
             set("Print", 2)(f);
         },
         false, false},
        {"the name with the Arabic yeh and a blank",
         [](TfrmAccessLevel &f) {
             // The case expects no change yet a tree refresh, so the change check and the refresh
             // check judge this name text differently.
             f.edtName->setText(QStringLiteral("حسابدار ").replace(QChar(0x06CC), QChar(0x064A)));
         },
         false, true},
        {"the name", [](TfrmAccessLevel &f) { f.edtName->setText(QStringLiteral("حسابرس")); }, true, true},
        {"the full name", [](TfrmAccessLevel &f) { f.edtFullName->setText(QStringLiteral("دیگری")); }, true, false},
        {"inactive", [](TfrmAccessLevel &f) { f.cbInActive->setChecked(true); }, true, false},
        {"a rule", [](TfrmAccessLevel &f) { f.frmAuthorizedCode1->Rules()->SetEditText(0, 0, QStringLiteral("2%")); },
         true, false},
        {"cleared after a change",
         [set](TfrmAccessLevel &f) {
             set("Print", 0)(f);
             // Clear drops the pending edit from the change check.
             f.Clear();
         },
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        loadUser(kAccounting, {Entry(kDoc, "DocVoucher", "Print", 2, kUserText, QStringLiteral("حسابدار"))});
        // The edit runs on a freshly loaded user, so each case's result does not depend on the one
        // before.
        c.edit(frame);
        EXPECT_EQ(frame.IsChanged(), c.changed);
        EXPECT_EQ(frame.ShouldRoleUserTreeRefresh(), c.treeRefresh);
    }
    // After Clear nothing counts, whatever is edited, until the next load.
    frame.edtName->setText(QStringLiteral("نو"));
    frame.SetOwnPermission(kDoc, QStringLiteral("Save"), QStringLiteral("DocVoucher"), 2);
    EXPECT_FALSE(frame.IsChanged());
}

TEST_F(AccessLevelFrameTest, InheritedZeroFromTheBaseColoursByCellKind)
{
    // A role at the top: its parent's permissions are empty.
    frame.LoadRole(QUuid(kStaff), QStringLiteral("کارکنان"), QString(), {}, QStringLiteral("پایه"),
                   QStringLiteral("v"));
    // A role with no parent asks with an empty parent id, and the sender is the frame itself,
    // named frmAccessLevel.
    EXPECT_EQ(asked.last(), QStringLiteral("frmAccessLevel "));
    // With nothing inherited, cells take the base's 0, which is coloured differently for a combo
    // cell and for a check cell.
    EXPECT_EQ(Bgr(cell(kDoc, 0, 0).data(Qt::BackgroundRole)), 0x00251DFFu);
    EXPECT_EQ(Bgr(cell(kDoc, 0, 1).data(Qt::BackgroundRole)), 0x000FC8FFu);
    EXPECT_EQ(Bgr(cell(kMisc, 1, 0).data(Qt::BackgroundRole)), 0x000FC8FFu);
    EXPECT_EQ(cell(kRep, 0, 1).data(Qt::ToolTipRole).toString(), kBase);
    // A role has no rules tab and no rules guide.
    EXPECT_FALSE(frame.pcAccess->isTabVisible(frame.pcAccess->indexOf(frame.frmAuthorizedCode1)));
    EXPECT_FALSE(frame.gbCodeGuide->isVisible());
    EXPECT_TRUE(frame.IsRole());
}

TEST_F(AccessLevelFrameTest, AParentNotInTheListShowsNoneAndIsSentBack)
{
    loadUser(kAccounting, {});
    EXPECT_EQ(frame.afscbParent->currentText(), QStringLiteral("حسابداری"));
    EXPECT_EQ(frame.ParentID(), kAccounting);

    // A role added since the list was read: the list does not hold it.
    loadUser(kUnlisted, {});
    // A parent id missing from the list shows no selection, but ParentID keeps the id and the load
    // is no change.
    EXPECT_EQ(frame.afscbParent->currentIndex(), -1);
    EXPECT_EQ(frame.ParentID(), kUnlisted);
    EXPECT_FALSE(frame.IsChanged());
    EXPECT_FALSE(frame.ShouldRoleUserTreeRefresh());
    EXPECT_EQ(asked.last(), QStringLiteral("frmAccessLevel ") + kUnlisted);

    // Choosing a parent replaces it and asks for the new parent's values.
    frame.afscbParent->setCurrentIndex(0);
    // setCurrentIndex alone emits no activated signal, so the test emits it to stand for the
    // user's choice.
    emit frame.afscbParent->activated(0);
    EXPECT_EQ(frame.ParentID(), kStaff);
    EXPECT_EQ(asked.last(), QStringLiteral("afscbParent ") + kStaff);
    EXPECT_TRUE(frame.IsChanged());
    EXPECT_TRUE(frame.ShouldRoleUserTreeRefresh());
    // The staff role has no entries in parents, so Save now falls back to the base.
    EXPECT_EQ(cell(kDoc, 0, 1).data(Qt::ToolTipRole).toString(), kBase);
}

TEST_F(AccessLevelFrameTest, ARoleSendsBackItsOwnReadOnlyFlag)
{
    struct Case {
        const char *what;
        // Loaded first, to show that a role's flag does not carry over from the user before it.
        bool userActive; // of the user shown before
        bool roleReadonly;
    };
    const Case cases[] = {
        {"after an active user, an editable role", true, false},
        {"after an inactive user, a read-only role", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        loadUser(kAccounting, {}, c.userActive);
        EXPECT_EQ(frame.Active(), c.userActive);
        frame.LoadRole(QUuid(kAccounting), QStringLiteral("حسابداری"), kStaff, {}, QString(), QStringLiteral("v"),
                       c.roleReadonly);
        // After LoadRole, Active reports the read-only flag passed for the role, while the
        // inactive box stays unchecked and nothing counts as changed.
        EXPECT_EQ(frame.Active(), c.roleReadonly);
        EXPECT_FALSE(frame.cbInActive->isChecked());
        EXPECT_FALSE(frame.IsChanged());
    }
}

TEST_F(AccessLevelFrameTest, StoredNamesAreNeverCutAndANameTakesAHundredCharacters)
{
    const QString title80 = QString(80, QChar(u'ن'));
    const QString name120 = QString(120, QChar(u'م'));
    const QString fullName70 = QString(70, QChar(u'ک'));
    struct Case {
        const char *what;
        std::function<void()> load;
        QString name;
        QString fullName;
    };
    // Loaded names longer than the edits' limits are kept whole; only typed text is cut.
    const Case cases[] = {
        {"a role titled with 80 characters",
         [&] { frame.LoadRole(QUuid(kAccounting), title80, kStaff, {}, QString(), QStringLiteral("v"), false); },
         title80, QString()},
        {"a user stored with a longer name and full name than the fields take",
         [&] { frame.LoadUser(kUser, name120, kAccounting, {}, true, fullName70, {}, QStringLiteral("v1")); }, name120,
         fullName70},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.load();
        EXPECT_EQ(frame.SelfName(), c.name);
        EXPECT_EQ(frame.edtName->text(), c.name);
        if (!c.fullName.isEmpty()) {
            EXPECT_EQ(frame.Description_FullName(), c.fullName);
        }
        EXPECT_FALSE(frame.IsChanged());
    }
    // Typed, a name takes a hundred characters, a full name fifty.
    loadUser(kAccounting, {});
    frame.edtName->clear();
    // insert respects the line edit's maxLength, so 130 typed characters keep 100 and 60 keep 50.
    frame.edtName->insert(QString(130, QChar(u'ب')));
    EXPECT_EQ(frame.SelfName().size(), 100);
    frame.edtFullName->clear();
    frame.edtFullName->insert(QString(60, QChar(u'ب')));
    EXPECT_EQ(frame.Description_FullName().size(), 50);
}

TEST_F(AccessLevelFrameTest, LoadingWithoutTheParentEventFails)
{
    // An empty handler makes the next load throw an Error with the exact message checked below.
    frame.SetOnNeedParentPermission({});
    try {
        loadUser(kAccounting, {});
        FAIL() << "no exception";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("OnNeedParentPermission Event must be Set"));
    }
}

TEST_F(AccessLevelFrameTest, ReadOnlyLocksTheIdentityTheCellsAndTheRules)
{
    loadUser(kAccounting, {});
    frame.SetReadonly(true);
    EXPECT_FALSE(frame.pnlRoleUser->isEnabled());
    EXPECT_TRUE(frame.frmAuthorizedCode1->ReadOnly());
    for (const QString &kind : {kDoc, kRep, kMisc}) {
        const QModelIndex index = cell(kind, 0, 0);
        // No kind's first cell keeps editable or checkable flags while read-only, and setData
        // refuses a change.
        EXPECT_FALSE(index.flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)) << kind.toStdString();
        EXPECT_FALSE(frame.ModelOfKind(kind)->setData(index, int(Qt::Checked), Qt::CheckStateRole));
    }
    frame.SetReadonly(false);
    EXPECT_TRUE(frame.pnlRoleUser->isEnabled());
    // ZTDoc's first column is a combo column and ZTMisc's a check column, so each is tested by its
    // own flag.
    EXPECT_TRUE(cell(kDoc, 0, 0).flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(cell(kMisc, 0, 0).flags() & Qt::ItemIsUserCheckable);
}

} // namespace
