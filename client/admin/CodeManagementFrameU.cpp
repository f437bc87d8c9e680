/*
 * Shows the codes of one code type as a tree, lets the user edit, add, delete and search them, and
 * keeps the tree in step with TCodeManager's coding list. Each tree node stores its coding-list
 * index plus one, and the root stores 0. ItemIndexOfNode turns that back into an index, which
 * every handler uses to reach the code behind a node. Edits and deletes go through FEdits and then
 * change the local list and tree. Added codes arrive through the add-code dialog's callback, and
 * search walks the tree nodes. SetCodeTypeID must run first: it clears the page, opens the type
 * and builds the tree.
 */
#include "admin/CodeManagementFrameU.h"

#include "admin/AddCodingItemU.h"
#include "admin/AdminGateways.h"
#include "admin/CodeManagers.h"
#include "admin/LoadingPanel.h"
#include "core/OrvelUtils.h"
#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "core/dmMain.h"
#include "widgets/BgrColor.h"
#include "widgets/WaitCursor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace harkel {

namespace {

// Joins the parts of error messages and ends each description line.
const QString kCRLF = QStringLiteral("\r\n");
constexpr int kTitleLength = 100;
constexpr int kSearchLength = 100;
// Each node keeps its coding-list index plus one here, and the root keeps 0. For example, list
// index 4 is stored as 5.
constexpr int kNodeData = Qt::UserRole;
// Unlike tree nodes, search results keep the plain coding-list index, with no offset.
constexpr int kResultData = Qt::UserRole;

// The code tree, which hands the item of a model index to its painter.
class TCodeTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // itemFromIndex is protected in QTreeWidget; this lets the painter reach the item behind an
    // index.
    QTreeWidgetItem *ItemOf(const QModelIndex &index) const { return itemFromIndex(index); }
};

// Draws each node in the colour and style the page gives it.
class TCodeNodePainter : public QStyledItemDelegate {
public:
    // Parented to the tree, so Qt deletes the painter with it; the const_cast is needed because a
    // QObject parent cannot be const.
    TCodeNodePainter(const TfrmCodeManagement *Page, const TCodeTree *Tree)
        : QStyledItemDelegate(const_cast<TCodeTree *>(Tree)), FPage(Page), FTree(Tree)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class fills in text, palette and font first, so the page's colour and font
        // changes below are what stay.
        QStyledItemDelegate::initStyleOption(option, index);
        FPage->tvCodesCustomDrawItem(FTree->ItemOf(index), *option);
    }

private:
    const TfrmCodeManagement *FPage;
    const TCodeTree *FTree;
};

} // namespace

QStringList MemoLines(const QString &Text)
{
    return TextLines(Text);
}

// For example, {"a", "b"} gives "a\r\nb\r\n", and an empty list gives an empty string.
QString DescriptionOfLines(const QStringList &Lines)
{
    QString out;
    for (const QString &line : Lines)
        out += line + kCRLF;
    return out;
}

