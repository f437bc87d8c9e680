#pragma once

// The document plug-in interface. A document package's plug-in class derives
// from TCustomPlugIn and from IDocPlugIn, names it with Q_INTERFACES, and so
// answers qobject_cast<IDocPlugIn *>. The main window hands it the code-field
// provider before its Exec; after the Exec it hands it the document dataset,
// its document code and the providers, and takes its document form and the
// form's logo picture, into which it puts the organisation's logo.
//
// Every operation keeps its place in the class, as in IRepPlugIn; the
// places the program never calls are reserved virtual functions that do
// nothing.

#include "reports/OrvelIntfRepPlugIn.h"

#include <QtPlugin>

namespace harkel {

// The document page's types: the base document form and the logo picture it
// carries, which takes the organisation's logo by assignment.
class TfrmDoc;
class TOrganizationLogo;
namespace dataset {
class ClientDataSet;
}

class IDocPlugIn {
public:
    virtual ~IDocPlugIn() = default;

    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}
    virtual void Reserved3() noexcept {}
    // The plug-in's document form; it lives as long as the plug-in.
    virtual TPlugInStatus GetDocForm(TfrmDoc *&Form) noexcept = 0;
    virtual void Reserved5() noexcept {}
    virtual void Reserved6() noexcept {}
    virtual TPlugInStatus GetLogoPicture(TOrganizationLogo *&Logo) noexcept = 0;
    virtual void Reserved8() noexcept {}
    // The data module's document dataset (dspDoc).
    virtual void SetDocDataSet(dataset::ClientDataSet *DataSet) noexcept = 0;
    // The document code: the plug-in's name without its kind prefix.
    virtual void SetDocCode(const QString &Code) noexcept = 0;
    virtual TPlugInStatus SetCodingProvider(TOnGetCodingEvent Provider) noexcept = 0;
    virtual TPlugInStatus SetListsDefProvider(TOnGetListsDefEvent Provider) noexcept = 0;
    virtual void SetOrganizationTitle(const QString &Title) noexcept = 0;
};

} // namespace harkel

Q_DECLARE_INTERFACE(harkel::IDocPlugIn, "{10457810-AD20-4169-97D1-9F183172E008}")
