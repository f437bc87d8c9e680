/*
 * Keeps the document page's current document: the active category, a remembered id for the
 * temporary and the archive category, and a baseline of field values that the form's values are
 * compared against to detect edits. Moves between documents follow one path: LoadDoc fetches
 * through the data source, SetCurrentDocID records the id, ShowDoc hands the document to the page
 * through OnDocChange, and UnLockDocAll is called with the lock id that GetDoc returned. When the
 * current document leaves its category or cannot be read, MoveAway picks the next one, else the
 * previous one, else the empty document. Source() throws while no data source is set, so the page
 * must set it before any call that reaches the server.
 */
#include "documents/DocManagers.h"

#include "documents/DataSources.h"
#include "documents/DocFrameU.h"
#include "variant/Error.h"

#include <QLoggingCategory>

// With QtWarningMsg as the default level, the qCDebug traces in this file print only when logging
// rules enable this category.
Q_LOGGING_CATEGORY(lcDocManager, "harkel.documents.manager", QtWarningMsg)

namespace harkel {

namespace {
const QString kNoDataSource = QStringLiteral("منبع داده مدیر سند تعیین نشده است.");
}

TDocManager::TDocManager() = default;

TDocManager::~TDocManager() = default;

// Every method that talks to the server goes through here, so a missing data source surfaces as an
// Error thrown to the caller and is never read as null.
TDataSource &TDocManager::Source() const
{
    if (!FDataSource)
        throw Error(kNoDataSource);
    return *FDataSource;
}

// In dcNew the id is derived rather than stored: 0, meaning the new document, once a type is
// installed, else -1. The final return is reached only for a value outside the three enumerators.
qint64 TDocManager::CurrentDocID() const
{
    switch (FDocCategory) {
    case TDocCategory::dcNew:
        return FDocType.isEmpty() ? -1 : 0;
    case TDocCategory::dcTemp:
        return FTempDocID;
    case TDocCategory::dcArchive:
        return FArchiveDocID;
    }
    return -1;
}

// Ignored in dcNew, whose id follows from the type alone.
void TDocManager::SetCurrentDocID(qint64 Value)
{
    if (FDocCategory == TDocCategory::dcTemp)
        FTempDocID = Value;
    else if (FDocCategory == TDocCategory::dcArchive)
        FArchiveDocID = Value;
}

void TDocManager::InitEmptyDoc(TDocData &DocData)
{
    DocData.Clear();
    DocData.SetSerialID(-1);
    DocData.SetState(TDocState::dsNormal);
}

// The template comes from FInitDocFields, which holds the form's values taken when the form was
// installed.
void TDocManager::InitNewDoc(TDocData &DocData)
{
    DocData.Clear();
    DocData.SetSerialID(0);
    DocData.SetState(TDocState::dsNormal);
    DocData.DocFields().Assign(FInitDocFields);
}

// For -1 and 0 the server is not asked and ZTDocID is left as the caller set it, which is why
// every caller starts its lock at -1.
qint64 TDocManager::LoadDoc(qint64 SerialID, const QString &FormType, TDocCategory Category, TNavAction NavAction,
                            TDocData &DocData, qint64 &ZTDocID, QString &ErrorMessage, bool LockDoc)
{
    qCDebug(lcDocManager) << "GetDoc" << SerialID << FormType << EnumName(Category) << EnumName(NavAction) << LockDoc;
    if (SerialID == -1) {
        qCDebug(lcDocManager) << "NULL_ID";
        InitEmptyDoc(DocData);
        return -1;
    }
    if (SerialID == 0) {
        qCDebug(lcDocManager) << "New_ID";
        InitNewDoc(DocData);
        return 0;
    }
    qCDebug(lcDocManager) << "Nav";
    const qint64 result =
        Source().GetDoc(SerialID, FormType, Category, NavAction, DocData, ZTDocID, ErrorMessage, LockDoc);
    qCDebug(lcDocManager) << "Result" << result;
    if (result == -1) {
        qCDebug(lcDocManager) << "ErrorMessage" << ErrorMessage;
        // Cleared so that a failed load never carries partial data to a caller that shows it.
        DocData.Clear();
    }
    qCDebug(lcDocManager) << "Fin";
    return result;
}

// Without the event, the baseline stays the document's own fields that ShowDoc assigned.
void TDocManager::RefDocFieldsFromGUI()
{
    if (!OnGetGUIDocFields)
        return;
    TDocFields fields;
    OnGetGUIDocFields(this, fields);
    FRefDocFields.Assign(fields);
}

// The load error is cleared before OnDocChange so the handler can set a new one for this document.
// Taking the baseline from the form after the handler makes IsChanged compare against what the
// form shows, not the raw fields.
void TDocManager::ShowDoc(TDocData &DocData, bool TakeBaseline)
{
    // The baseline is the document shown, and only that: a load whose
    // document is not shown (a move that brought back the current one)
    // leaves the baseline the form gave.
    FRefDocFields.Assign(DocData.DocFields());
    FDocLoadError.clear();
    if (!OnDocChange)
        return;
    OnDocChange(this, DocData);
    if (TakeBaseline)
        RefDocFieldsFromGUI();
}

// With no document, no form, or a load error set, nothing counts as changed, so leaving the
// document is never blocked by a false edit.
bool TDocManager::IsChanged()
{
    if (CurrentDocID() == -1 || !FfrmDoc || !FDocLoadError.isEmpty())
        return false;
    TDocFields fields;
    if (OnGetGUIDocFields)
        OnGetGUIDocFields(this, fields);
    return !fields.IsSameAs(FRefDocFields);
}

bool TDocManager::ChangeAllowed()
{
    // Without a BeforeDocChange handler every change is allowed, and IsChanged is not even
    // computed.
    bool allowed = true;
    if (BeforeDocChange)
        BeforeDocChange(this, IsChanged(), allowed);
    return allowed;
}

bool TDocManager::Navigate(TNavAction NavAction, bool CheckChange)
{
    Source().ClearErrorMessage();
    const qint64 current = CurrentDocID();
    if (current == -1 || FDocCategory == TDocCategory::dcNew || (CheckChange && !ChangeAllowed()))
        return false;
    TDocData doc;
    qint64 lock = -1;
    // GetDoc's message is dropped here; the source's own ErrorMessage, cleared above, still holds
    // any failure text.
    QString dropped; // the navigation's own text is not passed on
    qint64 id = LoadDoc(current, FDocType, FDocCategory, NavAction, doc, lock, dropped, true);
    const bool found = id != -1;
    // A miss falls back to the current id, so changed stays false and nothing is shown or
    // unlocked. For example, Next from 42 that returns 43 makes 43 current, shows it and releases
    // locks; a Next that returns 42 again answers true and changes nothing.
    if (!found)
        id = current;
    const bool changed = id != current;
    SetCurrentDocID(id);
    if (changed) {
        ShowDoc(doc, true);
        Source().UnLockDocAll(lock);
    }
    return found;
}

bool TDocManager::First(bool CheckChange)
{
    return Navigate(TNavAction::naFirst, CheckChange);
}

bool TDocManager::Last(bool CheckChange)
{
    return Navigate(TNavAction::naLast, CheckChange);
}

bool TDocManager::Next(bool CheckChange)
{
    return Navigate(TNavAction::naNext, CheckChange);
}

bool TDocManager::Prior(bool CheckChange)
{
    return Navigate(TNavAction::naPrior, CheckChange);
}

bool TDocManager::GotoDoc(qint64 SerialID, QString &ErrorMessage, bool CheckChange)
{
    ErrorMessage.clear();
    Source().ClearErrorMessage();
    const qint64 current = CurrentDocID();
    // Going to the current document is refused without any message.
    if (current == -1 || FDocCategory == TDocCategory::dcNew || SerialID == current)
        return false;
    // Only a stored document can be gone to, and no stored document has an
    // id of 0 (it would load the new-document template as if it were
    // stored) or below: not found, without asking the server or the user.
    if (SerialID <= 0) {
        ErrorMessage = DocManagerText::NotFound;
        return false;
    }
    if (CheckChange && !ChangeAllowed())
        return false;
    TDocData doc;
    qint64 lock = -1;
    qint64 id = LoadDoc(SerialID, FDocType, FDocCategory, TNavAction::naGoto, doc, lock, ErrorMessage, true);
    if (id == -1) {
        id = current;
        // The not-found text replaces whatever message the source put into ErrorMessage.
        ErrorMessage = DocManagerText::NotFound;
    }
    const bool changed = id != current;
    SetCurrentDocID(id);
    if (changed) {
        ShowDoc(doc, true);
        Source().UnLockDocAll(lock);
    }
    return changed;
}

void TDocManager::Reload()
{
    Source().ClearErrorMessage();
    const qint64 current = CurrentDocID();
    if (current == -1 || FDocCategory == TDocCategory::dcNew)
        return;
    TDocData doc;
    qint64 lock = -1;
    QString message;
    // Loaded without a lock, and no locks are released afterwards. The document is shown even
    // though its id has not changed.
    const qint64 id = LoadDoc(current, FDocType, FDocCategory, TNavAction::naGoto, doc, lock, message, false);
    if (id == -1) {
        MoveAway();
        return;
    }
    SetCurrentDocID(id);
    ShowDoc(doc, true);
}

// Next and Prior are called without CheckChange because the current document is already gone from
// the category; the page is not asked again.
void TDocManager::MoveAway()
{
    if (Next(false) || Prior(false))
        return;
    SetCurrentDocID(-1);
    TDocData doc;
    InitEmptyDoc(doc);
    ShowDoc(doc, false);
    // The empty document is shown without a form baseline; the release is called with -1 since
    // there is no lock id from a load.
    Source().UnLockDocAll(-1);
}

void TDocManager::ClearNewDoc(bool CheckChange)
{
    // In dcNew the id is -1 only when no type is installed, so this also does nothing without a
    // form.
    if (CurrentDocID() == -1 || FDocCategory != TDocCategory::dcNew || (CheckChange && !ChangeAllowed()))
        return;
    TDocData doc;
    InitNewDoc(doc);
    ShowDoc(doc, false);
    Source().UnLockDocAll(-1);
}

TDocFields TDocManager::GUIDocFields()
{
    if (!OnGetGUIDocFields)
        throw Error(DocManagerText::NoGUIDocFieldsEvent);
    TDocFields fields;
    OnGetGUIDocFields(this, fields);
    return fields;
}

bool TDocManager::FormHoldsDoc()
{
    if (FDocLoadError.isEmpty())
        return true;
    // The reason goes into the data source's text so callers read it the same way as a server
    // failure.
    Source().SetErrorMessage(DocManagerText::NotWhole + QStringLiteral("\r\n") + FDocLoadError);
    return false;
}

qint64 TDocManager::StoreCurrent(bool Permanent, TDocFields &Fields)
{
    Source().ClearErrorMessage();
    const qint64 current = CurrentDocID();
    // In dcNew the current id is 0, so the source receives 0 for a document it has not stored yet.
    // Archive documents are refused.
    if (current == -1 || FDocCategory == TDocCategory::dcArchive || !FormHoldsDoc())
        return -1;
    Fields = GUIDocFields();
    const qint64 id =
        Permanent ? Source().Save(current, FDocType, Fields) : Source().TempSave(current, FDocType, Fields);
    // A returned 0 is taken as failure, like -1.
    return id == 0 ? -1 : id;
}

bool TDocManager::Save()
{
    TDocFields fields;
    const qint64 id = StoreCurrent(true, fields);
    if (id == -1)
        return false;
    // The saved document is the archive's current one for when the user
    // goes there; the active category stays.
    FArchiveDocID = id;
    if (FDocCategory == TDocCategory::dcTemp)
        MoveAway();
    else
        ClearNewDoc(false);
    return true;
}

bool TDocManager::TempSave()
{
    TDocFields fields;
    const qint64 id = StoreCurrent(false, fields);
    if (id == -1)
        return false;
    if (FDocCategory == TDocCategory::dcTemp) {
        // The same temporary document stays current, and the stored fields become the baseline so
        // it no longer counts as changed.
        FRefDocFields.Assign(fields);
    } else {
        // A new document saved temporarily becomes the temporary category's remembered one, and
        // the form starts over from the template.
        FTempDocID = id;
        ClearNewDoc(false);
    }
    return true;
}

bool TDocManager::Delete()
{
    Source().ClearErrorMessage();
    const qint64 current = CurrentDocID();
    if (current == -1 || FDocCategory != TDocCategory::dcTemp)
        return false;
    const bool deleted = Source().Delete(current, FDocType);
    if (deleted)
        MoveAway();
    return deleted;
}

bool TDocManager::Revoke()
{
    Source().ClearErrorMessage();
    const qint64 current = CurrentDocID();
    if (current == -1 || FDocCategory != TDocCategory::dcArchive)
        return false;
    const bool revoked = Source().Revoke(current, FDocType);
    if (!revoked)
        return false;
    // The revoked document is shown again as the server has it now. When it
    // cannot be read (gone meanwhile) the page moves away from it: it never
    // shows a cleared document.
    TDocData doc;
    qint64 lock = -1;
    QString message;
    const qint64 id = LoadDoc(current, FDocType, FDocCategory, TNavAction::naGoto, doc, lock, message, true);
    if (id == -1)
        MoveAway();
    else
        ShowDoc(doc, true);
    // True even when the re-read fails, because the revoke itself succeeded.
    return true;
}

bool TDocManager::Clone()
{
    Source().ClearErrorMessage();
    const qint64 current = CurrentDocID();
    if (current == -1 || FDocCategory != TDocCategory::dcArchive || !FormHoldsDoc())
        return false;
    const TDocFields fields = GUIDocFields();
    const qint64 id = Source().Clone(FDocType, fields);
    if (id == 0 || id == -1)
        return false;
    // The clone becomes the temporary category's remembered document; the active category and the
    // shown document stay as they are.
    FTempDocID = id;
    return true;
}

bool TDocManager::AttachmentOperation(QString &ErrorMessage, const std::function<bool(qint64 SerialID)> &Operation)
{
    Source().ClearErrorMessage();
    const qint64 current = CurrentDocID();
    if (current == -1 || FDocCategory == TDocCategory::dcNew)
        return false;
    const bool done = Operation(current);
    // Copied even on success, when it is empty unless the operation set a text; a refusal leaves
    // ErrorMessage untouched.
    ErrorMessage = Source().ErrorMessage();
    return done;
}

bool TDocManager::DocAttachLoadFromStream(const QByteArray &DocAttach, const QString &Extension, QString &ErrorMessage)
{
    return AttachmentOperation(
        ErrorMessage, [&](qint64 SerialID) { return Source().SetDocAttach(SerialID, FDocType, DocAttach, Extension); });
}

bool TDocManager::DocAttachSaveToStream(QByteArray &DocAttach, QString &Extension, QString &ErrorMessage)
{
    return AttachmentOperation(
        ErrorMessage, [&](qint64 SerialID) { return Source().GetDocAttach(SerialID, FDocType, DocAttach, Extension); });
}

bool TDocManager::DocAttachClear(QString &ErrorMessage)
{
    return AttachmentOperation(ErrorMessage,
                               [&](qint64 SerialID) { return Source().DeleteDocAttach(SerialID, FDocType); });
}

void TDocManager::RefreshEdgeDocID(TDocCategory Category)
{
    if (Category == TDocCategory::dcNew)
        return;
    QString dropped;
    // The last stored document of the category is taken, and its message is dropped; the result is
    // stored whatever it is.
    const qint64 id = Source().GetEdgyDocID(FDocType, Category, TNavAction::naLast, dropped);
    if (Category == TDocCategory::dcTemp)
        FTempDocID = id;
    else
        FArchiveDocID = id;
}

void TDocManager::SetDocCategory(TDocCategory Value)
{
    qCDebug(lcDocManager) << "SetDocCategory" << EnumName(Value);
    if (Value == FDocCategory || !ChangeAllowed())
        return;
    FDocCategory = Value;
    // Example: entering dcTemp with no remembered id asks the server for the last one, say 17,
    // which is then loaded, shown and its lock released.
    if (CurrentDocID() == -1)
        RefreshEdgeDocID(FDocCategory);
    const qint64 current = CurrentDocID();
    TDocData doc;
    qint64 lock = -1; // stays -1 when no server call is made
    QString message;
    const qint64 id = LoadDoc(current, FDocType, FDocCategory, TNavAction::naGoto, doc, lock, message, true);
    qCDebug(lcDocManager) << "SetDocCategory loaded" << current << id;
    if (id == -1) {
        MoveAway();
        return;
    }
    ShowDoc(doc, true);
    Source().UnLockDocAll(lock);
}

// Both remembered ids are replaced by the new type's last documents, so the ids from the previous
// type are not reused.
void TDocManager::SetDocType(const QString &Value)
{
    if (Value == FDocType)
        return;
    FDocType = Value;
    RefreshEdgeDocID(TDocCategory::dcArchive);
    RefreshEdgeDocID(TDocCategory::dcTemp);
    const qint64 current = CurrentDocID();
    if (current == -1) {
        MoveAway();
        return;
    }
    TDocData doc;
    // The template is shown without a server call, and locks are released with -1.
    if (current == 0) {
        InitNewDoc(doc);
        ShowDoc(doc, true);
        Source().UnLockDocAll(-1);
        return;
    }
    qint64 lock = -1;
    QString message;
    const qint64 id = LoadDoc(current, FDocType, FDocCategory, TNavAction::naGoto, doc, lock, message, true);
    if (id == -1) {
        MoveAway();
        return;
    }
    ShowDoc(doc, true);
    Source().UnLockDocAll(lock);
}

void TDocManager::SetfrmDoc(TfrmDoc *Value)
{
    // A form freed without being removed first is removed now.
    if (Value == FfrmDoc && (Value || FDocType.isEmpty()))
        return;
    FfrmDoc = Value;
    if (Value) {
        Value->Save(FInitDocFields);
        SetDocType(Value->DocType());
        return;
    }
    // The ids are reset after SetDocType, so whatever it fetched for the empty type is discarded.
    FInitDocFields.Clear();
    SetDocType(QString());
    FTempDocID = -1;
    FArchiveDocID = -1;
}

} // namespace harkel
