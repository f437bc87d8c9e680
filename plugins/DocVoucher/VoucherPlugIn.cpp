/*
 * Owns the voucher form and its logo object, and answers the host's document-plug-in calls. The
 * host hands over the document code and the two providers through setters; the first GetDocForm
 * then fetches the code-field definitions, makes the lists and fills them. GetDocForm turns what
 * that preparation throws into a failure status through Guarded.
 */
#include "VoucherPlugIn.h"

#include "variant/Error.h"

namespace harkel::voucher {

namespace {

// Runs Body and turns whatever it throws into a failure status.
template <typename Body>
TPlugInStatus Guarded(Body &&body) noexcept
{
    // An Error gives its own message, another standard exception its what() text read as UTF-8,
    // and anything else a fixed text.
    try {
        body();
        return TPlugInStatus::Ok();
    } catch (const Error &e) {
        return TPlugInStatus::Failure(e.message());
    } catch (const std::exception &e) {
        return TPlugInStatus::Failure(QString::fromUtf8(e.what()));
    } catch (...) {
        return TPlugInStatus::Failure(PlugInText::Unexpected);
    }
}

} // namespace

// FForm is declared before FLogo, so it is made first and the logo gets a live form.
TDocVoucher::TDocVoucher() : FForm(new TfrmVoucher), FLogo(std::make_unique<TOrganizationLogo>(FForm.data()))
{
}

TDocVoucher::~TDocVoucher()
{
    // The form is the plug-in's: whoever showed it has given it back.
    delete FForm.data();
}

void TDocVoucher::Exec(TVariantDictionary &Params)
{
    Q_UNUSED(Params);
}

void TDocVoucher::PrepareForm()
{
    if (!FForm)
        throw Error(PlugInText::FormGone);
    if (FPrepared)
        return;
    if (!FListsDef || !FCoding)
        throw Error(PlugInText::NoProviders);
    TCodeFieldsDefAry defs;
    // An empty document code asks for the definitions of "Voucher".
    FListsDef(this, FDocCode.isEmpty() ? VoucherDocType : FDocCode, defs);
    FForm->DefineCodedFields(defs);
    FForm->CodedFields().SetProvider(FCoding, this);
    FForm->CodedFields().Fill();
    // Set only after Fill succeeds, so a failed call is tried again next time; Define then
    // refuses, and only the provider is set and the lists filled again.
    FPrepared = true;
}

TPlugInStatus TDocVoucher::GetDocForm(TfrmDoc *&Form) noexcept
{
    // A failure leaves the caller with null.
    Form = nullptr;
    return Guarded([&] {
        PrepareForm();
        Form = FForm;
    });
}

TPlugInStatus TDocVoucher::GetLogoPicture(TOrganizationLogo *&Logo) noexcept
{
    Logo = FForm ? FLogo.get() : nullptr;
    return FForm ? TPlugInStatus::Ok() : TPlugInStatus::Failure(PlugInText::FormGone);
}

void TDocVoucher::SetDocDataSet(dataset::ClientDataSet *DataSet) noexcept
{
    if (FForm)
        FForm->SetClientDataSet(DataSet);
}

TPlugInStatus TDocVoucher::SetCodingProvider(TOnGetCodingEvent Provider) noexcept
{
    FCoding = std::move(Provider);
    // Before preparation the provider is only stored; PrepareForm hands it to the lists.
    if (FForm && FPrepared)
        FForm->CodedFields().SetProvider(FCoding, this);
    // An empty provider is stored too, but reported as a failure.
    return FCoding ? TPlugInStatus::Ok() : TPlugInStatus::Failure(QStringLiteral("no provider"));
}

TPlugInStatus TDocVoucher::SetListsDefProvider(TOnGetListsDefEvent Provider) noexcept
{
    FListsDef = std::move(Provider);
    return FListsDef ? TPlugInStatus::Ok() : TPlugInStatus::Failure(QStringLiteral("no provider"));
}

void TDocVoucher::SetOrganizationTitle(const QString &Title) noexcept
{
    if (!FForm)
        return;
    try {
        FForm->SetOrganizationTitle(Title);
    } catch (...) {
        // The voucher's form meets the title's contract; nothing can fail here.
    }
}

} // namespace harkel::voucher

QUESSA_PACKAGE(harkel::voucher::TDocVoucher)