// Without Partitions the manager reads through ProgramGateway(), and without Edits saves and
// deletes go there too.
TfrmCodeManagement::TfrmCodeManagement(QWidget *Owner, ICodePartitionGateway *Partitions, ICodeEditGateway *Edits)
    : TfrmTool(Owner), FCodeManager(std::make_unique<TCodeManager>(Partitions ? *Partitions : ProgramGateway())),
      FEdits(Edits ? Edits : &ProgramGateway())
{
    setObjectName(QStringLiteral("frmCodeManagement"));

    // The tree, its bar of buttons below it and the loading panel over it.
    pnlTree = new QWidget(this);
    pnlTree->setObjectName(QStringLiteral("pnlTree"));
    auto *tree = new TCodeTree(pnlTree);
    tvCodes = tree;
    tvCodes->setObjectName(QStringLiteral("tvCodes"));
    tvCodes->setHeaderHidden(true);
    tvCodes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvCodes->setItemDelegate(new TCodeNodePainter(this, tree));
    {
        QPalette palette = tvCodes->palette();
        palette.setColor(QPalette::Base, BgrColor(0x00F9EFE7));
        // The selection stays as visible when the tree loses the focus.
        for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
        tvCodes->setPalette(palette);
    }
    pnlTreeBar = new QWidget(pnlTree);
    pnlTreeBar->setObjectName(QStringLiteral("pnlTreeBar"));
    // A fixed bar height lets FrameResize centre the buttons in it.
    pnlTreeBar->setFixedHeight(30);
    btnAddCode = new QToolButton(pnlTreeBar);
    btnAddCode->setObjectName(QStringLiteral("btnAddCode"));
    btnAddCode->setToolTip(CodeManagementText::AddCode);
    btnAddCode->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    btnAddCode->setAutoRaise(true);
    btnDeleteCode = new QToolButton(pnlTreeBar);
    btnDeleteCode->setObjectName(QStringLiteral("btnDeleteCode"));
    btnDeleteCode->setToolTip(CodeManagementText::DeleteCode);
    btnDeleteCode->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    btnDeleteCode->setAutoRaise(true);
    auto *treeLayout = new QVBoxLayout(pnlTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(2);
    treeLayout->addWidget(tvCodes, 1);
    treeLayout->addWidget(pnlTreeBar);

    // The panel covers the tree while BuildTree runs, and pbTree is set by this call for
    // BuildTree's progress.
    pnlProgress = NewLoadingPanel(pnlTree, CodeManagementText::Loading, pbTree);

    // The editor.
    pnlEditor = new QGroupBox(this);
    pnlEditor->setObjectName(QStringLiteral("pnlEditor"));
    edtTitle = new QLineEdit(pnlEditor);
    edtTitle->setObjectName(QStringLiteral("edtTitle"));
    edtTitle->setMaxLength(kTitleLength);
    mmoDescription = new QPlainTextEdit(pnlEditor);
    mmoDescription->setObjectName(QStringLiteral("mmoDescription"));
    mmoDescription->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    SetRightToLeftLayout(mmoDescription); // Persian lines start at the right
    chInActive = new QCheckBox(CodeManagementText::InActive, pnlEditor);
    chInActive->setObjectName(QStringLiteral("chInActive"));
    btnApply = new QPushButton(CodeManagementText::Apply, pnlEditor);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    // Stays disabled until ShowInEditor shows a real code, so the root or an empty selection
    // cannot be saved.
    btnApply->setEnabled(false);
    auto *editorLayout = new QGridLayout(pnlEditor);
    editorLayout->addWidget(new QLabel(CodeManagementText::TitleCaption, pnlEditor), 0, 0);
    editorLayout->addWidget(edtTitle, 0, 1);
    editorLayout->addWidget(new QLabel(CodeManagementText::DescriptionCaption, pnlEditor), 1, 0,
                            Qt::AlignTop | Qt::AlignLeading);
    editorLayout->addWidget(mmoDescription, 1, 1);
    editorLayout->addWidget(chInActive, 2, 1);
    editorLayout->addWidget(btnApply, 3, 1, Qt::AlignLeading);

    // The search.
    pnlSearch = new QGroupBox(CodeManagementText::Search, this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    edtSearch = new QLineEdit(pnlSearch);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setMaxLength(kSearchLength);
    btnSearch = new QPushButton(CodeManagementText::Search, pnlSearch);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    chSemiSearch = new QCheckBox(CodeManagementText::SemiSearch, pnlSearch);
    chSemiSearch->setObjectName(QStringLiteral("chSemiSearch"));
    // Approximate search is on by default, and ClearPage sets it back on.
    chSemiSearch->setChecked(true);
    lbSearchResult = new QListWidget(pnlSearch);
    lbSearchResult->setObjectName(QStringLiteral("lbSearchResult"));
    auto *searchLayout = new QGridLayout(pnlSearch);
    searchLayout->addWidget(new QLabel(CodeManagementText::SearchCaption, pnlSearch), 0, 0);
    searchLayout->addWidget(edtSearch, 0, 1);
    searchLayout->addWidget(btnSearch, 0, 2);
    searchLayout->addWidget(chSemiSearch, 1, 1);
    searchLayout->addWidget(new QLabel(CodeManagementText::SearchResult, pnlSearch), 2, 0, 1, 3);
    searchLayout->addWidget(lbSearchResult, 3, 0, 1, 3);
    searchLayout->setRowStretch(3, 1);

    auto *side = new QVBoxLayout;
    side->addWidget(pnlEditor, 1);
    side->addWidget(pnlSearch, 1);
    auto *layout = new QHBoxLayout(this);
    // The tree takes three parts of the width and the editor and search column two.
    layout->addWidget(pnlTree, 3);
    layout->addLayout(side, 2);

    // currentItemChanged also passes the previous item; only the new current item is used.
    connect(tvCodes, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *Current) { RunGuarded([&] { tvCodesChange(Current); }); });
    connect(btnApply, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnApplyClick(); }); });
    connect(btnAddCode, &QToolButton::clicked, this, [this] { RunGuarded([this] { btnAddCodeClick(); }); });
    connect(btnDeleteCode, &QToolButton::clicked, this, [this] { RunGuarded([this] { btnDeleteCodeClick(); }); });
    connect(btnSearch, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnSearchClick(); }); });
    // Enter in the search box runs the same search as the button.
    connect(edtSearch, &QLineEdit::returnPressed, this, [this] { RunGuarded([this] { btnSearchClick(); }); });
    connect(lbSearchResult, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *Item) { RunGuarded([&] { lbSearchResultClick(Item); }); });

    // The newest page gets the codes the dialog adds.
    if (frmAddCodingItem)
        frmAddCodingItem->SetOnAddCodingItem(
            this, [this](QObject *Sender, const QString &Num, const QString &Title, const QString &Version) {
                // DoAddCodingItem ignores Sender.
                RunGuarded([&] { DoAddCodingItem(Sender, Num, Title, Version); });
            });
}

