// UnMarshall (parse, validation and mapping) of a document with 1,000
// journal lines and of a code list with 10,000 items, against the bare
// nlohmann-json parse of the same text in the same run.

#include "core/OrvelUtils.h"
#include "records/Serialize.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace harkel;

namespace {

// Account numbers run from 1101000 to 1101999. For row 999 the subject number is 200 + 999 % 17 =
// 213, the unit is "U4", the debt is 999000 and the credit is 1000. The twenty document fields
// hold 0 to 19000 in steps of 1000.
QString DocumentText()
{
    TDocData doc;
    doc.SetSerialID(1234);
    doc.SetDocNo(QStringLiteral("1403-77"));
    doc.SetDocDate(JalaliTextToDay(QStringLiteral("1403/12/30")));
    doc.SetDescription(QString::fromUtf16(u"\u0633\u0646\u062F \u0627\u0641\u062A\u062A\u0627\u062D\u06CC\u0647"));
    for (int f = 0; f < 20; ++f)
        doc.DocFields().Add(QStringLiteral("Field%1").arg(f), Variant(qint64(f * 1000)));
    for (int i = 0; i < 1000; ++i) {
        TJournalRow r;
        r.AccountNo = QString::number(1101000 + i);
        r.SubjectNo = QString::number(200 + i % 17);
        r.UnitNo = QStringLiteral("U%1").arg(i % 5);
        r.MoneyKindNo = QStringLiteral("1");
        r.Description =
            QString::fromUtf16(u"\u0628\u0627\u0628\u062A \u062E\u0631\u06CC\u062F \u06A9\u0627\u0644\u0627");
        r.DebtAmount = i * 1000;
        r.CreditAmount = (1000 - i) * 1000;
        r.ID = i + 1;
        r.RefDate = JalaliTextToDay(QStringLiteral("1403/06/15"));
        doc.Journal().Add(r);
    }
    TSerialize s;
    QString error;
    return s.Marshall(doc, error);
}

// Codes run from 10000000 to 10009999. The fourth value is false for every third item (i = 0, 3,
// 6, …), so both of its values appear in the text.
QString CodingListText()
{
    TCodingList list;
    for (int i = 0; i < 10000; ++i)
        list.append(
            {QString::number(10000000 + i),
             QString::fromUtf16(u"\u062D\u0633\u0627\u0628 \u0628\u0627\u0646\u06A9\u06CC ") + QString::number(i),
             QString(), i % 3 != 0, true, 0, QString::number(i)});
    TSerialize s;
    QString error;
    return s.Marshall(list, error);
}

// A new record is made in each iteration, so each parse maps into an empty record. Any failure
// aborts the program rather than letting a failed parse be timed.
template <typename T>
void UnMarshallOurs(benchmark::State &state, const QString &text)
{
    TSerialize s;
    QString error;
    for (auto _ : state) {
        T record;
        if (!s.UnMarshall(record, text, error))
            std::abort();
        benchmark::DoNotOptimize(record);
    }
    // Throughput here counts the text's UTF-16 units. BareParse counts UTF-8 bytes, which for the
    // Persian text are more than the units.
    state.SetBytesProcessed(state.iterations() * text.size());
}

// The UTF-8 conversion is done once, before the loop, so only the parse itself is timed.
void BareParse(benchmark::State &state, const QString &text)
{
    const std::string utf8 = text.toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(TJson::parse(utf8));
    state.SetBytesProcessed(state.iterations() * qint64(utf8.size()));
}

void BM_Document_UnMarshall(benchmark::State &state)
{
    // The static is built on the first run only. Each benchmark has its own static, so each
    // document's text is built once for its UnMarshall run and once for its bare parse.
    static const QString text = DocumentText();
    UnMarshallOurs<TDocData>(state, text);
}

void BM_Document_BareParse(benchmark::State &state)
{
    static const QString text = DocumentText();
    BareParse(state, text);
}

void BM_CodingList_UnMarshall(benchmark::State &state)
{
    static const QString text = CodingListText();
    UnMarshallOurs<TCodingList>(state, text);
}

void BM_CodingList_BareParse(benchmark::State &state)
{
    static const QString text = CodingListText();
    BareParse(state, text);
}

BENCHMARK(BM_Document_UnMarshall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Document_BareParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CodingList_UnMarshall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CodingList_BareParse)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Each UnMarshall run is compared with the bare parse of the same text, with 2 as its limit.
    harkel::bench::RatioReporter reporter(
        {{"Document UnMarshall", "BM_Document_UnMarshall", "BM_Document_BareParse", 2, true},
         {"CodingList UnMarshall", "BM_CodingList_UnMarshall", "BM_CodingList_BareParse", 2, true}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
