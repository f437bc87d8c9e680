/*
 * Builds the balance report's template in code and fills its in-memory dataset from the report
 * query. BuildBalanceTemplate lays out the page and column headers, two nested group headers, the
 * line band, their footers, the summary and the page footer. A short script in the template
 * records each first-level group as one part of a split export. FillBalanceLines reads the query
 * rows, resolves titles and first-level groups, sorts the lines and computes each account's exact
 * running balance. FilterText turns the server's echoed filter rows into the header's text.
 * Template field names must match the dataset's column names.
 */
#include "BalanceReport.h"

#include "core/OrvelUtils.h"
#include "dataset/ClientDataSet.h"
#include "report/ClientReportDataset.h"
#include "report/ExactSum.h"
#include "report/Report.h"

#include <QHash>

#include <algorithm>
#include <tuple>

namespace harkel::balance {

namespace {

// A4 upright with 10 mm margins: 190 mm for the bands. Columns from the
// right: document number, date, description, debit, credit, balance.
constexpr double kWidth = 190;
// A column's left edge and width in millimetres, measured from the left end of the 190 mm band.
struct Column {
    double x, width;
};
// The columns tile the band without gaps, right to left: 170+20 = 190, 148+22 = 170, 81+67 = 148,
// 54+27 = 81, 27+27 = 54, 0+27 = 27.
constexpr Column kDocNo{170, 20};
constexpr Column kDate{148, 22};
constexpr Column kDescription{81, 67};
constexpr Column kDebit{54, 27};
constexpr Column kCredit{27, 27};
constexpr Column kBalance{0, 27};

// Fills of the first-level title row, the column captions and the total rows.
const QColor kTitleFill(226, 236, 248);
const QColor kCaptionFill(235, 235, 235);
const QColor kTotalFill(246, 242, 226);

// The script grows three comma-separated lists with one entry per first-level group: its first
// page, its file name and its folder. PartCount decides whether an entry needs a leading comma, so
// the lists stay aligned entry by entry. With fewer than two groups, SummaryBeforePrint empties
// PartsFirstPage. PlainExportFields names dataset columns of Lines.
const char kScript[] = R"(var PartsFirstPage = '', PartsFileName = '', PartsPath = '';
var PlainExportFields = 'DocNo,DocDate,AccountNo,Description,Debit,Credit';
var PartCount = 0;

// Each first-level account is one part: its first page, its file and its
// own folder.
function LevelHeaderBeforePrint(Sender) {
  var sep = PartCount > 0 ? ',' : '';
  PartsFirstPage = PartsFirstPage + sep + <Page>;
  PartsFileName = PartsFileName + sep + 'تراز-' + <Lines."AccountGroup">;
  PartsPath = PartsPath + sep + <Lines."AccountGroup">;
  PartCount = PartCount + 1;
}

// A report of one part is exported whole.
function SummaryBeforePrint(Sender) {
  if (PartCount < 2)
    PartsFirstPage = '';
}
)";

// Adds a text object at the given rectangle of the band, with font size 9 and no bold unless the
// caller asks otherwise.
TextObject *AddText(Band &band, const QString &name, const QRectF &rect, const QString &text, double size = 9,
                    bool bold = false)
{
    TextObject *t = band.add<TextObject>(name, rect);
    t->text = text;
    t->fontSize = size;
    t->bold = bold;
    return t;
}

// An amount cell fills its column at the given height. It shows the value with the "#,##0" mask,
// sits left-aligned and is framed on every side.
TextObject *AddAmount(Band &band, const QString &name, const Column &column, double height, const QString &text,
                      bool bold = false)
{
    TextObject *t = AddText(band, name, QRectF(column.x, 0, column.width, height), text, 9, bold);
    t->format = DisplayFormat::Numeric;
    t->formatMask = QStringLiteral("#,##0");
    t->alignment = Qt::AlignLeft | Qt::AlignVCenter;
    t->frameSides = FrameAll;
    return t;
}

// The debit, credit and balance totals of a band, from its aggregates. The
// balance sums each line's difference, as this report always has: the
// difference of the two totals would be as exact, but would be refused as
// soon as either total passed the 64-bit range, not only the balance.
void AddTotals(Band &band, const QString &prefix, double height, const QString &ofBand = {})
{
    // With ofBand empty the aggregate closes right after the expression, e.g.
    // [SUM(<Lines."Debit">)]. With "LineData" it becomes [SUM(<Lines."Debit">, LineData)], naming
    // the band to sum over.
    const QString tail = ofBand.isEmpty() ? QStringLiteral(")]") : QStringLiteral(", ") + ofBand + QStringLiteral(")]");
    AddAmount(band, prefix + QStringLiteral("Debit"), kDebit, height, QStringLiteral("[SUM(<Lines.\"Debit\">") + tail,
              true);
    AddAmount(band, prefix + QStringLiteral("Credit"), kCredit, height,
              QStringLiteral("[SUM(<Lines.\"Credit\">") + tail, true);
    AddAmount(band, prefix + QStringLiteral("Balance"), kBalance, height,
              QStringLiteral("[SUM(<Lines.\"Debit\"> - <Lines.\"Credit\">") + tail, true);
}

// Field("DocNo") gives <Lines."DocNo">, the template's reference to a column of the Lines dataset.
QString Field(const char *name)
{
    return QStringLiteral("<Lines.\"%1\">").arg(QLatin1String(name));
}

// A group header whose group changes with the field.
Band &AddGroupHeader(ReportPage &page, const QString &name, double top, double height, const char *field)
{
    // The group changes whenever this field's value changes from one row to the next.
    // FillBalanceLines therefore sorts by the same fields, AccountGroup then AccountNo, or a group
    // would split.
    Band &band = page.addBand(BandType::GroupHeader, name, height);
    band.top = top;
    band.condition = Field(field);
    return band;
}

// The first-level account an account falls under: the first-level code
// that shares the longest start with it (codes of one type have one length,
// and a first-level code is its first part followed by zeros).
const TCodingItem *FirstLevelOf(const QString &AccountNo, const TCodingList &FirstLevel)
{
    // Example: for account 1101005 with first-level codes 1000000 and 2000000, the first shares
    // one leading character and the second none, so 1000000 is chosen. An account sharing no first
    // character with any code gets nullptr.
    const TCodingItem *best = nullptr;
    qsizetype bestLength = 0;
    for (const TCodingItem &code : FirstLevel) {
        qsizetype n = 0;
        while (n < code.Num.size() && n < AccountNo.size() && code.Num[n] == AccountNo[n])
            ++n;
        // Only a strictly longer match replaces the best, so on a tie the earlier code in
        // FirstLevel is kept.
        if (n > bestLength) {
            best = &code;
            bestLength = n;
        }
    }
    return best;
}

} // namespace

