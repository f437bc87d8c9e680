/*
 * Lays a report's bands out onto the pages of a PreparedReport. run takes each visible report page
 * through runPage, which sorts the page's bands by type, pairs group headers with footers,
 * compiles every text and group condition (registering aggregate calls as it goes) and precomputes
 * header and title aggregates in lookAhead. It then prints the titles, the master records with
 * their groups and details, and the summaries. printBand is where each band is measured, its
 * events run, page breaks decided and items placed, while newPage and endPage add page headers,
 * repeated group headers and footers. The vertical position m_y, the page-freshness flags, line
 * counters and aggregate totals are shared across these steps, and a cancel surfaces as Terminated
 * so that run returns false.
 */
#include "report/BandEngine.h"

#include "report/PreparedReport.h"
#include "report/Report.h"
#include "report/ReportError.h"
#include "report/TextLayout.h"

#include <QCalendar>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace harkel {

namespace {

// Puts a comma before each group of three digits counted from the right: for "1234567" the commas
// go before indexes 1 and 4, giving "1,234,567". It expects bare digits, so callers pass only the
// whole part of a magnitude.
QString groupDigits(const QString &digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

// What a number's mask asks for: "#,##0.00" (decimals after the point,
// grouping with a comma) or "%.2f", "%2.2n" (n groups thousands).
struct NumberMask {
    int decimals = 0;
    bool grouping = false;
};

// A mask starting with % is read printf-style: the digits right after the point give the decimals
// and a final n turns on grouping, so "%2.2n" is two decimals grouped and "%.2f" two ungrouped.
// Any other mask counts the 0 and # after its point and groups when it holds a comma anywhere, so
// "#,##0.00" is two decimals grouped. Decimals are held to 0..12.
NumberMask readMask(const QString &mask)
{
    int decimals = 0;
    bool grouping = false;
    if (mask.startsWith(u'%')) {
        const qsizetype dot = mask.indexOf(u'.');
        if (dot >= 0) {
            qsizetype end = dot + 1;
            while (end < mask.size() && mask[end].isDigit())
                ++end;
            decimals = mask.mid(dot + 1, end - dot - 1).toInt();
        }
        grouping = mask.endsWith(u'n');
    } else {
        const qsizetype dot = mask.indexOf(u'.');
        if (dot >= 0)
            decimals =
                int(std::count_if(mask.begin() + dot + 1, mask.end(), [](QChar c) { return c == u'0' || c == u'#'; }));
        grouping = mask.contains(u',');
    }
    return {qBound(0, decimals, 12), grouping};
}

// The digits of a magnitude with its decimals, grouped as the mask asks.
QString maskedDigits(const QString &text, const NumberMask &shape)
{
    if (!shape.grouping)
        return text;
    // Only the whole part is grouped: "1234.50" becomes "1,234.50".
    const qsizetype dot = text.indexOf(u'.');
    return groupDigits(dot >= 0 ? text.left(dot) : text) + (dot >= 0 ? text.mid(dot) : QString());
}

// A number by a mask.
QString formatNumber(double number, const QString &mask)
{
    const NumberMask shape = readMask(mask);
    const QString text = maskedDigits(QString::number(std::fabs(number), 'f', shape.decimals), shape);
    // The minus is added only if a nonzero digit survives rounding, so -0.004 with two decimals
    // shows 0.00, not -0.00.
    const bool negative = number < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative ? u'-' + text : text;
}

// An exact quotient by a mask, its last decimal rounded from the exact
// value rather than from a double's.
QString formatQuotient(const ExactQuotient &quotient, const QString &mask)
{
    const NumberMask shape = readMask(mask);
    const QString text = maskedDigits(quotient.magnitudeText(shape.decimals), shape);
    // The sign comes from the dividend and, as with doubles, is dropped when the rounded text is
    // all zeros.
    const bool negative = quotient.dividend < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative ? u'-' + text : text;
}

// A whole number by a mask, every digit as it is (a double would round
// those past 2^53).
QString formatInteger(qint64 number, const QString &mask)
{
    const NumberMask shape = readMask(mask);
    // Negating in unsigned arithmetic keeps the most negative qint64 exact: its magnitude
    // 9223372036854775808 fits in quint64, where -number would overflow.
    const quint64 magnitude = number < 0 ? quint64(0) - quint64(number) : quint64(number);
    QString text = QString::number(magnitude);
    // The decimals are always zeros: 1234567 with "#,##0.00" gives "1,234,567.00".
    if (shape.decimals > 0)
        text += u'.' + QString(shape.decimals, u'0');
    text = maskedDigits(text, shape);
    return number < 0 ? u'-' + text : text;
}

// A date by a mask of QDate::toString; a mask beginning with "jalali:" uses
// the Jalali calendar (default "yyyy/MM/dd").
QString formatDate(const QVariant &value, const QString &mask)
{
    QDate date;
    double number = 0;
    // A date-time shows as its local date. A number is a day count from 1899-12-30 with its
    // fraction dropped by floor, so 2.5 is 1900-01-01 and -0.5 is 1899-12-29. Any other value
    // shows as its plain text, unformatted.
    if (value.typeId() == QMetaType::QDateTime)
        date = value.toDateTime().toLocalTime().date();
    else if (value.typeId() == QMetaType::QDate)
        date = value.toDate();
    else if (ReportNumber(value, number))
        date = QDate(1899, 12, 30).addDays(qint64(std::floor(number)));
    else
        return value.toString();
    if (!date.isValid())
        return {};
    QString format = mask;
    // The format is whatever follows the first colon. Without the colon check, mid(0) would take
    // the whole mask as the format, so "jalali" with no colon, or nothing after it, falls back to
    // yyyy/MM/dd. The C locale makes the result independent of the user's locale.
    if (mask.startsWith(QLatin1String("jalali"), Qt::CaseInsensitive)) {
        format = mask.mid(mask.indexOf(u':') + 1);
        if (!mask.contains(u':') || format.isEmpty())
            format = QStringLiteral("yyyy/MM/dd");
        return QLocale::c().toString(date, format, QCalendar(QCalendar::System::Jalali));
    }
    return date.toString(format.isEmpty() ? QStringLiteral("yyyy/MM/dd") : format);
}

// The value of an expression as the object shows it.
QString formatValue(const TextObject &object, const QVariant &value, const QString &expression)
{
    // The order matters: an exact quotient under a Numeric mask keeps its exact rounding, and a
    // Text quotient whose text() gives nothing throws. Only after that are integers tried before
    // doubles, so large whole numbers keep every digit.
    const std::optional<ExactQuotient> quotient = QuotientValue(value);
    if (quotient && object.format == DisplayFormat::Numeric)
        return formatQuotient(*quotient, object.formatMask);
    // Bare, a quotient whose whole part takes all the digits that a
    // fraction shows would show as a rounded whole number.
    if (quotient && object.format == DisplayFormat::Text && !quotient->text())
        throw ReportError(NotExactExpression(expression));
    switch (object.format) {
    case DisplayFormat::Numeric: {
        qint64 integer = 0;
        if (ExactInteger(value, integer))
            return formatInteger(integer, object.formatMask);
        double number = 0;
        if (ReportNumber(value, number))
            return formatNumber(number, object.formatMask);
        break;
    }
    case DisplayFormat::Date:
        if (value.isValid() && !value.isNull())
            return formatDate(value, object.formatMask);
        break;
    case DisplayFormat::Text:
        break;
    }
    // Every Text value, a Numeric value that is no number and a null Date value all fall through
    // to the plain script text.
    return ScriptValueToText(value);
}

// Copies the geometry shared by all objects, then the fields of whichever of the three kinds the
// object is; other kinds keep PreparedItem's defaults. Text and the image index are filled in
// later by printBand.
PreparedItem toItem(const ReportObject &object)
{
    PreparedItem item;
    item.kind = object.kind();
    item.rect = object.geometry;
    item.name = object.name;
    item.hint = object.hint;
    if (auto *text = dynamic_cast<const TextObject *>(&object)) {
        item.fontFamily = text->fontFamily;
        item.fontSize = text->fontSize;
        item.bold = text->bold;
        item.italic = text->italic;
        item.underline = text->underline;
        item.color = text->color;
        item.alignment = int(text->alignment);
        item.rightToLeft = text->rightToLeft;
        item.wordWrap = text->wordWrap;
        // A figure is never broken or cut.
        item.shrinkToFit = text->shrinkToFit || text->format == DisplayFormat::Numeric;
        item.frameSides = text->frameSides;
        item.frameWidth = text->frameWidth;
        item.frameColor = text->frameColor;
        item.fill = text->fill;
    } else if (auto *line = dynamic_cast<const LineObject *>(&object)) {
        item.color = line->color;
        item.lineWidth = line->width;
    } else if (auto *picture = dynamic_cast<const PictureObject *>(&object)) {
        item.keepAspect = picture->keepAspect;
    }
    return item;
}

} // namespace

// Keeps references only, so the report, the script engine and the output must outlive the engine.
BandEngine::BandEngine(Report &report, ScriptEngine &engine, PreparedReport &output)
    : m_report(report), m_engine(engine), m_output(output)
{
}

bool BandEngine::run(int knownTotalPages)
{
    // TotalPages answers with this value throughout the run; every visible page appends to the
    // same output.
    m_totalPages = knownTotalPages;
    try {
        for (ReportPage &page : m_report.pages)
            if (page.visible)
                runPage(page);
    } catch (const Terminated &) {
        return false;
    } catch (const ReportError &) {
        if (m_report.terminated())
            return false; // the script was interrupted by the cancel
        throw;
    }
    return true;
}

void BandEngine::runPage(ReportPage &page)
{
    // The per-page band lists are reset, but the segment cache and the registered aggregates
    // persist, so each text object is compiled, and its aggregates registered, once for the
    // engine's life.
    m_page = &page;
    m_pageHeaders.clear();
    m_pageFooters.clear();
    m_titles.clear();
    m_summaries.clear();
    m_details.clear();
    m_detailLines.clear();
    m_groups.clear();
    m_master = nullptr;
    std::vector<Band *> headers, footers;
    for (Band &band : page.bands) {
        switch (band.type) {
        case BandType::PageHeader:
            m_pageHeaders.push_back(&band);
            break;
        case BandType::PageFooter:
            m_pageFooters.push_back(&band);
            break;
        case BandType::ReportTitle:
            m_titles.push_back(&band);
            break;
        case BandType::ReportSummary:
            m_summaries.push_back(&band);
            break;
        case BandType::DetailData:
            m_details.push_back(&band);
            break;
        case BandType::GroupHeader:
            headers.push_back(&band);
            break;
        case BandType::GroupFooter:
            footers.push_back(&band);
            break;
        case BandType::MasterData:
            // Only the first master band of a page drives the records; later ones are not printed.
            if (!m_master)
                m_master = &band;
            break;
        }
    }
    auto byTop = [](const Band *a, const Band *b) { return a->top < b->top; };
    std::stable_sort(headers.begin(), headers.end(), byTop);
    std::stable_sort(footers.begin(), footers.end(), byTop);
    // The footer nearest the data closes the innermost group.
    for (size_t i = 0; i < headers.size(); ++i) {
        Group group;
        group.header = headers[i];
        const size_t fromInside = headers.size() - 1 - i;
        if (fromInside < footers.size())
            group.footer = footers[fromInside];
        m_groups.push_back(group);
    }
    // Compiling comes first because it registers the aggregates that lookAhead looks for, and a
    // bad expression or group condition fails before anything is printed.
    compileAll(page);
    lookAhead();
    // The report title reads the master's first record, whether or not the
    // look-ahead walked the records, not where an earlier walk left them.
    if (m_master)
        if (ReportDataset *data = masterDataset(*m_master))
            data->first();

    // The first page carries the report titles; with no master band, only titles, summaries and
    // page bands print.
    newPage(true);
    if (m_master)
        runData(*m_master);
    for (Band *band : m_summaries)
        printBand(*band);
    endPage();
}

void BandEngine::compileAll(ReportPage &page)
{
    for (Band &band : page.bands) {
        m_compilingBand = &band;
        for (const auto &object : band.objects)
            if (auto *text = dynamic_cast<const TextObject *>(object.get()))
                segments(*text);
        if (band.type == BandType::GroupHeader && !band.condition.trimmed().isEmpty())
            m_engine.compile(band.condition);
    }
    m_compilingBand = nullptr;
}

// Called for each aggregate call met while a band's texts compile; the id returned is its index
// into m_aggregates.
int BandEngine::registerAggregate(const QString &function, const QStringList &args)
{
    Aggregate aggregate;
    aggregate.function = function;
    aggregate.argument = args.value(0);
    aggregate.dataBand = m_master;
    // Aggregates in a group header or the report title print before their records, so lookAhead's
    // pass fills them. accumulate skips them while printing and skips the others during the
    // look-ahead.
    aggregate.lookAhead = m_compilingBand && (m_compilingBand->type == BandType::GroupHeader ||
                                              m_compilingBand->type == BandType::ReportTitle);
    QString expression = args.value(0);
    auto findDataBand = [&](const QString &name) -> const Band * {
        for (const Band &band : m_page->bands)
            if (band.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                return &band;
        return nullptr;
    };
    // A second argument names the band to total over, matched without case against any band of the
    // page. COUNT with a single argument that names a band counts that band's records with no
    // expression. Otherwise the band is the page's master.
    if (args.size() >= 2) {
        aggregate.dataBand = findDataBand(args[1]);
        if (!aggregate.dataBand)
            throw ReportError(QStringLiteral("باند «%1» در تابع %2 پیدا نشد.").arg(args[1], function));
    } else if (function == QLatin1String("COUNT") && args.size() == 1 && findDataBand(args[0])) {
        aggregate.dataBand = findDataBand(args[0]);
        expression.clear();
    }
    // Only COUNT may have no expression; it then counts every record of its band.
    if (!expression.trimmed().isEmpty())
        aggregate.expression = m_engine.compile(expression);
    else if (function != QLatin1String("COUNT"))
        throw ReportError(QStringLiteral("تابع %1 بدون عبارت است.").arg(function));
    const int id = int(m_aggregates.size());
    m_aggregates.push_back(aggregate);
    // Listed by data band for accumulate and by owner band for resets and the look-ahead; the
    // owner is null when no band is being compiled.
    m_aggregatesByData[aggregate.dataBand].push_back(id);
    m_aggregatesByOwner[m_compilingBand].push_back(id);
    return id;
}

const std::vector<BandEngine::Segment> &BandEngine::segments(const TextObject &object)
{
    // Segments are cached by object pointer, so expand reuses the list compiled by compileAll.
    if (auto it = m_segments.constFind(&object); it != m_segments.constEnd())
        return *it;
    std::vector<Segment> result;
    const QString &text = object.text;
    QString literal;
    const AggregateRegistrar registrar = [this](const QString &f, const QStringList &a) {
        return registerAggregate(f, a);
    };
    // The compiler's scope is the compiling band's address as text, and empty when no band is
    // being compiled.
    const QString scope = m_compilingBand ? QString::number(quintptr(m_compilingBand)) : QString();
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'[') {
            literal += text[i++];
            continue;
        }
        // Find the closing bracket, skipping nested brackets and quoted texts.
        int depth = 0;
        // "Total: [SUM([Amount])] rials" gives the literal "Total: ", the expression
        // SUM([Amount]), whose inner brackets stay because depth returns to 0 only at the outer
        // close, and the literal " rials".
        qsizetype j = i;
        for (; j < text.size(); ++j) {
            const QChar c = text[j];
            if (c == u'\'' || (c == u'"' && depth > 0)) {
                const qsizetype close = text.indexOf(c, j + 1);
                if (close < 0)
                    break;
                j = close;
            } else if (c == u'[') {
                ++depth;
            } else if (c == u']' && --depth == 0) {
                break;
            }
        }
        // Running off the end means the opening bracket never closed.
        if (j >= text.size()) {
            throw ReportError(QStringLiteral("در متن «%1» براکت بسته نشده است.").arg(object.name));
        }
        if (!literal.isEmpty())
            result.push_back({literal, nullptr, {}});
        literal.clear();
        const QString expression = text.mid(i + 1, j - i - 1);
        try {
            result.push_back({{}, m_engine.compile(expression, registrar, scope), expression});
        } catch (const ReportError &e) {
            throw ReportError(QStringLiteral("%1 (شیء «%2»)").arg(e.message(), object.name), e.line());
        }
        i = j + 1;
    }
    if (!literal.isEmpty())
        result.push_back({literal, nullptr, {}});
    return *m_segments.insert(&object, std::move(result));
}

