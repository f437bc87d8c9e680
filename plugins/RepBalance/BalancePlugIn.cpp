/*
 * Implements the balance report plug-in. The host hands it datasets, callbacks, the organisation
 * title and the report code through the setters, and then calls Exec. The constructor builds the
 * template once and installs a value hook that answers the template's organisation-title and
 * filter-text names from the fields the setters and Exec fill. Exec needs both datasets, the
 * coding provider and the button callback already handed over. It reads or asks for the filter,
 * fetches the account lists, reopens the datasets with the filter's parameters, then fills and
 * prepares the report.
 */
#include "BalancePlugIn.h"

#include "BalanceFilterDialog.h"
#include "BalanceReport.h"
#include "dataset/ClientDataSet.h"
#include "report/Report.h"
#include "variant/Error.h"

#include <QApplication>

namespace harkel::balance {

namespace {

const QString kNotHandedOver =
    QStringLiteral("داده‌های گزارش به افزونه تراز آزمایشی داده نشده است.");
const QString kCodingFailed = QStringLiteral("فهرست حساب‌ها خوانده نشد: %1");
const QString kButtonsFailed = QStringLiteral("دکمه‌های پیش‌نمایش فعال نشدند: %1");
constexpr qint32 kAccountCodeType = 1;
// The level of the accounts a voucher line names.
const QString kPostingLevel = QStringLiteral("3");

} // namespace

TRepBalance::TRepBalance() : m_report(new Report(this))
{
    m_report->setObjectName(QStringLiteral("frxBalance"));
    BuildBalanceTemplate(*m_report);
    // The logo object is looked up in the template just built; the host reaches it through
    // GetLogoPicture.
    m_logo = m_report->findObjectAs<PictureObject>(QStringLiteral("Logo"));
    m_report->setValueHook([this](const QString &Name, QVariant &Value) {
        // Names match without regard to case; any other name returns false and is left for the
        // report to resolve.
        if (Name.compare(OrganizationTitleName, Qt::CaseInsensitive) == 0)
            Value = m_organizationTitle;
        else if (Name.compare(FilterTextName, Qt::CaseInsensitive) == 0)
            Value = m_filterText;
        else
            return false;
        return true;
    });
}

TRepBalance::~TRepBalance() = default;

void TRepBalance::BeginSetup(qint32 Value) noexcept
{
    Q_UNUSED(Value);
}

TPlugInStatus TRepBalance::SetEnableButtonsCallback(TEnableButtonsCallback Callback) noexcept
{
    m_enable = std::move(Callback);
    // An empty callback is still stored, but it is reported as a failure, and Exec then refuses to
    // run.
    return m_enable ? TPlugInStatus::Ok() : TPlugInStatus::Failure(QStringLiteral("no callback"));
}

TPlugInStatus TRepBalance::SetCodingProvider(TOnGetCodingEvent Provider) noexcept
{
    m_coding = std::move(Provider);
    return m_coding ? TPlugInStatus::Ok() : TPlugInStatus::Failure(QStringLiteral("no provider"));
}

TCodingList TRepBalance::Codes(bool Authorized, const QString &OnlyLevels, bool OnlyActive)
{
    TCodingList codes;
    // The list is asked for ordered by the account number field.
    codes.SetOrderBy(TCodingItemField::cifNum, 1);
    QString error;
    // The provider reports failure only through the error text, which becomes an Error carrying
    // that text.
    m_coding(this, kAccountCodeType, codes, error, Authorized, QString(), QString(), 0, QString(), QString(),
             OnlyLevels, OnlyActive);
    if (!error.isEmpty())
        throw Error(kCodingFailed.arg(error));
    return codes;
}

bool TRepBalance::AskFilter(TBalanceFilter &Filter)
{
    // The accounts the user may choose: those of voucher lines his rules allow.
    const TCodingList choices = Codes(true, kPostingLevel, true);
    TfrmBalanceFilter dialog(QApplication::activeWindow());
    dialog.SetAccounts(choices);
    // The dialog opens on the filter last accepted in this plug-in, the empty filter the first
    // time.
    dialog.SetFilter(m_lastFilter);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Filter = dialog.Filter();
    // Only an accepted filter is remembered; a cancelled dialog leaves the last one unchanged.
    m_lastFilter = Filter;
    return true;
}

void TRepBalance::Exec(TVariantDictionary &Params)
{
    // The datasets are held by QPointer, so a destroyed dataset reads as null here and is refused
    // like one never handed over.
    if (!m_rows || !m_filterRows || !m_coding || !m_enable)
        throw Error(kNotHandedOver);
    TBalanceFilter filter;
    // An empty or null Filter entry means no bounds at all and skips the dialog; FromText throws
    // on a malformed entry before any dataset is touched.
    if (const Variant *text = Params.Find(QStringLiteral("Filter")))
        filter = TBalanceFilter::FromText(text->isEmptyOrNull() ? QString() : text->toString());
    else if (!AskFilter(filter))
        return;

    // Titles of every account, and the first-level accounts the lines are
    // grouped under.
    const TCodingList accounts = Codes(false, QString(), false);
    const TCodingList firstLevel = Codes(false, QStringLiteral("1"), false);

    // Both datasets are closed before their parameters are set, so the new filter takes effect
    // when they are opened again below.
    for (dataset::ClientDataSet *ds : {m_rows.data(), m_filterRows.data()}) {
        ds->Close();
        filter.SetParams(*ds, m_code);
    }
    m_filterRows->Open();
    m_rows->Open();
    // The filter text is stored before prepare, because the value hook hands it to the template's
    // FilterText name while the report prepares.
    m_filterText = FilterText(*m_filterRows, accounts);
    FillBalanceLines(*m_report, *m_rows, accounts, firstLevel);
    m_report->prepare();
    // The preview buttons are enabled only after prepare has succeeded; a failing callback becomes
    // an Error with its message.
    if (const TPlugInStatus enabled = m_enable(); !enabled.Succeeded())
        throw Error(kButtonsFailed.arg(enabled.Message()));
}

} // namespace harkel::balance

QUESSA_PACKAGE(harkel::balance::TRepBalance)
