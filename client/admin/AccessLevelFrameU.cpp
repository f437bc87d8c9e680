/*
 * Builds a right-to-left Qt form for viewing and editing the access level of a role or a user. It
 * has an identity panel whose page switches with the kind, permission grids for the kinds ZTDoc,
 * ZTRep and ZTMisc, an authorized-code tab and side guides. Init adds grid columns, rows, parents
 * and code types. LoadRole and LoadUser set the identity, ask the FOnNeedParentPermission handler
 * to fill FPermissions.Parent, take a snapshot and refresh the grids. The grid models share
 * FPermissions and write edits back through SetOwnPermission. IsChanged compares the form against
 * the last GetSnapShot, and FForceChange makes it report no change.
 */
#include "admin/AccessLevelFrameU.h"

#include "OrvelAFStandardLookup.h"
#include "admin/AccessLevelIcons.h"
#include "admin/AuthorizedCodeFrameU.h"
#include "core/OrvelUtils.h"
#include "core/RunGuarded.h"
#include "core/dmMain.h"
#include "text/FarsiText.h"
#include "variant/Error.h"
#include "widgets/BgrColor.h"
#include "widgets/GridSizes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace harkel {

namespace {

// What may be typed: a role's title or a user's name, a user's full name.
constexpr int kNameLength = 100;
constexpr int kFullNameLength = 50;

// Shows a stored text whole, longer than the field takes if it is: typing
// is limited, what was stored is never cut.
void SetUncutText(QLineEdit *Edit, const QString &Text, int Limit)
{
    // Example: with a limit of 100, a stored text of 120 characters raises the maximum to 120, so
    // setText does not truncate it; a 30-character text keeps the limit at 100.
    Edit->setMaxLength(std::max(Limit, int(Text.size())));
    Edit->setText(Text);
}

// The header of a permission grid: an action's picture stands in the middle
// of its section.
class TActionHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        // Only sections with no text get a centred icon; sections that show a title keep the
        // style's alignment.
        if (option->text.isEmpty())
            option->iconAlignment = Qt::AlignCenter;
    }
};

// The cells of a permission grid: a check box in the middle of a check cell,
// which a click or the space bar moves on in Qt's order (grayed, checked,
// unchecked, grayed again), and the list of the four values for a drop-down
// cell.
class TPermissionCells : public QStyledItemDelegate {
public:
    // The delegate does not own the model. In SetupGrid both are children of the same view, and
    // the model is read only to learn each column's kind.
    TPermissionCells(const TAccessLevelGridModel *Model, QObject *Parent) : QStyledItemDelegate(Parent), FModel(Model)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!IsCheckCell(index)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The option is filled from the index so its check indicator rectangle can be measured
        // before the item is drawn without it.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
        // The background and the focus frame, without the item's own check.
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        QStyleOptionViewItem check = opt;
        // The indicator keeps the style's size but is centred on the whole cell rather than placed
        // where the style would put it.
        check.rect = QRect(QPoint(0, 0), box.size());
        check.rect.moveCenter(option.rect.center());
        // The states copied from the item are cleared so that only the one chosen from the model's
        // value below is drawn.
        check.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
        switch (Qt::CheckState(index.data(Qt::CheckStateRole).toInt())) {
        case Qt::Checked:
            check.state |= QStyle::State_On;
            break;
        case Qt::PartiallyChecked:
            check.state |= QStyle::State_NoChange;
            break;
        default:
            check.state |= QStyle::State_Off;
            break;
        }
        // A cell the model does not mark user-checkable draws its box disabled, and editorEvent
        // refuses to toggle it.
        if (!(index.flags() & Qt::ItemIsUserCheckable))
            check.state &= ~QStyle::State_Enabled;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (!IsCheckCell(index))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        bool toggle = false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A left press or double-click is swallowed so that only the release decides. A press
            // dragged outside the cell before release never toggles.
            return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
            break;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            toggle = key == Qt::Key_Space || key == Qt::Key_Select;
            break;
        }
        default:
            // Any other event returns false, leaving it to the view.
            return false;
        }
        if (!toggle || !(index.flags() & Qt::ItemIsUserCheckable))
            return false;
        const int state = index.data(Qt::CheckStateRole).toInt();
        // The value cycles through Qt's enum numbers: 0 (unchecked) becomes 1 (partial), 1 becomes
        // 2 (checked), and 2 wraps to 0. The result is whatever setData reports.
        return model->setData(index, (state + 1) % 3, Qt::CheckStateRole);
    }

    // Check cells get no editor because editorEvent toggles them. Drop-down cells get a combo of
    // the permission texts.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        if (IsCheckCell(index))
            return nullptr;
        auto *combo = new QComboBox(parent);
        combo->addItems(PermissionTexts());
        // createEditor is const, but the signals must be emitted from a non-const delegate.
        auto *self = const_cast<TPermissionCells *>(this);
        // Picking an entry commits and closes the editor at once, without waiting for focus to
        // leave the combo.
        connect(combo, &QComboBox::activated, self, [self, combo] {
            emit self->commitData(combo);
            emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
        });
        return combo;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor); combo && combo->currentIndex() >= 0)
            model->setData(index, combo->currentText(), Qt::EditRole);
    }