QString BandEngine::expand(const TextObject &object)
{
    QString out;
    for (const Segment &segment : segments(object)) {
        if (!segment.expression) {
            out += segment.literal;
            continue;
        }
        try {
            // Each expression is evaluated for the current record and formatted by the object's
            // display format; segment.written is the source text named in a NotExactExpression
            // error.
            out += formatValue(object, m_engine.evaluate(segment.expression), segment.written);
        } catch (const ReportError &e) {
            // After a cancel, an evaluation error comes from the interrupted script, so it becomes
            // Terminated and run returns false instead of reporting it.
            if (m_report.terminated())
                throw Terminated{};
            throw ReportError(QStringLiteral("%1 (شیء «%2»)").arg(e.message(), object.name), e.line());
        }
    }
    return out;
}

ReportDataset *BandEngine::masterDataset(const Band &master) const
{
    // A master with no dataset prints once as a single record; a dataset name the report does not
    // have is an error.
    if (master.dataset.isEmpty())
        return nullptr;
    ReportDataset *data = m_report.dataset(master.dataset);
    if (!data)
        throw ReportError(QStringLiteral("مجموعه داده «%1» باند «%2» پیدا نشد.").arg(master.dataset, master.name));
    return data;
}

// The condition value of every group for the current record.
QStringList BandEngine::groupValues()
{
    QStringList values;
    for (const Group &group : m_groups) {
        const QString &condition = group.header->condition;
        // An empty condition gives a null text that never changes, so that group opens once and
        // closes at the end. The condition is compiled again for every record.
        values << (condition.trimmed().isEmpty() ? QString()
                                                 : ScriptValueToText(m_engine.evaluate(m_engine.compile(condition))));
    }
    return values;
}

