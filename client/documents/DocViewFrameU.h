#pragma once

// The document page: one document type at a time (the form a document
// plug-in hands over), its documents in three categories (new, temporary,
// archive) on a vertical tab set, the document actions on one tool bar per
// category, each enabled by the page's rules over the granted items, the
// current document and its state. Every data-changing action runs through
// one cycle: in progress, everything disabled, the operation, everything
// enabled again by rule, also when the operation throws.
//
// The page owns its document manager, its document list (which owns the
// filter dialog) and the attachment viewer of the current document. It owns
// neither the document form, which belongs to the plug-in, nor the data
// source, nor the wizards. Report templates can call the Jalali date
// functions while the page exists.

#include "documents/DocViewRules.h"
#include "documents/TestPlanU.h"
#include "records/DocContent.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QLabel;
class QLineEdit;
class QTabBar;
class QToolButton;
class QWheelEvent;

namespace harkel {

class IExportWizard;
class IImportWizard;
class TDataSource;
class TDocAttachViewerF;
class TDocListF;
class TDocManager;
class TfrmDoc;
class TfrmDocContent;

namespace DocViewText {
inline const QString TabNew = QStringLiteral("سند سفید");
inline const QString TabTemp = QStringLiteral("تایید نشده");
inline const QString TabArchive = QStringLiteral("بایگانی");
inline const QString ViewForm = QStringLiteral("نمای فرم");
inline const QString ViewJournal = QStringLiteral("سند حسابداری");
inline const QString ViewComments = QStringLiteral("توضیحات");
inline const QString StateTempCaption = QStringLiteral("این سند فقط خواندنی است.");
inline const QString StateReadOnly = QStringLiteral("این سند \"فقط خواندنی\" باز شده است.");
inline const QString StateRevoked = QStringLiteral("این سند باطل شده است.");
inline const QString SaveQuestion = QStringLiteral("با ذخیره سازی دائم، سند به بایگانی منتقل شده و دیگر امکان تغییر و "
                                                   "حتی حذف آن وجود نخواهد داشت. آیا ادامه می دهید؟");
inline const QString DeleteQuestion =
    QStringLiteral("در صورت حذف سند امکان بازیابی آن وجود نخواهد داشت، آیا سند جاری را حذف می کنید؟ ");
inline const QString RevokeQuestion = QStringLiteral("آیا سند را ابطال می کنید؟");
inline const QString CloneQuestion = QStringLiteral("یک کپی از سند جاری در قسمت تاییدنشده ها اضافه شود؟");
// The three lines of the question before a changed document is left,
// joined by carriage returns.
inline const QString ChangedQuestion =
    QStringLiteral("سند تغییر کرده است. آیا ادامه می دهید؟ ") + u'\r' +
    QStringLiteral("در صورتی که \"بله\" را انتخاب کنید کلیه تغییرات از دست می رود.") + u'\r' +
    QStringLiteral("در صورت لزوم \"خیر\" را انتخاب کرده و نسبت به ذخیره سازی سند اقدام نماید.");
inline const QString DocLoadError =
    QStringLiteral("این سند در فرم جا نمی شود؛ مقادیر آن نمایش داده نمی شود و سند از روی فرم ذخیره نمی شود.");
inline const QString AttachFetchFailed = QStringLiteral("بارگذاری پیوست ناموفق بود");
inline const QString AttachLoadError = QStringLiteral("خطای بارگذاری پیوست");
inline const QString AttachLoadNotDone = QStringLiteral("بارگذاری انجام نشد.");
inline const QString AttachClearError = QStringLiteral("خطای حذف پیوست");
inline const QString AttachClearNotDone = QStringLiteral("حذف انجام نشد.");
inline const QString NoImportWizard = QStringLiteral("ImportWizardF not Assigned");
inline const QString NoExportWizard = QStringLiteral("ExportWizardF not Assigned");
} // namespace DocViewText

// Which printouts get frames around the document fields.
enum class TCategoryFramePrint { cfpNone, cfpEmpty, cfpAll };

class TfrmDocView : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDocView(QWidget *AOwner = nullptr);
    ~TfrmDocView() override;

    // True when no operation runs and the current document may be left
    // (the user is asked when it was changed).
    bool CanClose();
    // Lets go of the document form: the content frame, the list (and its
    // filter copy) and the manager drop it, the manager releases the locks,
    // and the attachment viewer goes. Asks nothing.
    void Close();

    bool GetItemPermission(const QString &ItemName) const;
    void SetItemPermission(const QString &ItemName, bool Permission);
    bool ItemPermistion(const QString &ItemName) const { return GetItemPermission(ItemName); }