void BuildBalanceTemplate(Report &Report)
{
    // The report is cleared first, so building into a report that already has a template leaves
    // one template, not two.
    Report.clear();
    Report.reportName = QStringLiteral("Balance");
    Report.script = QString::fromUtf8(kScript);
    ReportPage &page = Report.addPage(QStringLiteral("Page1"));

    Band &title = page.addBand(BandType::PageHeader, QStringLiteral("TitleHeader"), 32);
    title.top = 0;
    // The logo is a 26 mm square at the right edge, from 164 to 190. The centred titles span 30 to
    // 160, so they never overlap it.
    PictureObject *logo = title.add<PictureObject>(QStringLiteral("Logo"), QRectF(kWidth - 26, 1, 26, 26));
    logo->keepAspect = true;
    // The bracketed name is answered by the plug-in's value hook, which gives the organisation
    // title it was handed.
    TextObject *organization = AddText(title, QStringLiteral("OrganizationTitle"), QRectF(30, 1, 130, 9),
                                       u'[' + OrganizationTitleName + u']', 14, true);
    organization->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    TextObject *caption = AddText(title, QStringLiteral("ReportCaption"), QRectF(30, 10, 130, 8),
                                  QStringLiteral("تراز آزمایشی"), 12, true);
    caption->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    // The filter text ends at 162, 28 mm short of the right edge, clear of the logo; its bracketed
    // name is also answered by the value hook.
    TextObject *filter =
        AddText(title, QStringLiteral("FilterValues"), QRectF(0, 19, kWidth - 28, 12), u'[' + FilterTextName + u']', 9);
    filter->alignment = Qt::AlignRight | Qt::AlignTop;

    Band &columns = page.addBand(BandType::PageHeader, QStringLiteral("ColumnsHeader"), 8);
    // The band tops rise in print order: 0, 40, 100, 110, 120, 130, 140, 150 and 200.
    columns.top = 40;
    const std::pair<Column, const char *> captions[] = {{kDocNo, "شماره سند"}, {kDate, "تاریخ"},
                                                        {kDescription, "شرح"}, {kDebit, "بدهکار"},
                                                        {kCredit, "بستانکار"}, {kBalance, "مانده"}};
    // Captions are named Caption1 to Caption6 in the array's order, from the document number to
    // the balance.
    int n = 0;
    for (const auto &[column, text] : captions) {
        TextObject *t = AddText(columns, QStringLiteral("Caption%1").arg(++n), QRectF(column.x, 0, column.width, 8),
                                QString::fromUtf8(text), 9, true);
        t->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        t->frameSides = FrameAll;
        t->fill = kCaptionFill;
    }

    // First-level accounts: each starts a new page (but the first, which
    // follows the page headers) and is one part.
    Band &level = AddGroupHeader(page, QStringLiteral("LevelHeader"), 100, 9, "AccountGroup");
    // LevelHeaderBeforePrint runs before each first-level header prints and appends that group to
    // the script's part lists.
    level.onBeforePrint = QStringLiteral("LevelHeaderBeforePrint");
    level.startNewPage = true;
    TextObject *levelName =
        AddText(level, QStringLiteral("LevelName"), QRectF(0, 1, kWidth, 8),
                u'[' + Field("AccountGroup") + QStringLiteral("] [") + Field("AccountGroupTitle") + u']', 10, true);
    levelName->fill = kTitleFill;

    // Accounts: the header shows the account's totals; its lines open with
    // the drill-down.
    Band &account = AddGroupHeader(page, QStringLiteral("AccountHeader"), 110, 7, "AccountNo");
    account.drillDown = true;
    TextObject *accountName =
        AddText(account, QStringLiteral("AccountName"), QRectF(kDescription.x, 0, kWidth - kDescription.x, 7),
                u'[' + Field("AccountNo") + QStringLiteral("] - [") + Field("AccountTitle") + u']', 9, true);
    accountName->frameSides = FrameAll;
    // The totals are named AccountDebit, AccountCredit and AccountBalance; the Level and Grand
    // prefixes below keep every object name in the template distinct.
    AddTotals(account, QStringLiteral("Account"), 7);

    Band &lines = page.addBand(BandType::MasterData, QStringLiteral("LineData"), 7);
    lines.top = 120;
    // The band walks the in-memory dataset that FillBalanceLines adds under the same name.
    lines.dataset = LinesDataset;
    AddText(lines, QStringLiteral("DocNo"), QRectF(kDocNo.x, 0, kDocNo.width, 7), u'[' + Field("DocNo") + u']')
        ->frameSides = FrameAll;
    // DocDate holds the number FillBalanceLines stores as a double; Miladi2Jalali turns it into
    // Jalali text when the report prints.
    TextObject *date = AddText(lines, QStringLiteral("DocDate"), QRectF(kDate.x, 0, kDate.width, 7),
                               QStringLiteral("[Miladi2Jalali(%1, True)]").arg(Field("DocDate")));
    date->frameSides = FrameAll;
    date->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    AddText(lines, QStringLiteral("Description"), QRectF(kDescription.x, 0, kDescription.width, 7),
            u'[' + Field("Description") + u']')
        ->frameSides = FrameAll;
    // A zero amount stays blank.
    AddAmount(lines, QStringLiteral("Debit"), kDebit, 7, QStringLiteral("[%1 == 0 ? '' : %1]").arg(Field("Debit")));
    AddAmount(lines, QStringLiteral("Credit"), kCredit, 7, QStringLiteral("[%1 == 0 ? '' : %1]").arg(Field("Credit")));
    // The balance column shows the account's running balance up to this line, not the line's own
    // difference, and is not blanked at zero.
    AddAmount(lines, QStringLiteral("Running"), kBalance, 7, u'[' + Field("Running") + u']');

    // The footers pair with the headers from the inside out: the account's
    // (a rule under its lines), then the first-level account's totals.
    Band &accountEnd = page.addBand(BandType::GroupFooter, QStringLiteral("AccountFooter"), 2);
    accountEnd.top = 130;
    // A zero-height line object draws a 0.4-wide rule across the whole band under each account's
    // lines.
    LineObject *rule = accountEnd.add<LineObject>(QStringLiteral("AccountRule"), QRectF(0, 1, kWidth, 0));
    rule->width = 0.4;

    Band &levelEnd = page.addBand(BandType::GroupFooter, QStringLiteral("LevelFooter"), 8);
    levelEnd.top = 140;
    TextObject *levelTotal =
        AddText(levelEnd, QStringLiteral("LevelTotalName"), QRectF(kDescription.x, 0, kWidth - kDescription.x, 8),
                QStringLiteral("جمع [%1]").arg(Field("AccountGroupTitle")), 9, true);
    levelTotal->frameSides = FrameAll;
    levelTotal->fill = kTotalFill;
    AddTotals(levelEnd, QStringLiteral("Level"), 8);

    Band &summary = page.addBand(BandType::ReportSummary, QStringLiteral("Summary"), 10);
    summary.top = 150;
    summary.onBeforePrint = QStringLiteral("SummaryBeforePrint");
    TextObject *grand =
        AddText(summary, QStringLiteral("GrandTotalName"), QRectF(kDescription.x, 0, kWidth - kDescription.x, 10),
                QStringLiteral("جمع کل"), 10, true);
    grand->frameSides = FrameAll;
    grand->fill = kTotalFill;
    // Only the summary's totals name the LineData band as the one to aggregate over.
    AddTotals(summary, QStringLiteral("Grand"), 10, QStringLiteral("LineData"));

    Band &footer = page.addBand(BandType::PageFooter, QStringLiteral("PageFooter"), 8);
    footer.top = 200;
    TextObject *pageNo = AddText(footer, QStringLiteral("PageNo"), QRectF(60, 1, 70, 7),
                                 QStringLiteral("صفحه [Page#] از [TotalPages]"), 8);
    pageNo->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    TextObject *today = AddText(footer, QStringLiteral("Today"), QRectF(0, 1, 50, 7),
                                QStringLiteral("تاریخ تهیه: [TodayAsJalali(True)]"), 8);
    today->alignment = Qt::AlignLeft | Qt::AlignVCenter;
}

