#pragma once

// The program's data source: each operation is one call of the main data
// module with everything it needs in its arguments. It keeps no document
// state of its own.

#include "documents/DataSources.h"

#include <memory>

namespace harkel {

class TdmMain;
class TdmImport;

class TClientDataSource : public TDataSource {
public:
    // The data module is not owned and must outlive the data source.
    // It creates and owns the importer of workbooks (FileImporter), which
    // saves through the same data module.
    explicit TClientDataSource(TdmMain &Module);
    ~TClientDataSource() override;

    // A temporary save of a document not stored yet: a new temporary
    // document from the fields, after the server's consistency check.
    qint64 Clone(const QString &FormType, const TDocFields &DocFields) override;
    bool Delete(qint64 SerialID, const QString &FormType) override;
    // The program's export module (dmExport) writes the workbook, with this
    // data source's three export events.
    bool ExportDocs(const QString &FormType, TDocCategory DocCategory, const QStringList &FieldsNameAndType,
                    const TDocFields &Filter, const QString &FileName) override;
    qint64 GetDoc(qint64 SerialID, const QString &FormType, TDocCategory DocCategory, TNavAction NavAction,
                  TDocData &DocData, qint64 &ZTDocID, QString &ErrorMessage, bool LockDoc) override;
    void GetDocList(const QString &FormType, TDocCategory DocCategory, const TDocFields &Filter,
                    TDocList &DocList) override;
    qint64 GetEdgyDocID(const QString &FormType, TDocCategory DocCategory, TNavAction NavAction,
                        QString &ErrorMessage) override;
    bool Revoke(qint64 SerialID, const QString &FormType) override;
    qint64 Save(qint64 SerialID, const QString &FormType, const TDocFields &DocFields) override;
    // Not done here (the import engine writes its own workbooks): false,
    // with ErrorMessage empty and the argument untouched.
    bool SaveImportResult(const QString &FileName, QString &ErrorMessage) override;
    bool SaveSampleFile4Import(const QString &FormType, const QStringList &FieldsNameAndType,
                               const QString &FileName) override;
    qint64 TempSave(qint64 SerialID, const QString &FormType, const TDocFields &DocFields) override;
    bool UnLockDocAll(qint64 ExceptZTDocID) override;
    bool SetDocAttach(qint64 SerialID, const QString &FormType, const QByteArray &DocAttach,
                      const QString &Extension) override;
    bool GetDocAttach(qint64 SerialID, const QString &FormType, QByteArray &DocAttach, QString &Extension) override;
    bool DeleteDocAttach(qint64 SerialID, const QString &FormType) override;

private:
    TdmMain &FModule;
    std::unique_ptr<TdmImport> FTdmImport;
};

} // namespace harkel
