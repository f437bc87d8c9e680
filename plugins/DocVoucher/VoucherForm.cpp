/*
 * Builds the voucher form's fixed controls and print layout in the constructor, and adds the coded
 * fields later, when DefineCodedFields is handed definitions. BuildLayout stacks a header, a grid
 * for number, date and description, an empty grid for the coded lists, and a grid for debit and
 * credit; Place puts each caption beside its control. BuildReport lays the fixed fields out on the
 * master band through PrintRow. DefineCodedFields then adds each list to the form, to the "Doc"
 * field list and, while it fits above the amounts, to the print. CreateClone builds a fresh form
 * with the same definitions and copies each named component across.
 */
#include "VoucherForm.h"

#include "OrvelIntfAFComponents.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace harkel::voucher {

namespace {

const QString kCaption = QStringLiteral("سند حسابداری");
const QString kDocNo = QStringLiteral("شماره سند");
const QString kDocDate = QStringLiteral("تاریخ سند");
const QString kDescription = QStringLiteral("شرح سند");
const QString kDebit = QStringLiteral("بدهکار");
const QString kCredit = QStringLiteral("بستانکار");

// The print: caption and value columns (millimetres from the left of an A4
// page whose text runs right to left), rows of the master band.
constexpr double kCaptionLeft = 150;
constexpr double kCaptionWidth = 45;
constexpr double kValueLeft = 20;
constexpr double kValueWidth = 128;
constexpr double kRowHeight = 7;
constexpr double kFirstRow = 5;
// The three fixed rows each take a row plus a 1 mm gap, so the coded rows start at 5 + 3 × 8 = 29
// mm, right under the description.
constexpr double kFirstCodedRow = kFirstRow + 3 * (kRowHeight + 1);
// Coded print rows must end by here; with rows at 29 + i × 8 mm and 7 mm high, only i = 0 to 6 fit
// (i = 6 ends at 84; i = 7 would end at 92).
constexpr double kAmountsRow = 90;

} // namespace

TfrmVoucher::TfrmVoucher(QWidget *AOwner) : TfrmDoc(AOwner)
{
    setObjectName(QStringLiteral("frmVoucher"));
    SetDocType(VoucherDocType);
    SetPlugInName(QStringLiteral("DocVoucher"));
    SetPlugInCaption(kCaption);
    SetPlugInVersion(QStringLiteral("1.0.0"));
    SetPlugInPublishDate(QStringLiteral("1405/09/21"));
    // Both run before any coded field exists; DefineCodedFields later adds to the grid, the field
    // list and the master band these two make.
    BuildLayout();
    BuildReport();
}

void TfrmVoucher::BuildLayout()
{
    auto *page = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    lblOrganizationTitle = new QLabel(this);
    lblOrganizationTitle->setObjectName(QStringLiteral("lblOrganizationTitle"));
    QFont titleFont = lblOrganizationTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    lblOrganizationTitle->setFont(titleFont);
    auto *caption = new QLabel(kCaption, this);
    caption->setObjectName(QStringLiteral("lblCaption"));
    imOrganizationLogo = new QLabel(this);
    imOrganizationLogo->setObjectName(QStringLiteral("imOrganizationLogo"));
    imOrganizationLogo->setFixedSize(48, 48);
    imOrganizationLogo->setAlignment(Qt::AlignCenter);
    auto *titles = new QVBoxLayout;
    titles->addWidget(lblOrganizationTitle);
    titles->addWidget(caption);
    header->addLayout(titles, 1);
    header->addWidget(imOrganizationLogo);
    page->addLayout(header);

    // The object name set here also names the caption label ("lbl" + name) and is the name
    // CreateClone matches controls by.
    auto edit = [this](const char *name, const QString &fieldCaption, TAdvEditType type) {
        auto *e = new TAFAdvEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->SetEditType(type);
        e->SetAFCaption(fieldCaption);
        return e;
    };
    DocNo = edit("DocNo", kDocNo, TAdvEditType::etString);
    DocDate = new TAFIntlDatePicker(this);
    DocDate->setObjectName(QStringLiteral("DocDate"));
    DocDate->SetAFCaption(kDocDate);
    Description = edit("Description", kDescription, TAdvEditType::etString);
    Debit = edit("Debit", kDebit, TAdvEditType::etMoney);
    Credit = edit("Credit", kCredit, TAdvEditType::etMoney);

    auto *top = new QGridLayout;
    Place(top, 0, 0, kDocNo, DocNo);
    Place(top, 0, 1, kDocDate, DocDate);
    // Spanning three columns, the description runs from column 1 through column 3, across the
    // second pair's caption column.
    Place(top, 1, 0, kDescription, Description, 3);
    page->addLayout(top);
    FCodedGrid = new QGridLayout;
    page->addLayout(FCodedGrid);
    auto *amounts = new QGridLayout;
    Place(amounts, 0, 0, kDebit, Debit);
    Place(amounts, 0, 1, kCredit, Credit);
    page->addLayout(amounts);
    page->addStretch(1);
    // Columns 1 and 3 hold controls and share spare width equally; columns 0 and 2 hold captions
    // and keep at least 90 pixels. All three grids size their columns by these same rules.
    for (QGridLayout *grid : {top, FCodedGrid, amounts}) {
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
        grid->setColumnMinimumWidth(0, 90);
        grid->setColumnMinimumWidth(2, 90);
    }
    // The lists are made after the fixed controls, so that they go first
    // when the form is freed.
    FCodedFields = new TVoucherCodedFields(this);
    resize(640, 300);
}

