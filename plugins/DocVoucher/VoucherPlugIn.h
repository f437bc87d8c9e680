#pragma once

// The accounting voucher ("DocVoucher"): a document plug-in whose form is
// the voucher's. The form is made with the plug-in; once the host has handed
// over the document code and the providers, the form gets its coded fields
// from the code-field definitions and their lists from the coding-list
// provider, the first time the host asks for it.

#include "OrvelPlugCore.h"
#include "VoucherForm.h"
#include "documents/OrganizationLogo.h"
#include "reports/IntfZTDocPlugIn.h"

#include <QPointer>

#include <memory>

namespace harkel::voucher {

namespace PlugInText {
inline const QString NoProviders = QStringLiteral("فیلدهای کدینگ و فهرست کدها به افزونه سند داده نشده است.");
inline const QString FormGone = QStringLiteral("فرم سند حسابداری دیگر در دسترس نیست.");
inline const QString Unexpected = QStringLiteral("خطای ناشناخته در افزونه سند حسابداری");
} // namespace PlugInText

class TDocVoucher : public TCustomPlugIn, public IDocPlugIn {
    Q_OBJECT
    Q_INTERFACES(harkel::IDocPlugIn)
public:
    TDocVoucher();
    ~TDocVoucher() override;

    // Nothing to do before the hand-over: the form is there already.
    void Exec(TVariantDictionary &Params) override;

    // The form, its coded fields made and filled on the first call.
    TPlugInStatus GetDocForm(TfrmDoc *&Form) noexcept override;
    TPlugInStatus GetLogoPicture(TOrganizationLogo *&Logo) noexcept override;
    void SetDocDataSet(dataset::ClientDataSet *DataSet) noexcept override;
    void SetDocCode(const QString &Code) noexcept override { FDocCode = Code; }
    TPlugInStatus SetCodingProvider(TOnGetCodingEvent Provider) noexcept override;
    TPlugInStatus SetListsDefProvider(TOnGetListsDefEvent Provider) noexcept override;
    void SetOrganizationTitle(const QString &Title) noexcept override;

private:
    // Throws harkel::Error.
    void PrepareForm();

    QPointer<TfrmVoucher> FForm;
    std::unique_ptr<TOrganizationLogo> FLogo;
    QString FDocCode;
    TOnGetCodingEvent FCoding;
    TOnGetListsDefEvent FListsDef;
    bool FPrepared = false;
};

} // namespace harkel::voucher