// Defined here so std::unique_ptr<TCodeManager> is destroyed where TCodeManager is a complete
// type.
TfrmCodeManagement::~TfrmCodeManagement() = default;

int TfrmCodeManagement::CodeTypeID() const
{
    return FCodeManager->CodeTypeID();
}

QString TfrmCodeManagement::CodeNodeText(const TCodingItem &Code)
{
    // For example, title "Salary" and number "101" give "Salary - 101". Tree nodes and search
    // results both use this text.
    return Code.Title + QStringLiteral(" - ") + Code.Num;
}

int TfrmCodeManagement::ItemIndexOfNode(const QTreeWidgetItem *Node)
{
    // Data 5 gives index 4, and the root's 0 gives -1. An item without data also reads as 0 and
    // gives -1.
    return Node ? Node->data(0, kNodeData).toInt() - 1 : -1;
}

QTreeWidgetItem *TfrmCodeManagement::NodeOfItemIndex(int Index) const
{
    // A linear walk over every node in tree order, top to bottom.
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it) {
        // A negative Index never matches, so the root is never returned.
        if (ItemIndexOfNode(*it) == Index && Index >= 0)
            return *it;
    }
    return nullptr;
}

// ---- opening a code type

void TfrmCodeManagement::SetCodeTypeID(int Value)
{
    // Opening the type already shown does nothing, so the tree is not rebuilt.
    if (Value == FCodeManager->CodeTypeID())
        return;
    // Cleared before the manager switches lists, so no node keeps an index into the old list.
    ClearPage();
    FCodeManager->SetCodeTypeID(Value);
    // The manager shows failure by not taking the new ID; the tree then stays empty and its error
    // message is shown.
    if (FCodeManager->CodeTypeID() == Value)
        BuildTree();
    else
        Prompter().MessageDlg(FCodeManager->ErrorMessage(), TMsgDlgType::mtError, mbOKOnly);
}

void TfrmCodeManagement::ClearPage()
{
    // clear() deletes the items, so FRootNode would dangle without the next line.
    tvCodes->clear();
    FRootNode = nullptr;
    // A null node blanks the editor and disables Apply.
    ShowInEditor(nullptr);
    edtSearch->clear();
    lbSearchResult->clear();
    chSemiSearch->setChecked(true);
}

