/*
 * Builds an in-memory report of large signed 64-bit figures, one row each, with a numeric cell and
 * a text cell side by side, and lists what the prepared pages show. The constructor pairs
 * amounts() and written() by index into the Figures dataset, so the two lists must keep the same
 * length. shown() reads the prepared pages, so it has something to list only after the report has
 * been prepared.
 */
#include "FigureReport.h"

#include "report/PreparedReport.h"

namespace harkel::test {

const QList<qint64> &FigureReport::amounts()
{
    // This function-local static is built once on first call. The lowest value is written as
    // -9223372036854775807 - 1 because 9223372036854775808 does not fit a long long literal.
    static const QList<qint64> values = {
        1844674407370954,   -1844674407370954,     11990383647911199,          -99999999999999999,
        922337203685477580, 9223372036854775807LL, -9223372036854775807LL - 1, 1500,
    };
    return values;
}

const QStringList &FigureReport::written()
{
    static const QStringList texts = {
        QStringLiteral("1,844,676,657,370,954"),       QStringLiteral("-11,990,383,647,911,199"),
        QStringLiteral("9,223,372,036,854,775,807"),   QStringLiteral("-9,223,372,036,854,775,808"),
        QStringLiteral("123,456,789,012,345,678,901"), QStringLiteral("-12,345,678,901,234,567,890,123"),
        QStringLiteral("9,999,999,999,999,999"),       QStringLiteral("7"),
    };
    return texts;
}

FigureReport::FigureReport() : report(std::make_unique<Report>())
{
    auto data = std::make_unique<MemoryDataset>(QStringLiteral("Figures"),
                                                QStringList{QStringLiteral("Amount"), QStringLiteral("Written")});
    // The loop runs over amounts() and indexes written() with the same i, so written() needs at
    // least as many entries.
    for (qsizetype i = 0; i < amounts().size(); ++i)
        data->appendRow({QVariant(amounts().at(i)), written().at(i)});
    report->addDataset(std::move(data));
    report->reportName = QStringLiteral("Figures");
    ReportPage &page = report->addPage(QStringLiteral("Page1"));
    Band &rows = page.addBand(BandType::MasterData, QStringLiteral("Rows"), kCellHeight);
    rows.dataset = QStringLiteral("Figures");
    // Every cell shares the row band and the fixed cell size, and the object is returned so
    // callers can add their own settings.
    const auto cell = [&](const QString &name, double x, const QString &text) {
        TextObject *t = rows.add<TextObject>(name, QRectF(x, 0, kCellWidth, kCellHeight));
        t->text = text;
        t->fontSize = 9;
        t->bold = true;
        t->alignment = Qt::AlignLeft | Qt::AlignVCenter;
        t->frameSides = FrameAll;
        return t;
    };
    TextObject *amount = cell(QStringLiteral("Amount"), 0, QStringLiteral("[<Figures.\"Amount\">]"));
    amount->format = DisplayFormat::Numeric;
    amount->formatMask = QStringLiteral("#,##0");
    // The text cell sits at x 40, which leaves 13 mm clear of the 27-wide amount cell.
    cell(QStringLiteral("Written"), 40, QStringLiteral("[<Figures.\"Written\">]"))->shrinkToFit = true;
}

QList<FigureReport::Shown> FigureReport::shown() const
{
    QList<Shown> out;
    const PreparedReport &prepared = report->prepared();
    for (const PreparedPage &page : prepared.pages)
        for (const PreparedItem &item : page.items)
            if (item.kind == ObjectKind::Text && !item.text.isEmpty())
                out.append({item.text, item.rect, item.name == u"Amount"});
    return out;
}

} // namespace harkel::test