namespace {
// The outermost group whose value changes between two records; the group
// count when none does.
size_t changedLevel(const QStringList &previous, const QStringList &values)
{
    // Group 0 is the outermost: previous {A, x} and values {A, y} give 1, so only the inner group
    // closes and reopens, while a change in an outer group closes every group inside it.
    for (qsizetype i = 0; i < values.size(); ++i)
        if (previous.value(i) != values[i])
            return size_t(i);
    return size_t(values.size());
}
} // namespace

// Group headers and the report title print before the records that their
// aggregates sum. When they have aggregates, one pass over the master's
// records (and the detail rows that would print) computes them first: the
// title's for the whole report, each header's for every one of its groups in
// order. The master dataset is back on its first record afterwards.
void BandEngine::lookAhead()
{
    bool any = false;
    for (const Band *title : m_titles)
        any = any || m_aggregatesByOwner.contains(title);
    for (Group &group : m_groups) {
        group.totals.clear();
        group.nextTotals = 0;
        any = any || m_aggregatesByOwner.contains(group.header);
    }
    // The pass is skipped unless a title or a group header owns an aggregate, or when the page has
    // no master.
    if (!any || !m_master)
        return;
    // Title totals cover the whole report, so they reset once here; a header's totals reset each
    // time its group opens.
    for (const Band *title : m_titles)
        resetAggregatesOf(title);
    ReportDataset *data = masterDataset(*m_master);
    // With no dataset, the master counts as one record, just as runData prints it once.
    if (!data) {
        accumulate(*m_master, true);
        return;
    }
    // Detail rows are skipped under a collapsed group, as when printing.
    const bool rowsHidden = std::any_of(m_groups.begin(), m_groups.end(),
                                        [](const Group &g) { return g.header->drillDown && !g.header->expanded; });
    QStringList current;
    bool anyOpen = false;
    for (data->first(); !data->eof(); data->next()) {
        if (m_report.terminated())
            throw Terminated{};
        const QStringList values = groupValues();
        // The first record opens every group (level 0). Before a change resets the changed groups'
        // aggregates, their totals so far are stored, one snapshot per occurrence of each group.
        const size_t level = anyOpen ? changedLevel(current, values) : 0;
        if (level < m_groups.size()) {
            if (anyOpen)
                storeGroupTotals(level, current);
            for (size_t i = level; i < m_groups.size(); ++i)
                resetAggregatesOf(m_groups[i].header);
            anyOpen = true;
        }
        current = values;
        // Detail rows are accumulated before the master record, the same order runData uses.
        if (!rowsHidden) {
            for (Band *detail : m_details) {
                ReportDataset *rows = m_report.dataset(detail->dataset);
                if (!rows) {
                    accumulate(*detail, true);
                    continue;
                }
                for (rows->first(); !rows->eof(); rows->next())
                    accumulate(*detail, true);
            }
        }
        accumulate(*m_master, true);
    }
    // The end of the records closes every group and stores its last totals.
    if (anyOpen)
        storeGroupTotals(0, current);
    data->first();
}