bool TfrmCodeManagement::BuildTree()
{
    // While the tree is hidden, tvCodesChange ignores current-item changes, so filling the tree
    // does not load the editor.
    tvCodes->hide();
    pnlProgress->show();
    pnlProgress->raise();
    FrameResize();
    // Whatever runs meanwhile may close the page: it then stops here.
    if (!RunPendingMessages())
        return false;
    // The root carries 0 so it maps to index -1 and is never taken for a code.
    FRootNode = new QTreeWidgetItem(tvCodes);
    FRootNode->setText(0, FCodeManager->CodeTypeTitle());
    FRootNode->setData(0, kNodeData, 0);
    const TCodingList &codes = FCodeManager->CodingList();
    // For an empty list the range is 0..0 and the loop adds nothing.
    pbTree->setRange(0, int(codes.size()));
    pbTree->setValue(0);
    // Nodes are added in list order, and each finds its parent among nodes already built. A code
    // listed before its parent is placed at top level beside the root.
    for (int i = 0; i < codes.size(); ++i) {
        AddCodeNode(i);
        pbTree->setValue(i + 1);
    }
    FRootNode->setExpanded(true);
    tvCodes->show();
    pnlProgress->hide();
    // Runs pending messages once more so the shown tree paints; false means the page was closed
    // meanwhile.
    return RunPendingMessages();
}

QTreeWidgetItem *TfrmCodeManagement::AddCodeNode(int Index)
{
    const TCodingItem &code = FCodeManager->CodingList().at(Index);
    QTreeWidgetItem *parent = FindParentNode(code.Num);
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvCodes);
    node->setText(0, CodeNodeText(code));
    // The list index plus one, matching kNodeData's rule.
    node->setData(0, kNodeData, Index + 1);
    return node;
}

QTreeWidgetItem *TfrmCodeManagement::FindParentNode(const QString &Num) const
{
    // Walks down from the root one level at a time, taking the child whose number is
    // GetParentCode(Num, k). For example, a level-3 code goes root, then its level-1 ancestor,
    // then its level-2 ancestor, which is returned. A level-1 code returns the root. A missing
    // ancestor returns nullptr.
    const int level = FCodeManager->GetLevel(Num);
    QTreeWidgetItem *node = FRootNode;
    for (int k = 1; k < level && node; ++k)
        node = FindChildNode(node, FCodeManager->GetParentCode(Num, k));
    return node;
}

QTreeWidgetItem *TfrmCodeManagement::FindChildNode(QTreeWidgetItem *Node, const QString &Num) const
{
    const TCodingList &codes = FCodeManager->CodingList();
    // Only direct children are searched, and numbers must match exactly.
    for (int i = 0; i < Node->childCount(); ++i) {
        QTreeWidgetItem *child = Node->child(i);
        const int index = ItemIndexOfNode(child);
        // The range check skips the root and any node whose index is not in the list.
        if (index >= 0 && index < codes.size() && codes.at(index).Num == Num)
            return child;
    }
    return nullptr;
}

// ---- editor

void TfrmCodeManagement::tvCodesChange(QTreeWidgetItem *Node)
{
    // Not while the tree is built.
    if (!tvCodes->isHidden())
        ShowInEditor(Node);
}

void TfrmCodeManagement::ShowInEditor(QTreeWidgetItem *Node)
{
    const int index = ItemIndexOfNode(Node);
    // The root, no node, or an index outside the list blanks the editor.
    if (index < 0 || index >= FCodeManager->CodingList().size()) {
        pnlEditor->setTitle(QString());
        edtTitle->clear();
        mmoDescription->clear();
        chInActive->setChecked(false);
        btnApply->setEnabled(false);
        return;
    }
    const TCodingItem &code = FCodeManager->CodingList().at(index);
    // The group box title holds the code's number, and btnApplyClick reads it back as the number
    // to save.
    pnlEditor->setTitle(code.Num);
    edtTitle->setText(code.Title);
    // Lines are shown joined by '\n'; the stored CR LF endings are rebuilt on saving.
    mmoDescription->setPlainText(MemoLines(code.Description).join(QLatin1Char('\n')));
    // The box means inactive, so it shows the opposite of SelfActive.
    chInActive->setChecked(!code.SelfActive);
    btnApply->setEnabled(true);
}