// Pair 0 takes columns 0 and 1, pair 1 takes columns 2 and 3; for example Pair 1 puts the caption
// in column 2 and the control from column 3.
void TfrmVoucher::Place(QGridLayout *Grid, int Row, int Pair, const QString &Caption, QWidget *Control, int Span)
{
    auto *label = new QLabel(Caption, this);
    label->setObjectName(QStringLiteral("lbl") + Control->objectName());
    // The buddy makes the caption's mnemonic move focus to the control.
    label->setBuddy(Control);
    Grid->addWidget(label, Row, Pair * 2);
    Grid->addWidget(Control, Row, Pair * 2 + 1, 1, Span);
}

void TfrmVoucher::BuildReport()
{
    // Debit and Credit must stay the last two names: DefineCodedFields inserts each coded field
    // two places from the end.
    fudDoc->Fields = {QStringLiteral("DocNo"), QStringLiteral("DocDate"), QStringLiteral("Description"),
                      QStringLiteral("Debit"), QStringLiteral("Credit")};
    Band *header = frxReport1->findBand(QStringLiteral("PageHeader1"));
    auto *logo = header->add<PictureObject>(QStringLiteral("Logo"), QRectF(10, 1, 18, 18));
    logo->keepAspect = true;
    auto *title = header->add<TextObject>(QStringLiteral("memOrganizationTitle"), QRectF(40, 1, 130, 9));
    title->text = QStringLiteral("[OrganizationTitle]");
    title->bold = true;
    title->fontSize = 14;
    title->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    title->tag = 1;
    auto *caption = header->add<TextObject>(QStringLiteral("memCaption"), QRectF(40, 11, 130, 7));
    caption->text = kCaption;
    caption->fontSize = 12;
    caption->alignment = Qt::AlignHCenter | Qt::AlignVCenter;

    PrintRow(QStringLiteral("DocNo"), kDocNo, kFirstRow);
    // Rows are 8 mm apart: number at 5, date at 13, description at 21.
    PrintRow(QStringLiteral("DocDate"), kDocDate, kFirstRow + kRowHeight + 1);
    PrintRow(QStringLiteral("Description"), kDescription, kFirstRow + 2 * (kRowHeight + 1));
    PrintRow(QStringLiteral("Debit"), kDebit, kAmountsRow, true);
    PrintRow(QStringLiteral("Credit"), kCredit, kAmountsRow + kRowHeight + 1, true);
    // PrintRow names each value object "mem" + field, so this finds the date value just made and
    // gives it a Jalali date format.
    if (auto *date = frxReport1->findObjectAs<TextObject>(QStringLiteral("memDocDate"))) {
        date->format = DisplayFormat::Date;
        date->formatMask = QStringLiteral("jalali:yyyy/MM/dd");
    }

    // The coded fields' page: one row of the "ListsFields" columns.
    Band *listsHeader = frxReport1->findBand(QStringLiteral("phbListsFields"));
    auto *listsTitle = listsHeader->add<TextObject>(QStringLiteral("memListsTitle"), QRectF(10, 2, 195, 8));
    listsTitle->text = QStringLiteral("فهرست‌های کدینگ ") + kCaption;
    listsTitle->bold = true;
    listsTitle->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    Band *lists = frxReport1->findBand(QStringLiteral("mdbListsFields"));
    const QStringList columns = fudListsFields->Fields;
    // With, say, 5 columns each is 39 mm wide; the loop lays them across 10 to 205 mm, the same
    // span as the title.
    const double width = 195.0 / columns.size();
    for (int i = 0; i < columns.size(); ++i) {
        // Right to left: the first column at the right edge.
        auto *cell = lists->add<TextObject>(QStringLiteral("memLists") + columns.at(i),
                                            QRectF(205 - (i + 1) * width, 1, width, 8));
        cell->text = QStringLiteral("[ListsFields.\"%1\"]").arg(columns.at(i));
        cell->fontSize = 8;
        cell->frameSides = FrameAll;
        cell->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    }
}