void BandEngine::storeGroupTotals(size_t from, const QStringList &values)
{
    for (size_t i = from; i < m_groups.size(); ++i) {
        Group &group = m_groups[i];
        GroupTotals stored;
        // The stored value is the group's condition text, so showGroupTotals can check it against
        // the group it opens.
        stored.value = values.value(int(i));
        for (int id : m_aggregatesByOwner.value(group.header))
            stored.totals.push_back(m_aggregates[size_t(id)].totals);
        group.totals.push_back(std::move(stored));
    }
}

// Gives a header that opens its group's totals from the look-ahead pass.
void BandEngine::showGroupTotals(Group &group)
{
    // A header without aggregates returns without consuming a snapshot; each group's snapshots are
    // used in order through nextTotals.
    const auto ids = m_aggregatesByOwner.constFind(group.header);
    if (ids == m_aggregatesByOwner.constEnd())
        return;
    const GroupTotals *stored = nullptr;
    if (group.nextTotals < group.totals.size())
        stored = &group.totals[group.nextTotals++];
    for (size_t k = 0; k < ids->size(); ++k) {
        Totals &totals = m_aggregates[size_t((*ids)[k])].totals;
        // Records that differ from the look-ahead's (a dataset that does not
        // rewind) show no total rather than another group's.
        totals = stored && stored->value == group.value && k < stored->totals.size() ? stored->totals[k] : Totals{};
    }
}

