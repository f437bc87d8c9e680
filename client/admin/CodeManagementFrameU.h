#pragma once

// The tool page that keeps the codes of one code type: a tree by level under
// a root that bears the type's title, an editor for the selected code, adding
// through the add-code dialog, deleting a code with its descendants, and
// searching by title or number.

#include "shell/ToolFrameU.h"

#include <QStringList>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStyleOptionViewItem;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace harkel {

class ICodeEditGateway;
class ICodePartitionGateway;
class TCodeManager;
struct TCodingItem;

namespace CodeManagementText {
inline const QString Loading = QStringLiteral("... در حال بارگذاری");
inline const QString TitleCaption = QStringLiteral("عنوان:");
inline const QString DescriptionCaption = QStringLiteral("توضیحات:");
inline const QString InActive = QStringLiteral("راکد");
inline const QString Apply = QStringLiteral("ثبت تغییرات");
inline const QString Search = QStringLiteral("جستجو");
inline const QString SearchCaption = QStringLiteral("عنوان یا کد:");
inline const QString SemiSearch = QStringLiteral("جستجوی تقریبی");
inline const QString SearchResult = QStringLiteral("نتیجه جستجو:");
inline const QString AddCode = QStringLiteral("افزودن کد");
inline const QString DeleteCode = QStringLiteral("حذف کد");
inline const QString ChangedShown = QStringLiteral("تغییرات شما ثبت نشد. اکنون تغییرات انجام شده نمایش داده میشود.");
inline const QString DeletedByOther = QStringLiteral("احتمالا توسط کاربر دیگری ");
inline const QString DeletedNotSaved = QStringLiteral("حذف شده است. تغییرات شما ثبت نشد. ");
inline const QString NotSaved = QStringLiteral("تغییرات شما ثبت نشد.");
inline const QString AskDelete =
    QStringLiteral("آیا کد شماره %1 با عنوان \"%2\" و همه فرزندان (زیر کدهای آن) را حذف میکنید؟");
inline const QString NotDeleted = QStringLiteral("کد مورد نظر حذف نشد.");
} // namespace CodeManagementText

// The memo's lines: a trailing line break makes no extra line.
QStringList MemoLines(const QString &Text);
// The lines as a description: each followed by CR LF, the last included.
QString DescriptionOfLines(const QStringList &Lines);

class TfrmCodeManagement : public TfrmTool {
    Q_OBJECT
    Q_PROPERTY(int CodeTypeID READ CodeTypeID WRITE SetCodeTypeID)
public:
    // Reads and writes through the gateways given, or through the program's
    // data module. Takes over the add-code dialog's event.
    explicit TfrmCodeManagement(QWidget *Owner = nullptr, ICodePartitionGateway *Partitions = nullptr,
                                ICodeEditGateway *Edits = nullptr);
    ~TfrmCodeManagement() override;

    // The code type shown; -1 before one is opened or when opening failed.
    int CodeTypeID() const;
    // Opens a code type: the tree is built anew, or the error is shown.
    void SetCodeTypeID(int Value);

    // Works out the activity of the code node and of its subtree again.
    void ReSetNodeActivity(QTreeWidgetItem *ANode);

    // Handlers.
    void FrameResize();
    void pnlSearchResize();
    // The colour and style a node is drawn with.
    void tvCodesCustomDrawItem(const QTreeWidgetItem *Node, QStyleOptionViewItem &Option) const;
    void tvCodesChange(QTreeWidgetItem *Node);
    void tvCodesDeletion(QTreeWidgetItem *Node);
    void btnApplyClick();
    void btnAddCodeClick();
    void btnDeleteCodeClick();
    void btnSearchClick();
    void lbSearchResultClick(QListWidgetItem *Item);
    // A code the add-code dialog added.
    void DoAddCodingItem(QObject *Sender, const QString &Num, const QString &Title, const QString &Version);

    TCodeManager &CodeManager() const { return *FCodeManager; }
    QTreeWidgetItem *RootNode() const { return FRootNode; }
    // The coding-list index of a node; -1 for the root or none.
    static int ItemIndexOfNode(const QTreeWidgetItem *Node);
    // The node of the code at the coding-list index, or nullptr.
    QTreeWidgetItem *NodeOfItemIndex(int Index) const;
    static QString CodeNodeText(const TCodingItem &Code);

    QTreeWidget *tvCodes;
    QGroupBox *pnlEditor;
    QLineEdit *edtTitle;
    QPlainTextEdit *mmoDescription;
    QCheckBox *chInActive;
    QPushButton *btnApply;
    QGroupBox *pnlSearch;
    QLineEdit *edtSearch;
    QPushButton *btnSearch;
    QCheckBox *chSemiSearch;
    QListWidget *lbSearchResult;
    QToolButton *btnAddCode;
    QToolButton *btnDeleteCode;
    QWidget *pnlProgress;
    QProgressBar *pbTree;

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    void ClearPage();
    // False when the page was closed while the tree was built.
    bool BuildTree();
    QTreeWidgetItem *AddCodeNode(int Index);
    QTreeWidgetItem *FindParentNode(const QString &Num) const;
    QTreeWidgetItem *FindChildNode(QTreeWidgetItem *Node, const QString &Num) const;
    void ShowInEditor(QTreeWidgetItem *Node);
    void UpdateNode(QTreeWidgetItem *Node, const TCodingItem &NewItem, bool ReloadEditor);
    // Removes the node and its subtree, with their search results.
    void RemoveNode(QTreeWidgetItem *Node);
    void SearchCodes(const QString &Text, bool Semi);

    std::unique_ptr<TCodeManager> FCodeManager;
    ICodeEditGateway *FEdits;
    QTreeWidgetItem *FRootNode = nullptr;
    QWidget *pnlTree;
    QWidget *pnlTreeBar;
};

} // namespace harkel