void TfrmCodeManagement::btnApplyClick()
{
    QTreeWidgetItem *node = tvCodes->currentItem();
    const int index = ItemIndexOfNode(node);
    if (index < 0 || index >= FCodeManager->CodingList().size())
        return;
    TCodingItem item;
    item.Num = pnlEditor->title();
    item.Title = edtTitle->text();
    // Every line with its line break: a description saved again keeps its text.
    item.Description = DescriptionOfLines(MemoLines(mmoDescription->toPlainText()));
    item.SelfActive = !chInActive->isChecked();
    // The version comes from the local list, not from the editor.
    item.Version = FCodeManager->CodingList().at(index).Version;
    TCodingItem newItem;
    QString errorMessage;
    const qint32 result = FEdits->SetCodingItem(FCodeManager->CodeTypeID(), item, newItem, errorMessage);
    const auto error = [](const QString &Text) { Prompter().MessageDlg(Text, TMsgDlgType::mtError, mbOKOnly); };
    // 0 saves and updates the node while keeping the editor's text. 1 shows the error and replaces
    // the node and editor with newItem. 2 removes the node with its subtree. 3 and -1 only show
    // the message. Any other value does nothing.
    switch (result) {
    case 0:
        UpdateNode(node, newItem, false);
        break;
    case 1:
        error(errorMessage + kCRLF + CodeManagementText::ChangedShown);
        UpdateNode(node, newItem, true);
        break;
    case 2:
        error(errorMessage + kCRLF + CodeManagementText::DeletedByOther + CodeManagementText::DeletedNotSaved);
        RemoveNode(node);
        break;
    case 3:
        error(errorMessage + QStringLiteral("\n\r") + CodeManagementText::NotSaved);
        break;
    case -1:
        error(errorMessage);
        break;
    default:
        break;
    }
}

void TfrmCodeManagement::UpdateNode(QTreeWidgetItem *Node, const TCodingItem &NewItem, bool ReloadEditor)
{
    const WaitCursor wait;
    // The manager's list is changed in place; Num is not copied, so the code keeps its number.
    TCodingItem &code = FCodeManager->CodingList()[ItemIndexOfNode(Node)];
    code.Title = NewItem.Title;
    code.Description = NewItem.Description;
    code.SelfActive = NewItem.SelfActive;
    code.SelfReadonly = NewItem.SelfReadonly;
    code.Version = NewItem.Version;
    Node->setText(0, CodeNodeText(code));
    if (ReloadEditor)
        ShowInEditor(Node);
    // SelfActive may have changed, so the activity of the node and its subtree is worked out
    // again.
    ReSetNodeActivity(Node);
    tvCodes->viewport()->update();
}

void TfrmCodeManagement::ReSetNodeActivity(QTreeWidgetItem *ANode)
{
    const int index = ItemIndexOfNode(ANode);
    TCodingList &codes = FCodeManager->CodingList();
    if (index < 0 || index >= codes.size())
        return;
    QTreeWidgetItem *parent = ANode->parent();
    const int parentIndex = ItemIndexOfNode(parent);
    // A top-level node, a child of the root or a node whose parent has no index counts as having
    // an active parent. The parent's stored Active is read, not recomputed.
    const bool parentActive = !parent || parent == FRootNode || parentIndex < 0 || codes.at(parentIndex).Active;
    // For example, if the parent is inactive and the code is SelfActive, the code becomes inactive
    // and is drawn in the ancestor colour.
    codes[index].Active = parentActive && codes.at(index).SelfActive;
    tvCodes->update(tvCodes->indexFromItem(ANode));
    // Recurses down the subtree after the node itself, so each child reads its parent's new
    // Active.
    for (int i = 0; i < ANode->childCount(); ++i)
        ReSetNodeActivity(ANode->child(i));
}

