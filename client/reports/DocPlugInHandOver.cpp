/*
 * Hands a document plug-in what the main window provides, before and after its Exec. The two
 * providers never reach the plug-in as they are: each is wrapped in a lambda that catches whatever
 * it throws, so the plug-in sees only an emptied definition list or an error text. Each interface
 * call that returns a status is checked by CheckPlugInStatus, which is given the plug-in's name
 * and the call's name.
 */
#include "reports/DocPlugInHandOver.h"

#include "documents/DocFrameU.h"
#include "documents/OrganizationLogo.h"
#include "reports/RepPlugInHandOver.h"
#include "variant/Error.h"

#include <exception>

namespace harkel {

namespace {

// The code-field provider as the plug-in gets it: what the provider raises
// leaves the definitions empty.
TOnGetListsDefEvent GuardedListsDef(const TOnGetListsDefEvent &Provider)
{
    // With no provider the plug-in gets an empty function, not a wrapper around nothing.
    if (!Provider)
        return {};
    // The provider is captured by copy, so the wrapper stays usable after the caller's function
    // object is gone.
    return [Provider](QObject *Sender, const QString &DocCode, TCodeFieldsDefAry &CodeFieldsDefAry) {
        try {
            Provider(Sender, DocCode, CodeFieldsDefAry);
        } catch (...) {
            // Definitions the provider filled in before it failed are dropped as well, so a
            // partial list never reaches the plug-in.
            CodeFieldsDefAry.clear();
        }
    };
}

// The coding-list provider as the plug-in gets it: what the provider raises
// becomes its error text.
TOnGetCodingEvent GuardedCoding(const TOnGetCodingEvent &Provider)
{
    if (!Provider)
        return {};
    return [Provider](QObject *Sender, qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage,
                      bool Authorized, const QString &Mask, const QString &TitleMask, qint32 RelKeyCodeTypeID,
                      const QString &RelKeyNum, const QString &RelationID, const QString &OnlyLevels, bool OnlyActive) {
        try {
            Provider(Sender, CodeTypeID, CodingList, ErrorMessage, Authorized, Mask, TitleMask, RelKeyCodeTypeID,
                     RelKeyNum, RelationID, OnlyLevels, OnlyActive);
        } catch (...) {
            // Only the error text is set; the coding list keeps whatever the provider put in it
            // before it failed.
            ErrorMessage = CurrentExceptionText();
        }
    };
}

} // namespace

void HandOverBeforeDocExec(IDocPlugIn &PlugIn, const QString &PlugInName, const TOnGetListsDefEvent &ListsDefProvider)
{
    CheckPlugInStatus(PlugIn.SetListsDefProvider(GuardedListsDef(ListsDefProvider)), PlugInName,
                      QStringLiteral("SetListsDefProvider"));
}

void HandOverAfterDocExec(IDocPlugIn &PlugIn, const QString &PlugInName, const TDocHandOverSource &Source,
                          const std::function<void(TfrmDoc *Form)> &InstallForm)
{
    PlugIn.SetDocCode(PlugInCode(PlugInName));
    PlugIn.SetDocDataSet(Source.DocDataSet);
    CheckPlugInStatus(PlugIn.SetCodingProvider(GuardedCoding(Source.CodingProvider)), PlugInName,
                      QStringLiteral("SetCodingProvider"));
    CheckPlugInStatus(PlugIn.SetListsDefProvider(GuardedListsDef(Source.ListsDefProvider)), PlugInName,
                      QStringLiteral("SetListsDefProvider"));
    TfrmDoc *form = nullptr;
    CheckPlugInStatus(PlugIn.GetDocForm(form), PlugInName, QStringLiteral("GetDocForm"));
    // The form pointer starts null and is passed to InstallForm just as GetDocForm left it.
    if (InstallForm)
        InstallForm(form);
    TOrganizationLogo *logo = nullptr;
    CheckPlugInStatus(PlugIn.GetLogoPicture(logo), PlugInName, QStringLiteral("GetLogoPicture"));
    // The logo is copied only when the plug-in exposes a picture to copy it into.
    if (logo)
        logo->Assign(Source.OrganizationLogo);
    PlugIn.SetOrganizationTitle(Source.OrganizationTitle);
}

} // namespace harkel