    TDataSource *DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource *Value);
    TfrmDoc *frmDoc() const;
    // Installs the form unless the current document may not be left.
    void SetfrmDoc(TfrmDoc *Value);
    IImportWizard *ImportWizardF() const { return FImportWizardF; }
    void SetImportWizardF(IImportWizard *Value);
    IExportWizard *ExportWizardF() const { return FExportWizardF; }
    void SetExportWizardF(IExportWizard *Value);
    bool DocAttachSupported() const { return FDocAttachSupported; }
    void SetDocAttachSupported(bool Value);
    qint64 MaxDocAttachSize() const { return FMaxDocAttachSize; }
    void SetMaxDocAttachSize(qint64 Value) { FMaxDocAttachSize = Value; }
    TCategoryFramePrint CategoryFramePrint() const { return FCategoryFramePrint; }
    void SetCategoryFramePrint(TCategoryFramePrint Value) { FCategoryFramePrint = Value; }

    bool InProgress() const { return FInProgress; }
    TDocManager &DocManager() const { return *FDocManager; }
    TDocListF *DocList() const { return FDocListF; }
    // The category tab the page shows: 0 New, 1 Temporary, 2 Archive.
    int CategoryIndex() const { return FCategoryIndex; }
    // Shows the category as a click on its tab would; false when refused.
    bool SelectCategory(int NewTab);

    // The enable rule of an item for the page as it stands.
    bool IsItemEnabled(const QString &Item) const;

    // Runs the script against the page (TTestPlan); each command's result
    // goes to OnTestPartResult.
    void RunTestPlane(const QString &TestPlanScript);
    TTestResultEvent OnTestPartResult() const;
    void SetOnTestPartResult(TTestResultEvent Value);

    // The wheel, routed here by the main window while the page is in front.
    void MouseWheel(QWheelEvent *Event);

    // The pause after New, in milliseconds: the page stays disabled and is
    // repainted, and no input reaches it.
    int NewDocPause = 5000;
    // Runs the list and the wizards' dialogs modally; tests replace it.
    std::function<int(QDialog &Dialog)> ExecModal;
    // When set, a document the form cannot hold is reported here, with the
    // text the error box would show, and no box waits for a click: a test
    // plan runs unattended.
    std::function<void(const QString &Message)> OnDocLoadError;

    // The attachment flow, without the viewer: the current document's
    // attachment (false after the failure was shown); storing a new one and
    // clearing it (false after the failure was shown; the viewer then keeps
    // its previous content).
    bool DocAttachFetch(QByteArray &Attach, QString &Extension);
    bool DocAttachStore(const QByteArray &Attach, const QString &Extension);
    bool DocAttachClear();
    const TViewerBounds &DocAttachViewerBounds() const { return FViewerBounds; }
    // The attachment viewer of the current document, or null.
    TDocAttachViewerF *AttachViewer() const;

    QWidget *pnlcategory;
    QTabBar *tsetCategory;
    QWidget *pnlMain;
    TfrmDocContent *frmDocContent;
    QWidget *pnlContent;
    QTabBar *tsetContent;
    QWidget *pnlTools;
    QWidget *pnlTools_New;
    QWidget *pnlTools_Temp;
    QWidget *pnlTools_Archive;
    QLabel *lblState_Temp;
    QLabel *lblState_Archive;
    QLineEdit *edtDocID_Temp;
    QLineEdit *edtDocID_Archive;
    QAction *edtDocID_TempButton;
    QAction *edtDocID_ArchiveButton;

    QAction *aTempSave;
    QAction *aSave;
    QAction *aPrint;
    QAction *aNew;
    QAction *aSearch;
    QAction *aLast;
    QAction *aNext;
    QAction *aSetID;
    QAction *aPrior;
    QAction *aFirst;
    QAction *aExport;
    QAction *aImport;
    QAction *aDelete;
    QAction *aRevoke;
    QAction *aClone;
    QAction *aAttach;

    // The action handlers; the triggered signals run them guarded.
    void aNewExecute();
    void aTempSaveExecute();
    void aSaveExecute();
    void aDeleteExecute();
    void aRevokeExecute();
    void aCloneExecute();
    void aFirstExecute();
    void aLastExecute();
    void aNextExecute();
    void aPriorExecute();
    void aSetIDExecute();
    void aPrintExecute();
    void aSearchExecute();
    void aAttachExecute();
    void aImportExecute();
    void aExportExecute();

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    friend class TTestPlan;

    void BuildControls();
    QWidget *BuildToolPanel(const QString &Name, const QList<QList<QObject *>> &Groups);
    QLineEdit *BuildIDEdit(const QString &Name, QAction *&Button);
    QAction *NewAction(const char *Name, const QString &Hint, const QString &Category);
    void BindActions();

    void DisableAll();
    void RefreshActionStates();
    void ShowDocState(TDocState State);
    TDocViewState ViewState() const;
    // The id edit of the category shown; none in New.
    QLineEdit *CurrentIDEdit() const;
    // The action cycle around an operation that answers success.
    void RunCycle(const std::function<bool()> &Operation);
    // Asks a Yes/No warning.
    static bool Ask(const QString &Question);
    static void ShowError(const QString &Message);
    void Pause(int Milliseconds);
    void FreeDocAttachViewer();
    // The data source's importer reports its progress to the import wizard
    // (Bind), or to no one.
    void BindImportProgress(bool Bind);
    // The viewer's handlers: the new file stored, or the attachment cleared,
    // on the server; Allow false when that failed.
    void DocAttachViewerOpen(bool &Allow);
    void DocAttachViewerClear(bool &Allow);
    // The viewer's Save and Print rights by the page's rules.
    void RefreshViewerRights();

    void DocManagerBeforeDocChange(bool DocFieldsChanged, bool &ChangeAllowed);
    void DocManagerDocChange(TDocData &DocData);
    void tsetCategoryChange(int NewTab, bool &AllowChange);
    void DocListSelectDoc(qint64 SerialID, bool &Allow);

    std::unique_ptr<TDocManager> FDocManager;
    TDocListF *FDocListF;
    TTestPlan *FTestPlan;
    TItemPermissions FPermissions;
    QPointer<TDocAttachViewerF> DocAttachViewer;
    TDataSource *FDataSource = nullptr;
    QPointer<TfrmDoc> FfrmDoc;
    IImportWizard *FImportWizardF = nullptr;
    IExportWizard *FExportWizardF = nullptr;

    bool FInProgress = false;
    bool FHideSaveWarningDlg = false;
    int FViewIndex = 0;
    int FCategoryIndex = 0;
    TCategoryFramePrint FCategoryFramePrint = TCategoryFramePrint::cfpEmpty;
    TViewerBounds FViewerBounds;
    qint64 FMaxDocAttachSize = 0;
    bool FDocAttachSupported = false;
    bool FInWheel = false;
};

} // namespace harkel
