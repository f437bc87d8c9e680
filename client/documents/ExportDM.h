#pragma once

// The export data module: writes the documents of one type and section that
// pass a filter to a workbook, one row per document, and server tables to
// workbooks, one per table. Everything runs on the main thread; the progress
// events let the wizards keep their windows painted, and a wizard closed
// meanwhile asks the running export to stop.

#include "records/DocContent.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace harkel {

class TdmMain;

namespace dataset {
class ClientDataSet;
}

namespace ExportText {
inline const QString NotDone = QStringLiteral("استخراج انجام نشد");
inline const QString NoDocument = QStringLiteral("هیچ سندی با مشخصات مورد نظر برای استخراج وجود ندارد.");
inline const QString SomeNotLoaded = QStringLiteral(
    "استخراج انجام شد، اما %1 سند به دلیل خطا در دریافت از سرور در فایل نیامد. شماره ثبت ماشینی این اسناد: %2");
inline const QString BadTableName = QStringLiteral("نام جدول «%1» برای نام فایل مجاز نیست.");
inline const QString Stopped = QStringLiteral("عملیات به درخواست کاربر لغو شد.");
inline const QString NoExportModule = QStringLiteral("ماژول استخراج ساخته نشده است.");
inline const QString NoDataSource = QStringLiteral("DataSource for Export not Assigned!");
// The captions of the fixed columns of a document workbook.
inline const QString SerialIDCaption = QStringLiteral("شماره ثبت ماشینی");
inline const QString SaveDateCaption = QStringLiteral("تاریخ ثبت");
inline const QString DocNoCaption = QStringLiteral("شماره سند");
inline const QString DocDateCaption = QStringLiteral("تاریخ سند");
inline const QString RevokedCaption = QStringLiteral("باطله");
} // namespace ExportText

// A failure text as every failed export ends: the reason, a line feed, a
// carriage return and "استخراج انجام نشد".
QString ExportFailure(const QString &Reason);

// What the export needs of the main data module; tests fake it.
class IExportGateway {
public:
    virtual ~IExportGateway() = default;
    virtual void GetDocList(const QString &FormType, TDocCategory DocCategory, const TDocFields &Filter,
                            TDocList &DocList, QString &ErrorMessage) = 0;
    virtual qint64 GetDoc(qint64 SerialID, const QString &FormType, TDocCategory DocCategory, TNavAction NavAction,
                          TDocData &DocData, qint64 &ZTDocID, QString &ErrorMessage, bool LockDoc) = 0;
    // Leaves the connection open for the table's dataset.
    virtual bool SetTable4Export(const QString &TableName, QString &ErrorMessage) = 0;
    // The dataset of the table chosen last; closing it disconnects.
    virtual dataset::ClientDataSet &Table4Export() = 0;
};

// Whether a document list row passes the export filter: the keys
// "SaveDateFrom"/"To", "DocDateFrom"/"To" (whole days, both ends included),
// "SerialIDFrom"/"To" and "DocNoFrom"/"To" (a document number that does not
// read as a whole number fails a set bound), and "ExportRevoked", without
// which revoked rows fail. A key that is absent sets no bound.
bool PassesFilter(const TDocListItem &Row, const TDocFields &Filter);

// The cell value of a document field: a date-time (a value of date type, or
// any value of a "datetime" column) becomes its padded Jalali text, and a
// date whose day count is 0 an empty cell; other values stay as they are.
Variant ExportCellValue(const Variant &Value, bool DateColumn);

class TdmExport : public QObject {
    Q_OBJECT
public:
    // Reads from the gateway, or from the program's dmMain without one. The
    // first one made is the program's dmExport.
    explicit TdmExport(QObject *Owner = nullptr, IExportGateway *Gateway = nullptr);
    ~TdmExport() override;

    // Writes the documents of the section that pass the filter to the file
    // (its extension replaced by ".xlsx"), sheet "Doc" + FormType. True when
    // a workbook was written; ErrorMessage then is empty, or the warning
    // that names the documents the server did not hand out. False with the
    // reason otherwise, and no file is written or changed.
    bool XlsxExport(const QString &FormType, TDocCategory DocCategory, const QStringList &FieldsNameAndType,
                    const TDocFields &Filter, const QString &FileName, QString &ErrorMessage);
    // Writes the server table to "<DirName>/<TableName>.xlsx", overwriting
    // an existing file. A name that is no plain file name is refused.
    bool Table2XlsxExport(const QString &TableName, const QString &DirName, QString &ErrorMessage);

    // Asks a running export to stop after the row in hand; it then fails
    // with nothing written. The next export starts afresh.
    void Stop() { FStopRequested = true; }
    bool Exporting() const { return FExporting; }

    TOnStartProgress OnStartExport;
    TOnProgress OnProgressExport;
    TOnFinishProgress OnFinishExport;

private:
    class DocumentSource;

    IExportGateway &Gateway();
    void StopPoint() const;
    void StartExport(qint32 Max);
    void ProgressExport(qint32 Position);
    void FinishExport();

    IExportGateway *FGateway;
    bool FStopRequested = false;
    bool FExporting = false;
};

// The program's export module; made by the start page.
extern TdmExport *dmExport;

} // namespace harkel