void BandEngine::runData(Band &master)
{
    m_masterData = masterDataset(master);
    m_line = m_lineAll = 0;
    if (!m_masterData) {
        // With no dataset, the master prints once with Line and Line# at 1, and its aggregates
        // count it once.
        m_line = m_lineAll = 1;
        printBand(master);
        accumulate(master);
        return;
    }
    ReportDataset &data = *m_masterData;
    bool anyOpen = false;
    QStringList current;
    for (data.first(); !data.eof(); data.next()) {
        const QStringList values = groupValues();
        const size_t level = anyOpen ? changedLevel(current, values) : 0;
        current = values;
        // Footers print with m_useLastRow set because the dataset has already moved to the record
        // that opens the new group; fieldValue then reads the saved previous row, so a footer
        // shows the closing group's last record.
        if (level < m_groups.size()) {
            if (anyOpen) {
                m_useLastRow = true;
                closeGroups(level);
                m_useLastRow = false;
            }
            openGroups(level, values);
            anyOpen = true;
        }
        // Records under a hidden or collapsed innermost group are not printed, yet they still
        // count in Line# and in every aggregate.
        const bool hidden = !m_groups.empty() && (m_groups.back().hidden || m_groups.back().collapsed);
        ++m_lineAll;
        if (!hidden) {
            ++m_line;
            printBand(master);
            for (Band *detail : m_details)
                printDetail(*detail);
        }
        accumulate(master);
        if (!m_groups.empty())
            m_lastRow = data.currentValues();
    }
    if (anyOpen) {
        m_useLastRow = true;
        closeGroups(0);
        m_useLastRow = false;
        for (Group &group : m_groups)
            group.value = QString(); // nothing to reprint on later pages
    }
}