void FillBalanceLines(Report &Report, dataset::ClientDataSet &Rows, const TCodingList &Accounts,
                      const TCodingList &FirstLevel)
{
    // A number missing from Accounts gives the empty title through QHash::value.
    QHash<QString, QString> titles;
    for (const TCodingItem &code : Accounts)
        titles.insert(code.Num, code.Title);

    // Each line keeps its sort keys separate from its first seven column values. Debit and credit
    // are held apart and appended, with the running balance, once the lines are sorted.
    struct Line {
        QString group, account;
        QVariantList values;
        QVariant debit, credit;
    };
    std::vector<Line> lines;
    const auto value = [&](const char *field) { return Rows.FieldByName(QLatin1String(field)).Value(); };
    // An amount as it is, a whole one as an integer; none as 0.
    const auto amount = [&](const char *field) {
        const Variant v = value(field);
        // An empty or null amount becomes integer 0, so the running sum and the template's sums
        // always see a number.
        return v.isEmptyOrNull() ? QVariant(qint64(0)) : ToReportValue(v);
    };
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
        // A null account number becomes the empty text, which shares no first character with any
        // code, so FirstLevelOf gives nullptr.
        const QString accountNo = value("AccountNo").isEmptyOrNull() ? QString() : value("AccountNo").toString();
        const TCodingItem *first = FirstLevelOf(accountNo, FirstLevel);
        // An account under no first-level code forms its own group, keyed by its own number and
        // titled with its own account title.
        const QString group = first ? first->Num : accountNo;
        const Variant docDate = value("DocDate");
        // The values follow the dataset's first seven column names: group, group title, account,
        // account title, document number, date, description. A null date stays null; any other
        // date is kept as a double.
        lines.push_back({group, accountNo,
                         QVariantList{group, first ? first->Title : titles.value(accountNo), accountNo,
                                      titles.value(accountNo), value("DocNo").toString(),
                                      docDate.isEmptyOrNull() ? QVariant() : QVariant(docDate.toDouble()),
                                      value("Description").toString()},
                         amount("Debit"), amount("Credit")});
    }
    // stable_sort keeps each account's lines in the query's order, and the running balance follows
    // that order. std::tie compares the group first, then the account.
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) {
        return std::tie(a.group, a.account) < std::tie(b.group, b.account);
    });
    auto data = std::make_unique<MemoryDataset>(
        LinesDataset, QStringList{QStringLiteral("AccountGroup"), QStringLiteral("AccountGroupTitle"),
                                  QStringLiteral("AccountNo"), QStringLiteral("AccountTitle"), QStringLiteral("DocNo"),
                                  QStringLiteral("DocDate"), QStringLiteral("Description"), QStringLiteral("Debit"),
                                  QStringLiteral("Credit"), QStringLiteral("Running")});
    // Each line's running balance of its account, summed exactly.
    ExactSum running;
    // account points at the previous line's account number, so a different number restarts the
    // sum. The pointer stays valid because lines is not resized in this loop.
    const QString *account = nullptr;
    for (Line &line : lines) {
        if (!account || *account != line.account)
            running = ExactSum();
        account = &line.account;
        // Example: two lines of one account, with debit 100 then credit 30, get running values 100
        // and 70.
        running.add(line.debit);
        running.subtract(line.credit);
        // The label passed to value names the account, so the error for a running balance out of
        // range says which account it was.
        line.values << line.debit << line.credit << running.value(QStringLiteral("«مانده حساب %1»").arg(line.account));
        data->appendRow(line.values);
    }
    // The dataset is moved into the report, which owns it from here.
    Report.addDataset(std::move(data));
}