void TfrmCodeManagement::tvCodesCustomDrawItem(const QTreeWidgetItem *Node, QStyleOptionViewItem &Option) const
{
    const int index = ItemIndexOfNode(Node);
    const TCodingList &codes = FCodeManager->CodingList();
    // The root and nodes without a valid index get a fixed text colour and no underline.
    if (index < 0 || index >= codes.size()) {
        Option.palette.setColor(QPalette::Text, BgrColor(0x00000000));
        Option.font.setUnderline(false);
        return;
    }
    const TCodingItem &code = codes.at(index);
    // This starting colour stays only for codes that are neither Active nor SelfActive.
    quint32 colour = 0x000000FF;
    if (code.Active)
        colour = 0x00000000;
    else if (code.SelfActive)
        colour = 0x00000080; // inactive through an ancestor
    Option.palette.setColor(QPalette::Text, BgrColor(colour));
    // 0 gives a plain font, 1 underlined and 2 bold and underlined; any other value keeps the font
    // the base class set.
    switch (code.SelfReadonly) {
    case 0:
        Option.font.setBold(false);
        Option.font.setUnderline(false);
        break;
    case 1:
        Option.font.setBold(false);
        Option.font.setUnderline(true);
        break;
    case 2:
        Option.font.setBold(true);
        Option.font.setUnderline(true);
        break;
    default:
        break;
    }
}

// ---- adding and deleting

void TfrmCodeManagement::btnAddCodeClick()
{
    if (!frmAddCodingItem)
        return;
    const int index = ItemIndexOfNode(tvCodes->currentItem());
    // With the root or nothing selected, the new code gets no parent number.
    const QString parent = index >= 0 ? FCodeManager->CodingList().at(index).Num : QString();
    // The full length of a code number is the sum of the partition lengths; for example,
    // partitions of 2, 2 and 3 give 7.
    int longest = 0;
    for (int i = 0; i < FCodeManager->CodePartitionCount(); ++i)
        longest += FCodeManager->GetCodePartitions(i).Len;
    // The dialog reports an added code back through the callback set in the constructor, which
    // lands in DoAddCodingItem.
    frmAddCodingItem->Exec(FCodeManager->CodeTypeID(), FCodeManager->CodeTypeTitle(), parent, longest);
}

void TfrmCodeManagement::DoAddCodingItem(QObject *Sender, const QString &Num, const QString &Title,
                                         const QString &Version)
{
    Q_UNUSED(Sender);
    TCodingItem code;
    code.Num = Num;
    code.Title = Title;
    code.Version = Version;
    // A new code starts self-active and with SelfReadonly 0.
    code.SelfActive = true;
    code.SelfReadonly = 0;
    FCodeManager->CodingList().append(code);
    // The code is appended, so its index is the list size minus one; AddCodeNode finds its parent
    // from the number.
    QTreeWidgetItem *node = AddCodeNode(int(FCodeManager->CodingList().size()) - 1);
    // Works out its Active from the parent, so it is drawn in the right colour.
    ReSetNodeActivity(node);
    tvCodes->scrollToItem(node);
}

void TfrmCodeManagement::btnDeleteCodeClick()
{
    QTreeWidgetItem *node = tvCodes->currentItem();
    const int index = ItemIndexOfNode(node);
    // The root (index -1) cannot be deleted.
    if (index < 0)
        return;
    const TCodingItem code = FCodeManager->CodingList().at(index);
    if (Prompter().MessageDlg(CodeManagementText::AskDelete.arg(code.Num, code.Title), TMsgDlgType::mtWarning,
                              mbYesNo) != mrYes)
        return;
    QString errorMessage;
    // The local tree changes only after the gateway reports success.
    if (FEdits->DelCodingItem(FCodeManager->CodeTypeID(), code.Num, errorMessage))
        RemoveNode(node);
    else
        Prompter().MessageDlg(errorMessage + kCRLF + CodeManagementText::NotDeleted, TMsgDlgType::mtError, mbOKOnly);
}

void TfrmCodeManagement::RemoveNode(QTreeWidgetItem *Node)
{
    // A tree item goes without a word: its results are taken out here.
    QList<QTreeWidgetItem *> subtree{Node};
    // The list grows while it is read, so an index loop is used. It collects the subtree
    // breadth-first: the node, then its children, then theirs.
    for (qsizetype i = 0; i < subtree.size(); ++i)
        for (int c = 0; c < subtree.at(i)->childCount(); ++c)
            subtree.append(subtree.at(i)->child(c));
    // Each node's search results are removed before the node is deleted.
    for (QTreeWidgetItem *node : subtree)
        tvCodesDeletion(node);
    // Deleting a QTreeWidgetItem deletes its children. The coding list keeps the entries, so the
    // indexes stored in the remaining nodes stay valid.
    delete Node;
}