void BandEngine::printDetail(Band &detail)
{
    // Line restarts for each master record while Line# runs on across all of them. The guard
    // clears m_activeDetail on any exit, exceptions included, so Line and Line# go back to the
    // master's counters.
    LineCounters &counters = m_detailLines[&detail];
    counters.line = 0;
    struct Active {
        const LineCounters *&active;
        ~Active() { active = nullptr; }
    } restore{m_activeDetail};
    m_activeDetail = &counters;
    ReportDataset *rows = m_report.dataset(detail.dataset);
    // A detail band with no dataset prints once per master record.
    if (!rows) {
        ++counters.line;
        ++counters.lineAll;
        printBand(detail);
        accumulate(detail);
        return;
    }
    for (rows->first(); !rows->eof(); rows->next()) {
        ++counters.line;
        ++counters.lineAll;
        printBand(detail);
        accumulate(detail);
    }
}

void BandEngine::openGroups(size_t from, const QStringList &values)
{
    for (size_t i = from; i < m_groups.size(); ++i) {
        Group &group = m_groups[i];
        group.value = values[int(i)];
        // A group is hidden when its parent is hidden or collapsed. A collapsed group still prints
        // its own header but hides everything inside it.
        group.hidden = i > 0 && (m_groups[i - 1].hidden || m_groups[i - 1].collapsed);
        group.collapsed = group.header->drillDown && !group.header->expanded;
        // Footer aggregates restart with each occurrence of the group, and the header gets its
        // precomputed totals; Line restarts at every group opened.
        if (group.footer)
            resetAggregatesOf(group.footer);
        showGroupTotals(group);
        m_line = 0;
        if (!group.hidden)
            printBand(*group.header);
    }
}

void BandEngine::closeGroups(size_t from)
{
    // Footers close from the innermost group outward, and a hidden or collapsed group prints none.
    for (size_t i = m_groups.size(); i-- > from;) {
        const Group &group = m_groups[i];
        if (group.footer && !group.hidden && !group.collapsed)
            printBand(*group.footer);
    }
}

void BandEngine::accumulate(const Band &dataBand, bool lookAhead)
{
    const auto it = m_aggregatesByData.constFind(&dataBand);
    if (it == m_aggregatesByData.constEnd())
        return;
    for (int id : *it) {
        Aggregate &aggregate = m_aggregates[size_t(id)];
        // Look-ahead aggregates are filled only in the look-ahead pass, and the others only while
        // printing.
        if (aggregate.lookAhead != lookAhead)
            continue;
        Totals &a = aggregate.totals;
        if (!aggregate.expression) {
            ++a.count;
            continue;
        }
        const QVariant value = m_engine.evaluate(aggregate.expression);
        // Invalid and null values are neither counted nor compared, so COUNT with an expression
        // counts only non-null values.
        if (!value.isValid() || value.isNull())
            continue;
        // Whole numbers stay integers, and figures a double would round
        // exact quotients, so that a sum, a least and a greatest keep every
        // digit.
        qint64 integer = 0;
        double number = 0;
        const bool exact = ExactInteger(value, integer);
        const bool quotient = !exact && QuotientValue(value);
        const bool numeric = exact || ReportNumber(value, number);
        ++a.count;
        if (exact)
            a.sum.add(integer);
        else if (quotient)
            a.sum.add(value);
        else if (numeric)
            a.sum.add(number);
        const QVariant key = exact      ? QVariant(integer)
                             : quotient ? value
                             : numeric  ? QVariant(number)
                                        : QVariant(ScriptValueToText(value));
        // ExactlyLess decides when it can. Otherwise numbers compare by approximate value and
        // anything else by QString order, chosen by whether this record's value is numeric.
        auto less = [&](const QVariant &x, const QVariant &y) {
            if (const std::optional<bool> known = ExactlyLess(x, y))
                return *known;
            const auto approximate = [](const QVariant &v) {
                const std::optional<ExactQuotient> q = QuotientValue(v);
                return q ? q->approximate() : v.toDouble();
            };
            return numeric ? approximate(x) < approximate(y) : x.toString() < y.toString();
        };
        // The first counted value sets both min and max, which start invalid.
        if (!a.min.isValid() || less(key, a.min))
            a.min = key;
        if (!a.max.isValid() || less(a.max, key))
            a.max = key;
    }
}

