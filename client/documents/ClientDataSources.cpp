/*
 * Implements the data source by handing each operation straight to the main data module. Most
 * calls pass FErrorMessage as the error text; GetDoc and GetEdgyDocID pass the caller's own text.
 * The constructor builds the workbook importer over the same module and publishes it through the
 * base's FileImporter(). Export goes instead to the program's export module, after this object's
 * three export events are copied onto it. The two import-file operations do no work and answer
 * false.
 */
#include "documents/ClientDataSources.h"

#include "core/dmMain.h"
#include "documents/ExportDM.h"
#include "documents/ImportDM.h"

namespace harkel {

TClientDataSource::TClientDataSource(TdmMain &Module)
    : FModule(Module), FTdmImport(std::make_unique<TdmImport>(Module))
{
    // The base keeps a plain pointer to the owned importer; it stays valid until FTdmImport is
    // destroyed with this object.
    FFileImporter = FTdmImport.get();
}

// FTdmImport is destroyed only after this body runs, and the base after that, so clearing the
// pointer here means the base never holds the address of a freed importer.
TClientDataSource::~TClientDataSource()
{
    // The importer goes with its data source; no handler installed in it is
    // called afterwards.
    FFileImporter = nullptr;
}

qint64 TClientDataSource::Clone(const QString &FormType, const TDocFields &DocFields)
{
    // SerialID 0 asks the module for a new temporary document, so Clone is the same call as
    // TempSave with 0.
    return FModule.TempSaveDoc(0, FormType, DocFields, FErrorMessage);
}

bool TClientDataSource::Delete(qint64 SerialID, const QString &FormType)
{
    return FModule.DeleteDoc(SerialID, FormType, FErrorMessage);
}

bool TClientDataSource::ExportDocs(const QString &FormType, TDocCategory DocCategory,
                                   const QStringList &FieldsNameAndType, const TDocFields &Filter,
                                   const QString &FileName)
{
    // Cleared first so that a false answer from a missing export module carries only its own
    // reason.
    FErrorMessage.clear();
    if (!dmExport) {
        FErrorMessage = ExportFailure(ExportText::NoExportModule);
        return false;
    }
    // Empty events are copied too: they clear what an earlier export left.
    dmExport->OnStartExport = OnStartExport;
    dmExport->OnProgressExport = OnProgressExport;
    dmExport->OnFinishExport = OnFinishExport;
    return dmExport->XlsxExport(FormType, DocCategory, FieldsNameAndType, Filter, FileName, FErrorMessage);
}

qint64 TClientDataSource::GetDoc(qint64 SerialID, const QString &FormType, TDocCategory DocCategory,
                                 TNavAction NavAction, TDocData &DocData, qint64 &ZTDocID, QString &ErrorMessage,
                                 bool LockDoc)
{
    // Errors go to the caller's text, so ErrorMessage() keeps whatever the last other operation
    // left there.
    return FModule.GetDoc(SerialID, FormType, DocCategory, NavAction, DocData, ZTDocID, ErrorMessage, LockDoc);
}

void TClientDataSource::GetDocList(const QString &FormType, TDocCategory DocCategory, const TDocFields &Filter,
                                   TDocList &DocList)
{
    // GetDocList returns nothing, so the cleared and then filled ErrorMessage() is the caller's
    // only sign of failure.
    FErrorMessage.clear();
    FModule.GetDocList(FormType, DocCategory, Filter, DocList, FErrorMessage);
}

qint64 TClientDataSource::GetEdgyDocID(const QString &FormType, TDocCategory DocCategory, TNavAction NavAction,
                                       QString &ErrorMessage)
{
    return FModule.GetEdgyDocID(FormType, DocCategory, NavAction, ErrorMessage);
}

bool TClientDataSource::Revoke(qint64 SerialID, const QString &FormType)
{
    return FModule.RevokeDoc(SerialID, FormType, FErrorMessage);
}

qint64 TClientDataSource::Save(qint64 SerialID, const QString &FormType, const TDocFields &DocFields)
{
    return FModule.SaveDoc(SerialID, FormType, DocFields, FErrorMessage);
}

bool TClientDataSource::SaveImportResult(const QString &, QString &)
{
    FErrorMessage.clear();
    return false;
}

bool TClientDataSource::SaveSampleFile4Import(const QString &, const QStringList &, const QString &)
{
    FErrorMessage.clear();
    return false;
}

qint64 TClientDataSource::TempSave(qint64 SerialID, const QString &FormType, const TDocFields &DocFields)
{
    return FModule.TempSaveDoc(SerialID, FormType, DocFields, FErrorMessage);
}

bool TClientDataSource::UnLockDocAll(qint64 ExceptZTDocID)
{
    return FModule.UnLockDocAll(ExceptZTDocID);
}

bool TClientDataSource::SetDocAttach(qint64 SerialID, const QString &FormType, const QByteArray &DocAttach,
                                     const QString &Extension)
{
    return FModule.SetDocAttach(SerialID, FormType, DocAttach, Extension, FErrorMessage);
}

bool TClientDataSource::GetDocAttach(qint64 SerialID, const QString &FormType, QByteArray &DocAttach,
                                     QString &Extension)
{
    return FModule.GetDocAttach(SerialID, FormType, DocAttach, Extension, FErrorMessage);
}

bool TClientDataSource::DeleteDocAttach(qint64 SerialID, const QString &FormType)
{
    return FModule.DeleteDocAttach(SerialID, FormType, FErrorMessage);
}

} // namespace harkel