// The caption spans 150 to 195 mm and the value 20 to 148 mm, leaving a 2 mm gap; the value is a
// report expression reading Field from "Doc".
void TfrmVoucher::PrintRow(const QString &Field, const QString &Caption, double Top, bool Money)
{
    Band *master = frxReport1->findBand(QStringLiteral("MasterData1"));
    auto *label = master->add<TextObject>(QStringLiteral("memCaption") + Field,
                                          QRectF(kCaptionLeft, Top, kCaptionWidth, kRowHeight));
    label->text = Caption + QLatin1Char(':');
    label->bold = true;
    auto *value =
        master->add<TextObject>(QStringLiteral("mem") + Field, QRectF(kValueLeft, Top, kValueWidth, kRowHeight));
    value->text = QStringLiteral("[Doc.\"%1\"]").arg(Field);
    if (Money) {
        // Money values print with thousands separators and no decimals.
        value->format = DisplayFormat::Numeric;
        value->formatMask = QStringLiteral("#,##0");
    }
}

void TfrmVoucher::DefineCodedFields(const TCodeFieldsDefAry &Defs)
{
    // A second call places nothing, so the grid, the field list and the print never get a list
    // twice.
    if (!FCodedFields->Define(Defs))
        return;
    const QList<TAFLUComboBox *> &lists = FCodedFields->Lists();
    for (int i = 0; i < lists.size(); ++i) {
        TAFLUComboBox *list = lists.at(i);
        // Two lists per row: list 0 goes to row 0 pair 0, list 1 to row 0 pair 1, list 2 to row 1
        // pair 0.
        Place(FCodedGrid, i / 2, i % 2, list->GetAFCaption(), list);
        // Inserting two from the end keeps the lists in order between Description and Debit: the
        // first goes to index 3, the second to index 4.
        fudDoc->Fields.insert(fudDoc->Fields.size() - 2, list->objectName());
        // From the eighth list on, the row would run into the amounts, so such lists stay on the
        // form and in the field list but are not printed.
        if (kFirstCodedRow + i * (kRowHeight + 1) + kRowHeight <= kAmountsRow)
            PrintRow(list->objectName(), list->GetAFCaption(), kFirstCodedRow + i * (kRowHeight + 1));
    }
}

TfrmDoc *TfrmVoucher::CreateClone(QWidget *AOwner, const QMetaObject *AClass)
{
    // Any other requested class is left to the base form.
    if (AClass && AClass != &staticMetaObject)
        return TfrmDoc::CreateClone(AOwner, AClass);
    // The unique_ptr frees the clone if anything below throws before it is handed out.
    auto clone = std::make_unique<TfrmVoucher>(AOwner);
    // The lists must exist on the clone, under the same names, before the loop looks them up. No
    // provider is set here, so the clone's key lists do not refill the lists keyed on them.
    clone->DefineCodedFields(FCodedFields->Defs());
    // Only named children that implement IAFComponent are copied, and only when the clone has a
    // component of that name.
    for (QObject *source : findChildren<QObject *>()) {
        if (!qobject_cast<IAFComponent *>(source) || source->objectName().isEmpty())
            continue;
        if (auto *target = qobject_cast<IAFComponent *>(clone->FindComponent(source->objectName())))
            target->AFAssign(source);
    }
    return clone.release();
}

void TfrmVoucher::BeforeLoad()
{
    // Every list is cleared through AFClear.
    FCodedFields->ClearChoices();
}

} // namespace harkel::voucher
