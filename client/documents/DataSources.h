#pragma once

// The one door of the document page to stored documents: every read and
// write of documents, document lists, locks and attachments, and the export
// of documents to a workbook, goes through a TDataSource. The document
// manager, the document list and the wizards know this class alone.
//
// Conventions of every operation:
// - SerialID: a document id; -1 no document or failure, 0 a document not
//   stored yet.
// - ZTDocID: the id of a lock the server hands out with a locked document.
// - Operations that report through ErrorMessage() (Clone, Delete,
//   ExportDocs, GetDocList, Revoke, Save, TempSave and the three attachment
//   operations) leave it empty on success and hold the reason on failure.
//   GetDoc and GetEdgyDocID report through the caller's own text and leave
//   ErrorMessage() as it was; UnLockDocAll reports nothing.
// - Attachments cross as bytes, by value: no layer takes another's stream.
// - A failure is shown to the user by the caller, never by the data source.

#include "documents/FileImporters.h"
#include "records/DocContent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace harkel {

class TDataSource {
public:
    virtual ~TDataSource() = default;

    // The virtual operations, in the order of their slots. A descendant
    // overrides all of them; the only behaviour of the base is
    // UnLockDocAll, which answers true and does nothing.

    // A new temporary document built from the fields: its SerialID, or 0 or
    // -1 on failure.
    virtual qint64 Clone(const QString &FormType, const TDocFields &DocFields) = 0;
    virtual bool Delete(qint64 SerialID, const QString &FormType) = 0;
    virtual bool ExportDocs(const QString &FormType, TDocCategory DocCategory, const QStringList &FieldsNameAndType,
                            const TDocFields &Filter, const QString &FileName) = 0;
    // The document NavAction selects relative to SerialID: its id, or -1.
    virtual qint64 GetDoc(qint64 SerialID, const QString &FormType, TDocCategory DocCategory, TNavAction NavAction,
                          TDocData &DocData, qint64 &ZTDocID, QString &ErrorMessage, bool LockDoc) = 0;
    virtual void GetDocList(const QString &FormType, TDocCategory DocCategory, const TDocFields &Filter,
                            TDocList &DocList) = 0;
    // The first (naFirst) or last (naLast) document of the category; -1 when
    // there is none or the server cannot be asked.
    virtual qint64 GetEdgyDocID(const QString &FormType, TDocCategory DocCategory, TNavAction NavAction,
                                QString &ErrorMessage) = 0;
    virtual bool Revoke(qint64 SerialID, const QString &FormType) = 0;
    // Stores permanently (0: a new document): the archive SerialID, or 0 or
    // -1 on failure.
    virtual qint64 Save(qint64 SerialID, const QString &FormType, const TDocFields &DocFields) = 0;
    virtual bool SaveImportResult(const QString &FileName, QString &ErrorMessage) = 0;
    virtual bool SaveSampleFile4Import(const QString &FormType, const QStringList &FieldsNameAndType,
                                       const QString &FileName) = 0;
    // Stores temporarily (0: a new document): the temporary SerialID, or 0
    // or -1 on failure.
    virtual qint64 TempSave(qint64 SerialID, const QString &FormType, const TDocFields &DocFields) = 0;
    // Releases every document lock of the logged-in user but the one with
    // this id (-1: all of them).
    virtual bool UnLockDocAll(qint64 ExceptZTDocID);
    virtual bool SetDocAttach(qint64 SerialID, const QString &FormType, const QByteArray &DocAttach,
                              const QString &Extension) = 0;
    virtual bool GetDocAttach(qint64 SerialID, const QString &FormType, QByteArray &DocAttach, QString &Extension) = 0;
    virtual bool DeleteDocAttach(qint64 SerialID, const QString &FormType) = 0;

    void ClearErrorMessage() { FErrorMessage.clear(); }
    const QString &ErrorMessage() const { return FErrorMessage; }
    // For a caller that refuses an operation before it reaches the data
    // source, so that the refusal is reported as the data source's are.
    void SetErrorMessage(const QString &Value) { FErrorMessage = Value; }

    // The importer of workbooks that belongs to this data source (none for a
    // data source without one).
    IFileImporter *FileImporter() const { return FFileImporter; }

    // Export progress: the number of documents, the running position, the end.
    TOnStartProgress OnStartExport;
    TOnProgress OnProgressExport;
    TOnFinishProgress OnFinishExport;

protected:
    QString FErrorMessage;
    IFileImporter *FFileImporter = nullptr;
};

} // namespace harkel