void BandEngine::resetAggregatesOf(const Band *owner)
{
    const auto it = m_aggregatesByOwner.constFind(owner);
    if (it == m_aggregatesByOwner.constEnd())
        return;
    for (int id : *it)
        m_aggregates[size_t(id)].totals = Totals{};
}

QVariant BandEngine::aggregateValue(int id)
{
    // An id out of range gives an invalid value. COUNT comes back as a double, AVG over no values
    // is 0.0, and any function other than SUM, COUNT, AVG and MIN gives the greatest value.
    if (id < 0 || size_t(id) >= m_aggregates.size())
        return {};
    const Aggregate &aggregate = m_aggregates[size_t(id)];
    const Totals &a = aggregate.totals;
    const QString what = QStringLiteral("«%1»").arg(aggregate.argument);
    if (aggregate.function == QLatin1String("SUM"))
        return a.sum.value(what);
    if (aggregate.function == QLatin1String("COUNT"))
        return double(a.count);
    if (aggregate.function == QLatin1String("AVG"))
        return a.count ? a.sum.average(a.count, what) : QVariant(0.0);
    if (aggregate.function == QLatin1String("MIN"))
        return a.min;
    return a.max;
}

double BandEngine::pageBottom() const
{
    double footers = 0;
    for (const Band *band : m_pageFooters)
        if (band->visible)
            footers += band->height;
    // Body bands must end above the visible page footers, which endPage stacks up from the same
    // line.
    return m_page->pageSize().height() - m_page->marginBottom - footers;
}

void BandEngine::newPage(bool withTitles)
{
    PreparedPage page;
    page.size = m_page->pageSize();
    page.margins = QMarginsF(m_page->marginLeft, m_page->marginTop, m_page->marginRight, m_page->marginBottom);
    m_output.pages.append(page);
    // Page numbers run on across all the report's pages, since m_pageNo is not reset per report
    // page.
    ++m_pageNo;
    m_y = m_page->marginTop;
    // The report title goes above the first page header.
    m_pageFresh = true;
    if (withTitles)
        for (Band *band : m_titles)
            printBand(*band);
    // This tells whether a title actually printed, because printBand clears m_pageFresh for every
    // body band it places.
    const bool titled = !m_pageFresh;
    // Page headers print with m_inPageBand set, so they never break the page or mark it as holding
    // content.
    m_inPageBand = true;
    for (Band *band : m_pageHeaders)
        printBand(*band);
    m_inPageBand = false;
    // Repeated group headers cannot break the page either. They print only for groups with a
    // current value, so not before the first record or after runData has ended.
    m_pageFresh = true;
    for (const Group &group : m_groups)
        if (group.header->reprintOnNewPage && !group.hidden && !group.value.isNull())
            printBand(*group.header);
    // A page without titles stays fresh, so its first body band prints here even when taller than
    // the free space instead of breaking onto page after page.
    m_pageFresh = !titled;
}

void BandEngine::endPage()
{
    m_inPageBand = true;
    double footers = 0;
    for (const Band *band : m_pageFooters)
        if (band->visible)
            footers += band->height;
    // Footers sit at the bottom whatever the current y, stacked by their total height on the same
    // line pageBottom gives.
    m_y = m_page->pageSize().height() - m_page->marginBottom - footers;
    for (Band *band : m_pageFooters) {
        printBand(*band);
        // Page-footer aggregates reset after printing, so each totals one page.
        resetAggregatesOf(band);
    }
    m_inPageBand = false;
    ++m_pagesBuilt;
    // Progress reports the page just finished, and a cancel is checked once per page.
    emit m_report.progress(m_reportsProgress ? ProgressKind::Running : ProgressKind::Counting, m_pageNo);
    if (m_report.terminated())
        throw Terminated{};
}

