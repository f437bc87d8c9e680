/*
 * Hands a report plug-in what it needs from the host and points the preview at the report and the
 * plain-export dataset the plug-in returns. Each host callback is wrapped in a lambda that catches
 * anything it throws, so no exception crosses into the plug-in. The coding and SQL callbacks put
 * the text into their ErrorMessage argument, and the enable-buttons callback returns it as a
 * failure status.
 */
#include "reports/RepPlugInHandOver.h"

#include "report/ReportModel.h"
#include "reports/RepPreviewFrameU.h"
#include "variant/Error.h"

#include <exception>

namespace harkel {

namespace {

// Runs a callback's body; what it raises becomes the text reported.
template <typename Body>
bool CatchInto(QString &ErrorMessage, Body &&body) noexcept
{
    try {
        // True only when the body runs to its end. On any exception the exception's text replaces
        // ErrorMessage and the result is false.
        body();
        return true;
    } catch (...) {
        ErrorMessage = CurrentExceptionText();
    }
    return false;
}

} // namespace

QString PlugInCode(const QString &PlugInName)
{
    // A name shorter than three characters gives an empty code.
    return PlugInName.mid(3);
}

void CheckPlugInStatus(const TPlugInStatus &Status, const QString &PlugInName, const QString &Operation)
{
    if (Status.Succeeded())
        return;
    QString message = PlugInText::OperationFailed.arg(PlugInName, Operation);
    if (!Status.Message().isEmpty())
        message += QStringLiteral("\r\n") + Status.Message();
    throw Error(message);
}

void HandOverToReportPlugIn(IRepPlugIn &PlugIn, const QString &PlugInName, const TRepHandOverSource &Source,
                            TRepPreViewFrame &Preview)
{
    PlugIn.BeginSetup(0);
    PlugIn.SetFilterDataSet(Source.FilterDataSet);
    PlugIn.SetReportDataSet(Source.ReportDataSet);
    Preview.SetReport(PlugIn.GetReport());
    Preview.SetDataset4PlainExport(PlugIn.GetPlainExportDataSet());
    PlugIn.SetOrganizationTitle(Source.OrganizationTitle);
    // A plug-in with no logo picture returns null, and the logo is skipped.
    if (PictureObject *logo = PlugIn.GetLogoPicture())
        logo->image = Source.OrganizationLogo;
    PlugIn.SetReportCode(PlugInCode(PlugInName));

    TOnGetCodingEvent coding;
    // An unset host callback stays an empty std::function and is handed over as such.
    if (Source.CodingProvider)
        coding = [provider = Source.CodingProvider](
                     QObject *Sender, qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage,
                     bool Authorized, const QString &Mask, const QString &TitleMask, qint32 RelKeyCodeTypeID,
                     const QString &RelKeyNum, const QString &RelationID, const QString &OnlyLevels, bool OnlyActive) {
            // ErrorMessage is the same reference the provider gets, so text the provider writes
            // itself stays unless it also throws.
            CatchInto(ErrorMessage, [&] {
                provider(Sender, CodeTypeID, CodingList, ErrorMessage, Authorized, Mask, TitleMask, RelKeyCodeTypeID,
                         RelKeyNum, RelationID, OnlyLevels, OnlyActive);
            });
        };
    // Only the coding-provider and enable-buttons steps return a status that is checked; the SQL
    // step's result is not checked.
    CheckPlugInStatus(PlugIn.SetCodingProvider(coding), PlugInName, QStringLiteral("SetCodingProvider"));

    TEnableButtonsCallback enable;
    if (Source.EnableButtons)
        enable = [callback = Source.EnableButtons]() {
            QString error;
            return CatchInto(error, callback) ? TPlugInStatus::Ok() : TPlugInStatus::Failure(error);
        };
    CheckPlugInStatus(PlugIn.SetEnableButtonsCallback(enable), PlugInName, QStringLiteral("SetEnableButtonsCallback"));

    TReportSQLCallback sql;
    if (Source.ReportSQL)
        sql = [callback = Source.ReportSQL](const QString &RepCode, const QStringList &FilterParameters,
                                            QStringList &SQL, QString &ErrorMessage) {
            CatchInto(ErrorMessage, [&] { callback(RepCode, FilterParameters, SQL, ErrorMessage); });
        };
    PlugIn.SetReportSQLCallback(sql);
}

} // namespace harkel