private:
    bool IsCheckCell(const QModelIndex &index) const
    {
        // An invalid index never counts as a check cell.
        return index.isValid() && FModel->Column(index.column()).ColKind == TColKind::ckCheckBox;
    }

    const TAccessLevelGridModel *FModel;
};

// A sample check box of the guide: drawn as the grid draws its cells, not
// clickable.
QCheckBox *SampleCheck(const QString &Text, Qt::CheckState State, QWidget *Parent)
{
    auto *box = new QCheckBox(Text, Parent);
    // Tristate is needed so the inheritance sample can show the partially checked state.
    box->setTristate(true);
    box->setCheckState(State);
    // The sample ignores mouse events and takes no focus, so it cannot be toggled.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

// A colour swatch of the guide with its text.
QWidget *Swatch(const QColor &Colour, const QString &Text, QWidget *Parent)
{
    auto *row = new QWidget(Parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *sample = new QLabel(row);
    sample->setFixedSize(28, 16);
    sample->setFrameShape(QFrame::Box);
    sample->setAutoFillBackground(true);
    QPalette palette = sample->palette();
    palette.setColor(QPalette::Window, Colour);
    sample->setPalette(palette);
    layout->addWidget(sample);
    layout->addWidget(new QLabel(Text, row), 1);
    return row;
}

QLabel *WrappedLabel(const QString &Text, QWidget *Parent)
{
    auto *label = new QLabel(Text, Parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

TfrmAccessLevel::TfrmAccessLevel(QWidget *Owner) : QWidget(Owner)
{
    setObjectName(QStringLiteral("frmAccessLevel"));
    setLayoutDirection(Qt::RightToLeft);

    // The identity of the role or user.
    auto *identity = new QGroupBox(AccessLevelFrameText::Identity, this);
    identity->setObjectName(QStringLiteral("gbIdentity"));
    // The panel holds a stack with the user page and the role page. Only one page is shown at a
    // time, chosen by ShowKindPage.
    pnlRoleUser = new QWidget(identity);
    pnlRoleUser->setObjectName(QStringLiteral("pnlRoleUser"));
    pcKind = new QStackedWidget(pnlRoleUser);
    pcKind->setObjectName(QStringLiteral("pcKind"));
    tsUser = new QWidget(pcKind);
    tsUser->setObjectName(QStringLiteral("tsUser"));
    tsRole = new QWidget(pcKind);
    tsRole->setObjectName(QStringLiteral("tsRole"));
    pcKind->addWidget(tsUser);
    pcKind->addWidget(tsRole);
    // The name edit and the parent combo are created on the user page, but ShowKindPage moves them
    // into whichever page is shown. Both grid layouts leave cells (1,1) and (2,1) free for them.
    edtName = new QLineEdit(tsUser);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(kNameLength);
    afscbParent = new TAFLUComboBox(tsUser);
    afscbParent->setObjectName(QStringLiteral("afscbParent"));
    afscbParent->SetCanSelectInActive(true);
    edtFullName = new QLineEdit(tsUser);
    edtFullName->setObjectName(QStringLiteral("edtFullName"));
    edtFullName->setMaxLength(kFullNameLength);
    cbInActive = new QCheckBox(AccessLevelFrameText::InActive, tsUser);
    cbInActive->setObjectName(QStringLiteral("cbInActive"));
    mmoDescription = new QPlainTextEdit(tsRole);
    mmoDescription->setObjectName(QStringLiteral("mmoDescription"));
    mmoDescription->setMaximumHeight(60);
    SetRightToLeftLayout(mmoDescription); // Persian lines start at the right

    auto *userLayout = new QGridLayout(tsUser);
    userLayout->setContentsMargins(0, 0, 0, 0);
    // The kind label spans both columns, above the label and field rows.
    userLayout->addWidget(new QLabel(AccessLevelFrameText::UserKind, tsUser), 0, 0, 1, 2);
    userLayout->addWidget(new QLabel(AccessLevelFrameText::UserName, tsUser), 1, 0);
    userLayout->addWidget(new QLabel(AccessLevelFrameText::UserParent, tsUser), 2, 0);
    userLayout->addWidget(new QLabel(AccessLevelFrameText::FullName, tsUser), 3, 0);
    userLayout->addWidget(edtFullName, 3, 1);
    userLayout->addWidget(cbInActive, 4, 1);
    userLayout->setColumnStretch(1, 1);
    // The empty last row takes the spare height so the fields stay at the top.
    userLayout->setRowStretch(5, 1);
    auto *roleLayout = new QGridLayout(tsRole);
    roleLayout->setContentsMargins(0, 0, 0, 0);
    roleLayout->addWidget(new QLabel(AccessLevelFrameText::RoleKind, tsRole), 0, 0, 1, 2);
    roleLayout->addWidget(new QLabel(AccessLevelFrameText::RoleTitle, tsRole), 1, 0);
    roleLayout->addWidget(new QLabel(AccessLevelFrameText::RoleParent, tsRole), 2, 0);
    roleLayout->addWidget(new QLabel(AccessLevelFrameText::Description, tsRole), 3, 0, Qt::AlignTop);
    roleLayout->addWidget(mmoDescription, 3, 1);
    roleLayout->setColumnStretch(1, 1);
    roleLayout->setRowStretch(4, 1);
    auto *kindLayout = new QVBoxLayout(pnlRoleUser);
    kindLayout->setContentsMargins(0, 0, 0, 0);
    kindLayout->addWidget(pcKind);
    auto *identityLayout = new QVBoxLayout(identity);
    // In a right-to-left layout, AlignLeading keeps the panel at the right edge, between its
    // minimum and maximum width.
    identityLayout->addWidget(pnlRoleUser, 0, Qt::AlignLeading);
    pnlRoleUser->setMinimumWidth(420);
    pnlRoleUser->setMaximumWidth(560);

    // The permission grids and the rule editor, beside the guides.
    pcAccess = new QTabWidget(this);
    pcAccess->setObjectName(QStringLiteral("pcAccess"));
    // Each grid's kind string is the key GridOfKind and ModelOfKind match actions and items
    // against. A kind other than these three is dropped by AddActionColumn and AddItemRow.
    sgDocs = SetupGrid(QStringLiteral("ZTDoc"), QStringLiteral("sgDocs"));
    sgReps = SetupGrid(QStringLiteral("ZTRep"), QStringLiteral("sgReps"));
    sgTools = SetupGrid(QStringLiteral("ZTMisc"), QStringLiteral("sgTools"));
    pcAccess->addTab(sgDocs, AccessLevelFrameText::DocsTab);
    pcAccess->addTab(sgReps, AccessLevelFrameText::RepsTab);
    pcAccess->addTab(sgTools, AccessLevelFrameText::ToolsTab);
    frmAuthorizedCode1 = new TfrmAuthorizedCode(pcAccess);
    frmAuthorizedCode1->setObjectName(QStringLiteral("frmAuthorizedCode1"));
    pcAccess->addTab(frmAuthorizedCode1, AccessLevelFrameText::AuthorizedCodeTab);
    sbGuide = new QScrollArea(this);
    sbGuide->setObjectName(QStringLiteral("sbGuide"));
    sbGuide->setWidgetResizable(true);
    sbGuide->setMinimumWidth(260);
    // MakeGuides also creates gbCodeGuide, which ShowAuthorizedCode uses, so it must run before
    // ShowKindPage below.
    sbGuide->setWidget(MakeGuides());
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splGuide"));
    splitter->addWidget(pcAccess);
    splitter->addWidget(sbGuide);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(identity);
    layout->addWidget(splitter, 1);

    // activated fires only on a user's choice, not on SetAFValue, so loading a parent does not
    // mark it as chosen.
    connect(afscbParent, &QComboBox::activated, this, [this] { RunGuarded([this] { ParentChange(); }); });
    // Runs last because it needs pcAccess, frmAuthorizedCode1 and gbCodeGuide to exist already.
    ShowKindPage();
    // Until a role or user is loaded, IsChanged reports no change.
    FForceChange = true;
    frmAuthorizedCode1->Clear();
    GetSnapShot();
    // The code tab and its guide stay hidden until Init shows them.
    ShowAuthorizedCode(false);
}

QTableView *TfrmAccessLevel::SetupGrid(const QString &Kind, const QString &Name)
{
    // The view is parented to pcAccess, so SetupGrid must run after pcAccess is created.
    auto *view = new QTableView(pcAccess);
    view->setObjectName(Name);
    // Every grid's model works on the same FPermissions, so parent and own permissions loaded once
    // show in all of the tabs.
    auto *model = new TAccessLevelGridModel(Kind, FPermissions, view);
    // The lambda reads FReadonly at each call, so SetReadonly takes effect without rebuilding the
    // models.
    model->SetCanEdit([this] { return !FReadonly; });
    // Grid edits are recorded through SetOwnPermission, together with the name currently typed.
    model->SetOnSetPermission([this](const QString &kind, const QString &action, const QString &item, qint32 value) {
        SetOwnPermission(kind, action, item, value);
    });
    view->setHorizontalHeader(new TActionHeader(Qt::Horizontal, view));
    view->setModel(model);
    view->setItemDelegate(new TPermissionCells(model, view));
    // Nothing is selectable: check cells toggle through the delegate, and drop-down cells open on
    // a double-click or the edit key.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    view->setWordWrap(false);
    view->horizontalHeader()->setFixedHeight(TAccessLevelGridModel::HeaderHeight);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setHighlightSections(false);
    view->verticalHeader()->setFixedWidth(TAccessLevelGridModel::TitleWidth);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows and check columns as narrow as the form has them: the headers'
    // own minimums follow the font.
    SetFormRowHeight(view, TAccessLevelGridModel::RowHeight);
    view->verticalHeader()->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    view->verticalHeader()->setHighlightSections(false);
    // FGrids keeps the creation order of docs, reports and tools, and the kind lookups search it
    // in that order.
    FGrids.append({view, model});
    return view;
}

QWidget *TfrmAccessLevel::MakeGuides()
{
    // The widget is created without a parent; the scroll area's setWidget takes it over.
    auto *guides = new QWidget;
    guides->setObjectName(QStringLiteral("pnlGuides"));
    auto *layout = new QVBoxLayout(guides);

    auto *values = new QGroupBox(AccessLevelFrameText::ValueGuide, guides);
    values->setObjectName(QStringLiteral("gbValueGuide"));
    auto *valuesLayout = new QVBoxLayout(values);
    valuesLayout->addWidget(WrappedLabel(AccessLevelFrameText::ValueGuideText, values));
    valuesLayout->addWidget(SampleCheck(AccessLevelFrameText::Access, Qt::Checked, values));
    valuesLayout->addWidget(SampleCheck(AccessLevelFrameText::NoAccess, Qt::Unchecked, values));
    valuesLayout->addWidget(SampleCheck(AccessLevelFrameText::Inheritance, Qt::PartiallyChecked, values));
    layout->addWidget(values);

    auto *colours = new QGroupBox(AccessLevelFrameText::ColorGuide, guides);
    colours->setObjectName(QStringLiteral("gbColorGuide"));
    auto *coloursLayout = new QVBoxLayout(colours);
    coloursLayout->addWidget(WrappedLabel(AccessLevelFrameText::ColorGuideText, colours));
    // The swatches use the values the grid colours cells by: 2 is labelled access, while 1
    // (disabled) and 0 (hidden) are grouped under no access.
    coloursLayout->addWidget(Swatch(PermissionColor(2, TColKind::ckComboBox), AccessLevelFrameText::Access, colours));
    // The two colours of no access, braced together.
    auto *none = new QGroupBox(AccessLevelFrameText::NoAccess, colours);
    none->setObjectName(QStringLiteral("gbNoAccess"));
    auto *noneLayout = new QVBoxLayout(none);
    noneLayout->addWidget(Swatch(PermissionColor(1, TColKind::ckComboBox), AccessLevelText::Disabled, none));
    noneLayout->addWidget(Swatch(PermissionColor(0, TColKind::ckComboBox), AccessLevelText::Hidden, none));
    coloursLayout->addWidget(none);
    layout->addWidget(colours);

    // Kept as a member so ShowAuthorizedCode hides it together with the authorized-code tab.
    gbCodeGuide = new QGroupBox(AccessLevelFrameText::CodeGuide, guides);
    gbCodeGuide->setObjectName(QStringLiteral("gbCodeGuide"));
    auto *codesLayout = new QVBoxLayout(gbCodeGuide);
    for (const QString &line : AccessLevelFrameText::CodeGuideLines)
        codesLayout->addWidget(WrappedLabel(line, gbCodeGuide));
    layout->addWidget(gbCodeGuide);
    layout->addStretch();
    return guides;
}

// ---- building

void TfrmAccessLevel::Init(const TAccessLevelElementAry &Actions, const TAccessLevelElementAry &Items,
                           const QStringList &ParentList, const QStringList &CodeTypeID, const QStringList &CodeTypeLen,
                           const QStringList &CodeTypeTitle)
{
    // Shows the code tab before the grids are filled; the Clear below then sets it again by the
    // current kind.
    ShowAuthorizedCode(true);
    for (const TAccessLevelElement &action : Actions)
        AddActionColumn(action);
    for (const TAccessLevelElement &item : Items)
        AddItemRow(item);
    FillParentList(ParentList);
    // Runs after the columns and rows exist, so the grids refresh with their new shape and the
    // snapshot covers an empty form.
    Clear();
    TCodeTypeAry types;
    // The three lists pair up by position and must be the same length; otherwise no code types are
    // passed. Example: ID " 3", length "10 " and a title become {3, title, 10}, and a non-numeric
    // text converts to 0.
    if (CodeTypeID.size() == CodeTypeLen.size() && CodeTypeID.size() == CodeTypeTitle.size()) {
        for (qsizetype i = 0; i < CodeTypeID.size(); ++i)
            types.append(
                {CodeTypeID.at(i).trimmed().toInt(), CodeTypeTitle.at(i), CodeTypeLen.at(i).trimmed().toInt()});
    }
    frmAuthorizedCode1->Init(types);
}

void TfrmAccessLevel::AddActionColumn(const TAccessLevelElement &Action)
{
    TAccessLevelGridModel *model = ModelOfKind(Action.Kind);
    // An action whose kind has no grid is ignored.
    if (!model)
        return;
    TAccessLevelColumn column;
    column.ActionName = Action.Name;
    column.ActionTitle = Action.Title;
    // Example: Main under ZTDoc or ZTRep becomes a drop-down column; Main under ZTMisc, or any
    // other action name, becomes a check column.
    column.ColKind = SameText(Action.Name, QStringLiteral("Main")) && !SameText(Action.Kind, QStringLiteral("ZTMisc"))
                         ? TColKind::ckComboBox
                         : TColKind::ckCheckBox;
    column.IconIndex = IndexOfPermissionAction(Action.Kind, Action.Name);
    const int at = model->AddGridColumn(column);
    // The grid lookup cannot fail here, because the model was found in the same FGrids entry.
    GridOfKind(Action.Kind)->setColumnWidth(at, model->ColumnWidth(at));
}

void TfrmAccessLevel::AddItemRow(const TAccessLevelElement &Item)
{
    // An item whose kind has no grid is ignored.
    if (TAccessLevelGridModel *model = ModelOfKind(Item.Kind))
        model->AddGridRow({Item.Title, Item.Name});
}

QTableView *TfrmAccessLevel::GridOfKind(const QString &Kind) const
{
    for (const TGrid &grid : FGrids) {
        // Returns the first grid whose kind matches, or null if none does.
        if (SameText(grid.Model->Kind(), Kind))
            return grid.View;
    }
    return nullptr;
}

TAccessLevelGridModel *TfrmAccessLevel::ModelOfKind(const QString &Kind) const
{
    for (const TGrid &grid : FGrids) {
        if (SameText(grid.Model->Kind(), Kind))
            return grid.Model;
    }
    return nullptr;
}

void TfrmAccessLevel::FillParentList(const QStringList &ParentList)
{
    afscbParent->Clear();
    for (const QString &line : ParentList) {
        // Each line is split at its first '='. Example: "17=Sales" gives ID 17 and title Sales;
        // "a=b=c" gives ID a and title "b=c"; a line without '=' is all ID with an empty title.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString id = eq >= 0 ? line.left(eq) : line;
        const QString title = eq >= 0 ? line.mid(eq + 1) : QString();
        afscbParent->Add(title, id, false);
    }
}

// ---- showing a role or user

void TfrmAccessLevel::Clear()
{
    // Kind 0 is the kind LoadUser loads, so a cleared form shows the user page with the code tab.
    FKind = 0;
    ShowKindPage();
    FSelfID = QUuid();
    FPermissions.OwnerID = GuidText(FSelfID);
    // A cleared form reports no change until LoadRole or LoadUser clears the flag.
    FForceChange = true;
    SetUncutText(edtName, QString(), kNameLength);
    afscbParent->AFClear();
    FLoadedParent.clear();
    FParentChosen = false;
    FRoleReadonly = false;
    FPermissions.Parent.clear();
    FPermissions.Self.clear();
    cbInActive->setChecked(false);
    SetUncutText(edtFullName, QString(), kFullNameLength);
    mmoDescription->clear();
    FVersion.clear();
    frmAuthorizedCode1->Clear();
    // The snapshot is taken after every field is emptied and before the grids are redrawn.
    GetSnapShot();
    RefreshGrids();
}

void TfrmAccessLevel::LoadIdentity(int Kind, const QUuid &ID, const QString &Name, const QString &ParentID,
                                   const TPermissionAry &SelfPermissions)
{
    FKind = Kind;
    ShowKindPage();
    FSelfID = ID;
    FPermissions.OwnerID = GuidText(ID);
    SetUncutText(edtName, Name, kNameLength);
    // A parent the list does not hold shows as none, not as the last one.
    afscbParent->AFClear();
    afscbParent->SetAFValue(Variant(ParentID));
    FLoadedParent = ParentID;
    // Until the user picks a parent, ParentID falls back to FLoadedParent, even when the combo
    // shows none.
    FParentChosen = false;
    // Without a handler this throws, after the name and parent fields have already been set.
    if (!FOnNeedParentPermission)
        throw Error(AccessLevelFrameText::NoParentEvent);
    // Parent permissions are fetched before the own ones are assigned, so the grids never pair new
    // own values with an old parent.
    RaiseNeedParentPermission(this, ParentID);
    FPermissions.Self = SelfPermissions;
}

void TfrmAccessLevel::LoadRole(const QUuid &ID, const QString &Name, const QString &ParentID,
                               const TPermissionAry &SelfPermissions, const QString &Description,
                               const QString &Version, bool Readonly_Active)
{
    LoadIdentity(1, ID, Name, ParentID, SelfPermissions);
    // Lines are joined with '\n' for the editor; Description_FullName turns them back into "\r\n".
    mmoDescription->setPlainText(TextLines(Description).join(QLatin1Char('\n')));
    // The box is a user's; a role sends its own flag back.
    cbInActive->setChecked(false);
    // For a role, Active() returns this flag instead of reading the check box.
    FRoleReadonly = Readonly_Active;
    FVersion = Version;
    // The snapshot is taken after every field is loaded, so the loaded state counts as unchanged
    // and later edits count as changes.
    FForceChange = false;
    frmAuthorizedCode1->Clear();
    GetSnapShot();
    RefreshGrids();
}

void TfrmAccessLevel::LoadUser(const QUuid &ID, const QString &Name, const QString &ParentID,
                               const TPermissionAry &SelfPermissions, bool Active, const QString &FullName,
                               const TAuthorizedCodeAry &SelfAuthorizedCodeAry, const QString &Version)
{
    LoadIdentity(0, ID, Name, ParentID, SelfPermissions);
    cbInActive->setChecked(!Active);
    SetUncutText(edtFullName, FullName, kFullNameLength);
    FRoleReadonly = false;
    FVersion = Version;
    FForceChange = false;
    // A user's codes are loaded, while LoadRole clears the codes because roles have none.
    frmAuthorizedCode1->SetAuthorizedCode(SelfAuthorizedCodeAry);
    GetSnapShot();
    RefreshGrids();
}

void TfrmAccessLevel::RaiseNeedParentPermission(QObject *Sender, const QString &ParentID)
{
    // Cleared first, so entries of the previous parent are gone before the handler runs. Its
    // Sender is the frame on load and the combo on a user's pick.
    FPermissions.Parent.clear();
    FOnNeedParentPermission(Sender, ParentID, FPermissions.Parent);
}

void TfrmAccessLevel::ShowKindPage()
{
    QWidget *page = IsRole() ? tsRole : tsUser;
    pcKind->setCurrentWidget(page);
    // Both pages got a QGridLayout in the constructor, so the static cast holds. addWidget moves
    // the two shared widgets into the shown page.
    auto *layout = static_cast<QGridLayout *>(page->layout());
    layout->addWidget(edtName, 1, 1);
    layout->addWidget(afscbParent, 2, 1);
    ShowAuthorizedCode(!IsRole());
}

void TfrmAccessLevel::ShowAuthorizedCode(bool Show)
{
    // The tab is hidden rather than removed, so its index and contents remain.
    pcAccess->setTabVisible(pcAccess->indexOf(frmAuthorizedCode1), Show);
    gbCodeGuide->setVisible(Show);
}

void TfrmAccessLevel::RefreshGrids()
{
    for (const TGrid &grid : FGrids)
        grid.Model->RefreshGrid();
}

// ---- values

bool TfrmAccessLevel::Active() const
{
    // A role returns its stored flag; a user is active when the inactive box is unchecked.
    return IsRole() ? FRoleReadonly : !cbInActive->isChecked();
}

QString TfrmAccessLevel::Description_FullName() const
{
    if (IsRole())
        return mmoDescription->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return edtFullName->text();
}

QString TfrmAccessLevel::ParentID() const
{
    const QString chosen = afscbParent->GetAFValue().toString();
    // Example: a loaded parent "X" that the list lacks shows as none, and this still returns "X".
    // Once the user picks the empty entry, it returns "".
    if (!chosen.isEmpty() || FParentChosen)
        return chosen;
    return FLoadedParent;
}

QString TfrmAccessLevel::SelfName() const
{
    return edtName->text();
}

void TfrmAccessLevel::SetReadonly(bool Value)
{
    FReadonly = Value;
    // Disables only the identity panel. The grids stay enabled, but their models stop allowing
    // edits through the CanEdit lambda.
    pnlRoleUser->setEnabled(!Value);
    frmAuthorizedCode1->SetReadOnly(Value);
    for (const TGrid &grid : FGrids)
        grid.View->viewport()->update();
}

TAuthorizedCodeAry TfrmAccessLevel::SelfAuthorizedCodeAry()
{
    return frmAuthorizedCode1->AuthorizedCode();
}

void TfrmAccessLevel::ParentChange()
{
    // Set even when there is no handler, so ParentID reports the combo's value from now on.
    FParentChosen = true;
    if (!FOnNeedParentPermission)
        return;
    RaiseNeedParentPermission(afscbParent, ParentID());
    // Redraws the grids with the newly chosen parent's permissions.
    RefreshGrids();
}

void TfrmAccessLevel::SetOwnPermission(const QString &Kind, const QString &Action, const QString &Item, qint32 Value)
{
    // The current text of the name field is passed along with the permission value.
    FPermissions.SetOwnPermission(Kind, Action, Item, Value, edtName->text());
}

TPermission TfrmAccessLevel::GetEffectivePermission(const QString &Kind, const QString &Action,
                                                    const QString &Item) const
{
    return FPermissions.GetEffectivePermission(Kind, Action, Item);
}

qint32 TfrmAccessLevel::OwnPermissionValue(const QString &Kind, const QString &Action, const QString &Item) const
{
    return FPermissions.OwnPermissionValue(Kind, Action, Item);
}

// ---- change detection

void TfrmAccessLevel::GetSnapShot()
{
    LoadedIsRole = IsRole();
    LoadedSelfName = SelfName();
    LoadedParentID = ParentID();
    FPermissions.LoadedSelf = FPermissions.Self;
    LoadedInActive = !Active();
    LoadedDescription_FullName = Description_FullName();
    frmAuthorizedCode1->GetSnapShot();
}

bool TfrmAccessLevel::IsChanged()
{
    // True after construction or Clear, so a form with nothing loaded never asks to be saved.
    if (FForceChange)
        return false;
    if (IsRole() != LoadedIsRole)
        return true;
    // Names that differ only in what NormalizeFarsi evens out count as the same name.
    if (NormalizeFarsi(SelfName()) != NormalizeFarsi(LoadedSelfName))
        return true;
    if (ParentID() != LoadedParentID)
        return true;
    // Only loaded entries are compared one by one below, so a permission that was added or removed
    // is caught by the size check here.
    if (FPermissions.Self.size() != FPermissions.LoadedSelf.size())
        return true;
    if (!Active() != LoadedInActive)
        return true;
    if (Description_FullName() != LoadedDescription_FullName)
        return true;
    for (const TPermission &loaded : FPermissions.LoadedSelf) {
        const TPermission now = GetEffectivePermission(loaded.Kind, loaded.ActionName, loaded.ItemName);
        // Each loaded permission is compared on both its effective owner and its value.
        if (now.EffectiveOwner != loaded.EffectiveOwner || now.Permission != loaded.Permission)
            return true;
    }
    // The authorized codes are compared only when every other part matches.
    return frmAuthorizedCode1->IsChanged();
}

bool TfrmAccessLevel::ShouldRoleUserTreeRefresh() const
{
    // Compares the raw names without NormalizeFarsi, so a change in spelling alone still refreshes
    // the tree.
    return ParentID() != LoadedParentID || SelfName() != LoadedSelfName;
}

} // namespace harkel