bool BandEngine::printBand(Band &band)
{
    if (!band.visible)
        return false;

    std::vector<std::pair<PreparedItem, const ReportObject *>> items;
    double height = band.height;
    // build expands item texts for the current values, grows stretching texts to their laid-out
    // height and a stretching band to its lowest item. It may run up to three times, since values
    // such as the page number can change between runs.
    auto build = [&] {
        items.clear();
        height = band.height;
        for (const auto &object : band.objects) {
            if (!object->visible)
                continue;
            PreparedItem item = toItem(*object);
            if (auto *text = dynamic_cast<const TextObject *>(object.get())) {
                item.text = expand(*text);
                if (band.stretch && text->stretch) {
                    const double needed = reporttext::textHeightMm(item);
                    if (needed > item.rect.height())
                        item.rect.setHeight(needed);
                }
            } else if (auto *picture = dynamic_cast<const PictureObject *>(object.get())) {
                item.imageIndex = picture->image.isNull() ? -1 : m_output.addImage(picture->image);
            }
            if (band.stretch)
                height = qMax(height, item.rect.bottom());
            items.emplace_back(std::move(item), object.get());
        }
    };

    // Whether the band goes to a new page is known before its event runs,
    // so that the event reads the page the band prints on; a stretching
    // band is measured for it. The break itself waits until the event has
    // run: a band that its event hides takes no page break with it.
    bool breakFirst = false;
    // No break is considered for page headers and footers, or for the first band on a fresh page.
    if (!m_inPageBand && !m_pageFresh) {
        if (band.startNewPage) {
            breakFirst = true;
        } else {
            if (band.stretch)
                build();
            breakFirst = m_y + height > pageBottom() + 1e-6;
        }
    }
    if (!band.onBeforePrint.isEmpty()) {
        // While the event runs, Page reads one more when the band is going to a new page.
        m_breakPending = breakFirst;
        try {
            m_engine.callFunction(band.onBeforePrint, band.name);
        } catch (...) {
            m_breakPending = false;
            throw;
        }
        m_breakPending = false;
    }
    if (!band.visible)
        return false;
    // Rebuilt because the event may have changed the values the items show.
    build();
    if (!m_inPageBand) {
        bool broke = false;
        // The band can still overflow once its event has changed its contents; the 1e-6 lets a
        // band ending exactly on the bottom line stay. With y 270, height 20 and bottom 280, 290 >
        // 280 breaks.
        if (breakFirst || (m_y + height > pageBottom() + 1e-6 && !m_pageFresh)) {
            endPage();
            newPage();
            broke = true;
        }
        if (broke)
            build(); // the page number and other page values changed
    }
    PreparedPage &page = m_output.pages.last();
    for (auto &[item, object] : items) {
        // Item rectangles are band-relative; they move to the left margin and the current y.
        item.rect.translate(m_page->marginLeft, m_y);
        page.items.append(std::move(item));
    }
    m_y += height;
    // Only body bands mark the page as holding content.
    if (!m_inPageBand)
        m_pageFresh = false;
    if (!band.onAfterPrint.isEmpty())
        m_engine.callFunction(band.onAfterPrint, band.name);
    if (m_report.terminated())
        throw Terminated{};
    return true;
}

QVariant BandEngine::fieldValue(const QString &dataset, const QString &field)
{
    ReportDataset *data = m_report.dataset(dataset);
    if (!data)
        throw ReportError(QStringLiteral("مجموعه داده «%1» در گزارش پیدا نشد.").arg(dataset));
    if (!data->hasField(field)) {
        // A field the dataset does not have is a name for the report's value
        // hook, written as the template writes it: Alias."Field".
        QVariant value;
        // A dataset "Doc" without a field "Total" asks the hook for Doc."Total"; with no hook, or
        // when the hook declines, the dataset is read as usual.
        if (m_report.valueHook() && m_report.valueHook()(QStringLiteral("%1.\"%2\"").arg(dataset, field), value))
            return value;
    }
    // Group footers read the master's saved last row, not the record the dataset has already moved
    // on to.
    if (m_useLastRow && data == m_masterData)
        return data->valueIn(m_lastRow, field);
    return data->value(field);
}

bool BandEngine::systemValue(const QString &name, QVariant &value)
{
    auto is = [&](const char *n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    // Names match without case. Page adds one while a break is pending, so an event sees the page
    // its band will print on. Line and Line# follow the printing detail band when there is one.
    // Date is today at midnight as a date-time, and Time is a HH:mm:ss text.
    if (is("Page") || is("Page#"))
        value = m_pageNo + (m_breakPending ? 1 : 0);
    else if (is("TotalPages"))
        value = m_totalPages;
    else if (is("Line"))
        value = m_activeDetail ? m_activeDetail->line : m_line;
    else if (is("Line#"))
        value = m_activeDetail ? m_activeDetail->lineAll : m_lineAll;
    else if (is("Date"))
        value = QDateTime(QDate::currentDate(), QTime(0, 0));
    else if (is("Time"))
        value = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    else
        return false;
    return true;
}

void BandEngine::setObjectVisible(const QString &name, bool visible)
{
    // Objects are searched before bands, so a name shared by an object and a band reaches the
    // object; the flag is changed on the report itself and stays after the run.
    if (ReportObject *object = m_report.findObject(name)) {
        object->visible = visible;
        return;
    }
    if (Band *band = m_report.findBand(name)) {
        band->visible = visible;
        return;
    }
    throw ReportError(QStringLiteral("شیء «%1» در گزارش پیدا نشد.").arg(name));
}

} // namespace harkel
