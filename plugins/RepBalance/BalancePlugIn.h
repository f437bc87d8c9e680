#pragma once

// The balance report ("RepBalance"): the lines of the permanent vouchers
// over a date range, an account and a part of the description, grouped by
// first-level account and by account, with their debit, credit and balance.
// Its filter comes from the parameter bag's entry "Filter" when there is one
// (one "Name=Value" a line: FromDate, ToDate, AccountNo, Description), and
// from its dialog otherwise.

#include "BalanceFilter.h"
#include "OrvelPlugCore.h"
#include "reports/OrvelIntfZTRepPlugIn.h"

#include <QPointer>

namespace harkel::balance {

class TfrmBalanceFilter;

class TRepBalance : public TCustomPlugIn, public IRepPlugIn {
    Q_OBJECT
    Q_INTERFACES(harkel::IRepPlugIn)
public:
    TRepBalance();
    ~TRepBalance() override;

    // Reads the filter, opens the report datasets with it, copies the lines
    // into the report and prepares it, and enables the preview's buttons.
    // The report dataset stays open for the plain-data export.
    void Exec(TVariantDictionary &Params) override;

    dataset::ClientDataSet *GetPlainExportDataSet() noexcept override { return m_rows; }
    PictureObject *GetLogoPicture() noexcept override { return m_logo; }
    Report *GetReport() noexcept override { return m_report; }
    void SetFilterDataSet(dataset::ClientDataSet *DataSet) noexcept override { m_filterRows = DataSet; }
    void SetReportDataSet(dataset::ClientDataSet *DataSet) noexcept override { m_rows = DataSet; }
    void SetOrganizationTitle(const QString &Title) noexcept override { m_organizationTitle = Title; }
    void SetReportCode(const QString &Code) noexcept override { m_code = Code; }
    void BeginSetup(qint32 Value) noexcept override;
    TPlugInStatus SetEnableButtonsCallback(TEnableButtonsCallback Callback) noexcept override;
    void SetReportSQLCallback(TReportSQLCallback Callback) noexcept override { m_sql = std::move(Callback); }
    TPlugInStatus SetCodingProvider(TOnGetCodingEvent Provider) noexcept override;

private:
    // The accounts of the coding-list provider; throws harkel::Error with
    // its text when it fails.
    TCodingList Codes(bool Authorized, const QString &OnlyLevels, bool OnlyActive);
    // The filter from the dialog; false when the user cancels it.
    bool AskFilter(TBalanceFilter &Filter);

    Report *m_report;
    PictureObject *m_logo;
    QPointer<dataset::ClientDataSet> m_rows;
    QPointer<dataset::ClientDataSet> m_filterRows;
    QString m_organizationTitle;
    QString m_filterText;
    QString m_code;
    TEnableButtonsCallback m_enable;
    TReportSQLCallback m_sql;
    TOnGetCodingEvent m_coding;
    TBalanceFilter m_lastFilter;
};

} // namespace harkel::balance
