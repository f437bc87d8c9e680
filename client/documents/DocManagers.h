#pragma once

// The current-document state machine of the document page, for the one
// document type of the installed form: the active category, the remembered
// document of the temporary and of the archive category, loading through the
// data source with the server's locks (and releasing those no longer
// needed), the detection of unsaved changes against a baseline, and save,
// temporary save, delete, revoke, clone and the attachment operations under
// fixed category rules.
//
// Ids: -1 no document (the empty document is shown), 0 the new document not
// stored yet, any other value a stored document's SerialID.
//
// The manager shows nothing and asks nothing: it tells the page through its
// three events, and reports failures through its results and the data
// source's ErrorMessage (a refused operation answers false with that text
// empty). It owns neither the data source nor the form. Exceptions of the
// data source and of the handlers pass through.

#include "records/DocContent.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace harkel {

class TDataSource;
class TfrmDoc;
class TDocManager;

namespace DocManagerText {
inline const QString NotFound =
    QStringLiteral("سند مورد نظر پیدا نشد. ممکن است توسط کاربر دیگری حذف یا جابجا شده باشد.");
inline const QString NoGUIDocFieldsEvent = QStringLiteral("تعریف نشده است. OnGetGUIDocFields رخداد");
inline const QString NotWhole =
    QStringLiteral("این سند به طور کامل در فرم بارگذاری نشده است و از روی فرم ذخیره یا کپی نمی شود:");
} // namespace DocManagerText

// A document became current. DocData lives for the call only.
using TOnDocChange = std::function<void(TDocManager *Sender, TDocData &DocData)>;
// Fill DocFields (empty on entry) with the form's current values.
using TOnGetGUIDocFieldsEvent = std::function<void(TDocManager *Sender, TDocFields &DocFields)>;
// May the current document be left? ChangeAllowed arrives true.
using TBeforeDocChange = std::function<void(TDocManager *Sender, bool DocFieldsChanged, bool &ChangeAllowed)>;

class TDocManager {
public:
    // dcNew, no type, no form, both remembered ids -1.
    TDocManager();
    ~TDocManager();
    TDocManager(const TDocManager &) = delete;
    TDocManager &operator=(const TDocManager &) = delete;

    // Set by the page before anything else; not owned.
    TDataSource *DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource *Value) { FDataSource = Value; }

    TDocCategory DocCategory() const { return FDocCategory; }
    // Enters the category (when the current document may be left) and shows
    // its document: the template in dcNew; the remembered document, else the
    // category's last one, in dcTemp and dcArchive.
    void SetDocCategory(TDocCategory Value);

    // The installed form, or null; not owned. Installing one takes its
    // values as the new document's template and shows the current document
    // of the category; removing it ends with no type, no template and both
    // remembered ids -1.
    TfrmDoc *frmDoc() const { return FfrmDoc; }
    void SetfrmDoc(TfrmDoc *Value);

    TOnDocChange OnDocChange;
    TOnGetGUIDocFieldsEvent OnGetGUIDocFields;
    TBeforeDocChange BeforeDocChange;

    // Navigation: true when the data source found a document (possibly the
    // current one); false when refused or when none was found. The current
    // document changes, and locks are released, only when another one came.
    bool First(bool CheckChange);
    bool Last(bool CheckChange);
    bool Next(bool CheckChange);
    bool Prior(bool CheckChange);
    // True only when another document became current. A SerialID that no
    // stored document can have (0 or below) is not found, as one the server
    // does not find, without asking the server.
    bool GotoDoc(qint64 SerialID, QString &ErrorMessage, bool CheckChange);
    // Shows the current document again, as the server has it now.
    void Reload();
    // A fresh document from the template, in dcNew.
    void ClearNewDoc(bool CheckChange);
    bool Save();
    bool TempSave();
    bool Delete();
    bool Revoke();
    bool Clone();
    bool DocAttachLoadFromStream(const QByteArray &DocAttach, const QString &Extension, QString &ErrorMessage);
    bool DocAttachSaveToStream(QByteArray &DocAttach, QString &Extension, QString &ErrorMessage);
    bool DocAttachClear(QString &ErrorMessage);

    // Whether the current document may be left (BeforeDocChange's answer).
    bool ChangeAllowed();
    // Whether the form's values differ from the baseline.
    bool IsChanged();
    qint64 GetCurrentDocSerialID() const { return CurrentDocID(); }
    // Set by the page when the form could not take the document just shown
    // (Message says why); cleared whenever another document is shown. While
    // it is set, the form's values are not the document's: saves and clones
    // are refused with NotWhole and the message, and nothing counts as
    // changed.
    void SetDocLoadError(const QString &Message) { FDocLoadError = Message; }
    const QString &DocLoadError() const { return FDocLoadError; }
    void SetInitDocFields(const TDocFields &DocFields) { FInitDocFields.Assign(DocFields); }

    const QString &DocType() const { return FDocType; }

private:
    qint64 CurrentDocID() const;
    void SetCurrentDocID(qint64 Value);
    // The data source's GetDoc, with -1 (the empty document) and 0 (a new
    // document from the template) answered here. The baseline is left to
    // ShowDoc: a document loaded and not shown changes nothing.
    qint64 LoadDoc(qint64 SerialID, const QString &FormType, TDocCategory Category, TNavAction NavAction,
                   TDocData &DocData, qint64 &ZTDocID, QString &ErrorMessage, bool LockDoc);
    void InitEmptyDoc(TDocData &DocData);
    void InitNewDoc(TDocData &DocData);
    // Takes the baseline from the form.
    void RefDocFieldsFromGUI();
    // Makes the document the baseline, fires OnDocChange and, when it is
    // set and TakeBaseline, takes the baseline from the form.
    void ShowDoc(TDocData &DocData, bool TakeBaseline);
    bool Navigate(TNavAction NavAction, bool CheckChange);
    // After the current document left its category: the next, else the
    // previous, else the empty document.
    void MoveAway();
    void RefreshEdgeDocID(TDocCategory Category);
    void SetDocType(const QString &Value);
    // The form's fields; throws when OnGetGUIDocFields is not set.
    TDocFields GUIDocFields();
    // False, with the reason as the data source's text, while the form does
    // not hold the current document whole.
    bool FormHoldsDoc();
    // The steps Save and TempSave share: the form's fields (into Fields)
    // stored with the current id. The stored id; -1 when refused or failed.
    qint64 StoreCurrent(bool Permanent, TDocFields &Fields);
    // An attachment operation on the current document, with the data
    // source's text copied out; refused without a stored document.
    bool AttachmentOperation(QString &ErrorMessage, const std::function<bool(qint64 SerialID)> &Operation);
    TDataSource &Source() const;

    TDocCategory FDocCategory = TDocCategory::dcNew;
    QString FDocType;
    qint64 FTempDocID = -1;
    qint64 FArchiveDocID = -1;
    TDocFields FInitDocFields;
    TDocFields FRefDocFields;
    QString FDocLoadError;
    QPointer<TfrmDoc> FfrmDoc;
    TDataSource *FDataSource = nullptr;
};

} // namespace harkel