void TfrmCodeManagement::tvCodesDeletion(QTreeWidgetItem *Node)
{
    const int index = ItemIndexOfNode(Node);
    // Walks backwards so takeItem does not shift rows not yet checked.
    for (int row = lbSearchResult->count() - 1; row >= 0; --row) {
        if (index >= 0 && lbSearchResult->item(row)->data(kResultData).toInt() == index)
            delete lbSearchResult->takeItem(row);
    }
}

// ---- search

void TfrmCodeManagement::btnSearchClick()
{
    SearchCodes(edtSearch->text(), chSemiSearch->isChecked());
}

void TfrmCodeManagement::SearchCodes(const QString &Text, bool Semi)
{
    // Each search replaces the earlier results.
    lbSearchResult->clear();
    // Title and search text are both normalised before they are compared.
    const QString s = NormalizeFarsi(Text);
    // Numbers typed with Persian digits match the stored Latin ones.
    const QString n = LatinDigits(s);
    const TCodingList &codes = FCodeManager->CodingList();
    // Walks the tree rather than the list, so codes whose nodes were removed are not found, and
    // results come in tree order.
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it) {
        const int index = ItemIndexOfNode(*it);
        if (index < 0 || index >= codes.size())
            continue;
        const TCodingItem &code = codes.at(index);
        const QString t = NormalizeFarsi(code.Title);
        // An exact title or an exact number always matches. Approximate search adds substring
        // matches, but not for empty text, which would match every code. For example, "12" then
        // matches number "1201".
        bool match = s == t || n == code.Num;
        if (!match && Semi && !s.isEmpty())
            match = t.contains(s) || code.Num.contains(n);
        if (match) {
            auto *result = new QListWidgetItem(CodeNodeText(code), lbSearchResult);
            // The plain list index, as tvCodesDeletion and NodeOfItemIndex expect.
            result->setData(kResultData, index);
        }
    }
}

void TfrmCodeManagement::lbSearchResultClick(QListWidgetItem *Item)
{
    // A null item or an index with no node falls back to the first top-level item.
    QTreeWidgetItem *node = Item ? NodeOfItemIndex(Item->data(kResultData).toInt()) : nullptr;
    if (!node)
        node = tvCodes->topLevelItem(0);
    if (!node)
        return;
    // Making it current fires currentItemChanged, which loads the code into the editor.
    tvCodes->setCurrentItem(node);
    tvCodes->scrollToItem(node);
}

// ---- layout

void TfrmCodeManagement::resizeEvent(QResizeEvent *Event)
{
    TfrmTool::resizeEvent(Event);
    // Buttons and the loading panel are placed by hand, so they are placed again at each resize.
    FrameResize();
    pnlSearchResize();
}

void TfrmCodeManagement::FrameResize()
{
    SetRightToLeftLayout(tvCodes);
    // The add button 10 pixels from the right edge of its bar, delete 5 to its left.
    const QSize button = btnAddCode->sizeHint();
    // For example, a bar 30 high with 22-pixel buttons gives a top of 4.
    const int top = (pnlTreeBar->height() - button.height()) / 2;
    btnAddCode->setGeometry(pnlTreeBar->width() - 10 - button.width(), top, button.width(), button.height());
    btnDeleteCode->setGeometry(btnAddCode->x() - 5 - button.width(), top, button.width(), button.height());
    // The loading panel centred, a quarter of the free height from the top.
    pnlProgress->move((pnlTree->width() - pnlProgress->width()) / 2, (pnlTree->height() - pnlProgress->height()) / 4);
}

void TfrmCodeManagement::pnlSearchResize()
{
    // The result list reaches down to 19 pixels above the panel's bottom.
    if (QLayout *layout = pnlSearch->layout()) {
        QMargins margins = layout->contentsMargins();
        // The margins are set only when they differ, so a resize does not start a relayout each
        // time.
        if (margins.bottom() != 19) {
            margins.setBottom(19);
            layout->setContentsMargins(margins);
        }
    }
}

} // namespace harkel
