#pragma once

// The report plug-in interface. A report package's plug-in class derives
// from TCustomPlugIn and from IRepPlugIn, names it with Q_INTERFACES, and so
// answers qobject_cast<IRepPlugIn *>. Before the plug-in's Exec the main
// window hands it the data module's report datasets, the organisation's
// title and logo, its report code and the callbacks, and takes its report
// and the dataset of the plain-data export for the preview.
//
// Every operation keeps its place in the class: packages built against an
// earlier copy of this header still find each operation where they expect
// it. The places the program never calls are reserved virtual functions
// that do nothing; they are kept so that the others keep their places, and
// a new operation may only take the place of a reserved one.

#include "reports/OrvelIntfRepPlugIn.h"

#include <QtPlugin>

namespace harkel {

class PictureObject;
class Report;
namespace dataset {
class ClientDataSet;
}

class IRepPlugIn {
public:
    virtual ~IRepPlugIn() = default;

    virtual void Reserved1() noexcept {}
    // The dataset of the plain-data export; it lives as long as the plug-in.
    virtual dataset::ClientDataSet *GetPlainExportDataSet() noexcept = 0;
    virtual void Reserved3() noexcept {}
    // The report's picture into which the program puts the organisation's logo.
    virtual PictureObject *GetLogoPicture() noexcept = 0;
    virtual void Reserved5() noexcept {}
    virtual void Reserved6() noexcept {}
    // The report the preview shows; it lives as long as the plug-in.
    virtual Report *GetReport() noexcept = 0;
    virtual void Reserved8() noexcept {}
    // The data module's dataset of the report's filter values (dspRepFilter).
    virtual void SetFilterDataSet(dataset::ClientDataSet *DataSet) noexcept = 0;
    // The data module's dataset of the report's rows (dspRep).
    virtual void SetReportDataSet(dataset::ClientDataSet *DataSet) noexcept = 0;
    virtual void Reserved11() noexcept {}
    virtual void SetOrganizationTitle(const QString &Title) noexcept = 0;
    // The report's code: the plug-in's name without its kind prefix.
    virtual void SetReportCode(const QString &Code) noexcept = 0;
    virtual void Reserved14() noexcept {}
    // Called first, always with 0.
    virtual void BeginSetup(qint32 Value) noexcept = 0;
    virtual void Reserved16() noexcept {}
    virtual void Reserved17() noexcept {}
    virtual TPlugInStatus SetEnableButtonsCallback(TEnableButtonsCallback Callback) noexcept = 0;
    virtual void Reserved19() noexcept {}
    virtual void Reserved20() noexcept {}
    virtual void Reserved21() noexcept {}
    virtual void SetReportSQLCallback(TReportSQLCallback Callback) noexcept = 0;
    virtual void Reserved23() noexcept {}
    virtual TPlugInStatus SetCodingProvider(TOnGetCodingEvent Provider) noexcept = 0;
};

} // namespace harkel

Q_DECLARE_INTERFACE(harkel::IRepPlugIn, "{A132F405-86F3-43EC-A73C-F2163CBDEE8E}")