QString FilterText(dataset::ClientDataSet &FilterRows, const TCodingList &Accounts)
{
    QStringList parts;
    for (FilterRows.First(); !FilterRows.Eof(); FilterRows.Next()) {
        const QString field = FilterRows.FieldByName(QStringLiteral("FieldName")).AsString();
        QString text = FilterRows.FieldByName(QStringLiteral("Value")).AsString().trimmed();
        // A blank value is skipped, so only the bounds actually given appear in the text.
        if (text.isEmpty())
            continue;
        if (field.compare(u"FromDate", Qt::CaseInsensitive) == 0 ||
            field.compare(u"ToDate", Qt::CaseInsensitive) == 0) {
            // Dates arrive as numbers; a value that parses as a double is shown as Jalali text,
            // and anything else is shown as it came.
            bool ok = false;
            const double day = text.toDouble(&ok);
            if (ok)
                text = DateTimeToJalaliText(day, true);
        } else if (field.compare(u"AccountNo", Qt::CaseInsensitive) == 0) {
            // Every code whose number equals the value appends its title, so duplicate numbers
            // append each title in turn.
            for (const TCodingItem &code : Accounts)
                if (code.Num == text)
                    text += QStringLiteral(" - ") + code.Title;
        }
        // Example: a Caption of Account and the value 1101 titled Cash give "Account: 1101 -
        // Cash".
        parts << FilterRows.FieldByName(QStringLiteral("Caption")).AsString() + QStringLiteral(": ") + text;
    }
    // The parts are joined by four spaces so the whole filter stays on one line.
    return parts.isEmpty() ? QStringLiteral("همه اسناد، بدون محدودیت") : parts.join(QStringLiteral("    "));
}

} // namespace harkel::balance
