#pragma once

// The program's side of the document plug-in interface: what the main
// window hands a document plug-in before and after its Exec, in the order
// the plug-ins rely on, and the form it takes back for the document page.

#include "core/dmMain.h"
#include "reports/IntfZTDocPlugIn.h"

#include <QImage>
#include <QString>

#include <functional>

namespace harkel {

class TfrmDoc;

// What the main window gives every document plug-in after its Exec.
struct TDocHandOverSource {
    dataset::ClientDataSet *DocDataSet = nullptr;
    QString OrganizationTitle;
    QImage OrganizationLogo;
    TOnGetCodingEvent CodingProvider;
    TOnGetListsDefEvent ListsDefProvider;
};

// Before Exec: the code-field definition provider. A failure status raises
// harkel::Error.
void HandOverBeforeDocExec(IDocPlugIn &PlugIn, const QString &PlugInName, const TOnGetListsDefEvent &ListsDefProvider);

// After Exec, in this order: the document code, the document dataset, the
// coding-list provider, the code-field provider again, the form (given to
// InstallForm), the organisation's logo into the form's logo picture, the
// organisation's title. The providers are handed over wrapped so that
// nothing they raise reaches the plug-in. A failure status stops the
// hand-over with harkel::Error.
void HandOverAfterDocExec(IDocPlugIn &PlugIn, const QString &PlugInName, const TDocHandOverSource &Source,
                          const std::function<void(TfrmDoc *Form)> &InstallForm);

} // namespace harkel
