// Writing 100,000 rows of 10 columns through our table writer, against raw
// libxlsxwriter calls writing the same cells with the same formats in the
// same run; and reading that workbook back with our reader, against Debian's
// openpyxl in read-only mode on the same file (run as a python process and
// timed from here, its start-up included). The worksheet part alone, read
// by the reader's scanner and by expat (which reads what the scanner leaves),
// shows what the scanner saves.

#include "xlsx/SheetXml.h"
#include "xlsx/TableWriter.h"
#include "xlsx/WorkbookReader.h"
#include "xlsx/ZipPackage.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

using namespace harkel;
using namespace harkel::xlsx;

namespace {

// Times the project's own xlsx writer against hand-written libxlsxwriter calls, and its reader
// against its own worksheet parsers and against openpyxl. Records() builds one fixed data set the
// first time it is called, and both write benchmarks share it; RecordSource serves that data to
// TableWriter row by row. Every read benchmark goes through EnsureOursWritten, so it has a file to
// read even when the write benchmarks are filtered out. Each read checks its cell count against
// (kRows + 1) * 10, because the header row counts too. main pairs the benchmarks for RatioReporter
// by their run names.
constexpr int kRows = 100000;

// Fields follow the column order of Columns(); amountScaled holds the currency in scaled integer
// form, and date holds a day serial number.
struct Record {
    qint64 id;
    QString title;
    QString description;
    qint64 quantity;
    double rate;
    qint64 amountScaled;
    double date;
    bool ok;
    QString code;
    QString note;
};

const std::vector<Record> &Records()
{
    // The static local is built once, on the first call; the fixed seed makes every run produce
    // the same rows.
    static const std::vector<Record> records = [] {
        const QString letters = QString::fromUtf16(u"\u0627\u0628\u067E\u062A\u062C\u0686\u062D\u062E\u062F\u0631"
                                                   u"\u0632\u0633\u0634\u0635\u0639\u0641\u0642\u06A9\u06AF\u0644"
                                                   u"\u0645\u0646\u0648\u0647\u06CC");
        QRandomGenerator rng(1405);
        // The lambda captures rng by reference, so each call moves the same generator forward;
        // reordering the calls below changes every later value.
        const auto word = [&](int len) {
            QString w;
            for (int k = 0; k < len; ++k)
                w += letters.at(rng.bounded(letters.size()));
            return w;
        };
        std::vector<Record> out;
        out.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            Record r;
            r.id = 1000000 + i;
            r.title = word(5) + QLatin1Char(' ') + word(7);
            r.description = word(6) + QLatin1Char(' ') + word(8) + QLatin1Char(' ') + word(9);
            // The upper bound of bounded() is exclusive, so quantities run from 1 to 99999.
            r.quantity = rng.bounded(1, 100000);
            r.rate = rng.bounded(10000.0);
            // The cast to qint64 comes before the multiply because 999999999 * 100 overflows int.
            // The raw writer divides by 10000, so a draw of 123 becomes 12300 and is written as
            // 1.23.
            r.amountScaled = qint64(rng.bounded(1, 1000000000)) * 100;
            // Day serials fall in 43000..42999+3000.
            r.date = 43000 + rng.bounded(3000);
            r.ok = rng.bounded(2) == 1;
            // Codes run from "C-0" to "C-999".
            r.code = QStringLiteral("C-%1").arg(rng.bounded(1000));
            r.note = word(12);
            out.push_back(std::move(r));
        }
        return out;
    }();
    return records;
}

const QList<TableColumn> &Columns()
{
    // The order here must match the switch in RecordSource::value and the column indices in the
    // raw writer. An empty caption makes the raw writer fall back to the name, so only the first
    // header differs from its name.
    static const QList<TableColumn> columns = {
        {QStringLiteral("_SerialID"), QStringLiteral("Serial"), ColumnType::BigInt},
        {QStringLiteral("Title"), {}, ColumnType::String},
        {QStringLiteral("Description"), {}, ColumnType::String},
        {QStringLiteral("Quantity"), {}, ColumnType::BigInt},
        {QStringLiteral("Rate"), {}, ColumnType::Float},
        {QStringLiteral("Amount"), {}, ColumnType::Currency},
        {QStringLiteral("DocDate"), {}, ColumnType::Date},
        {QStringLiteral("Ok"), {}, ColumnType::Boolean},
        {QStringLiteral("Code"), {}, ColumnType::String},
        {QStringLiteral("Note"), {}, ColumnType::String},
    };
    return columns;
}

// The records as a table source, the way a dataset adapter serves its rows.
class RecordSource : public TableSource {
public:
    // Returns the shared list by value.
    QList<TableColumn> columns() const override { return Columns(); }
    // value() may be called only while this is false, because it indexes Records() with m_row
    // unchecked.
    bool atEnd() override { return m_row >= Records().size(); }
    void next() override { ++m_row; }
    // The default branch serves column 9 and any other index.
    Variant value(int column) override
    {
        const Record &r = Records()[m_row];
        switch (column) {
        case 0:
            return Variant(r.id);
        case 1:
            return Variant(r.title);
        case 2:
            return Variant(r.description);
        case 3:
            return Variant(r.quantity);
        case 4:
            return Variant(r.rate);
        case 5:
            // The stored value is already scaled, so fromScaled takes it as is.
            return Variant(Currency::fromScaled(r.amountScaled));
        case 6:
            return Variant::fromDateTime(r.date);
        case 7:
            return Variant(r.ok);
        case 8:
            return Variant(r.code);
        default:
            return Variant(r.note);
        }
    }

private:
    size_t m_row = 0;
};

// The directory is created on the first call and removed when its static destructor runs at exit;
// every workbook of the run lives in it.
QTemporaryDir &Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

QString OursFile()
{
    return Scratch().filePath(QStringLiteral("ours.xlsx"));
}

// Records() is called before the loop so that generating the data is not timed. Each iteration
// overwrites ours.xlsx.
void BM_WriteTable_Ours(benchmark::State &state)
{
    Records();
    for (auto _ : state) {
        RecordSource source;
        TableWriterOptions options;
        options.fileName = OursFile();
        options.sheetName = QStringLiteral("DocSales");
        benchmark::DoNotOptimize(TableWriter(options).write(source));
    }
}

// The same cells, formats, widths and sheet settings written by hand.
void BM_WriteTable_RawLibxlsxwriter(benchmark::State &state)
{
    Records();
    // The path is encoded once, outside the timed loop.
    const QByteArray path = QFile::encodeName(Scratch().filePath(QStringLiteral("raw.xlsx")));
    for (auto _ : state) {
        lxw_workbook_options o{};
        // In constant-memory mode libxlsxwriter writes each row out as it goes, so cells must come
        // row by row in ascending order, as the loop below does.
        o.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(path.constData(), &o);
        lxw_worksheet *ws = workbook_add_worksheet(wb, "DocSales");
        worksheet_right_to_left(ws);
        lxw_format *caption = workbook_add_format(wb);
        format_set_bold(caption);
        format_set_font_name(caption, "Arial");
        format_set_bg_color(caption, 0xC0DCC0);
        format_set_pattern(caption, LXW_PATTERN_SOLID);
        // Every data format uses the same font; only the number format varies.
        const auto data = [wb](const char *numberFormat) {
            lxw_format *f = workbook_add_format(wb);
            format_set_font_name(f, "Tahoma");
            if (numberFormat)
                format_set_num_format(f, numberFormat);
            return f;
        };
        lxw_format *text = data(nullptr);
        lxw_format *integer = data("#,###,##0");
        lxw_format *fixed = data("#,###,##0.00");
        lxw_format *currency = data("\"ريال\" #,###,##0.00");
        lxw_format *date = data("yyyy/mm/dd");
        // Row 0 holds the header, using the caption when it is set and the name otherwise.
        for (int c = 0; c < Columns().size(); ++c) {
            const TableColumn &col = Columns()[c];
            worksheet_write_string(ws, 0, lxw_col_t(c),
                                   (col.caption.isEmpty() ? col.name : col.caption).toUtf8().constData(), caption);
        }
        lxw_row_t row = 1;
        for (const Record &r : Records()) {
            worksheet_write_number(ws, row, 0, double(r.id), integer);
            worksheet_write_string(ws, row, 1, r.title.toUtf8().constData(), text);
            worksheet_write_string(ws, row, 2, r.description.toUtf8().constData(), text);
            worksheet_write_number(ws, row, 3, double(r.quantity), integer);
            worksheet_write_number(ws, row, 4, r.rate, fixed);
            // This undoes the scaling that Currency::fromScaled takes in.
            worksheet_write_number(ws, row, 5, double(r.amountScaled) / 10000.0, currency);
            worksheet_write_number(ws, row, 6, r.date, date);
            worksheet_write_boolean(ws, row, 7, r.ok, text);
            worksheet_write_string(ws, row, 8, r.code.toUtf8().constData(), text);
            worksheet_write_string(ws, row, 9, r.note.toUtf8().constData(), text);
            ++row;
        }
        for (int c = 0; c < Columns().size(); ++c)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 20, nullptr);
        // workbook_close writes the file and frees wb and its formats.
        benchmark::DoNotOptimize(workbook_close(wb));
    }
}

// An existing file is reused, whether the write benchmark left it or an earlier call did; reads
// then see the same bytes as the writer's last run.
void EnsureOursWritten()
{
    if (QFile::exists(OursFile()))
        return;
    RecordSource source;
    TableWriterOptions options;
    options.fileName = OursFile();
    options.sheetName = QStringLiteral("DocSales");
    TableWriter(options).write(source);
}

void BM_ReadTable_Ours(benchmark::State &state)
{
    EnsureOursWritten();
    for (auto _ : state) {
        WorkbookReader reader(OursFile());
        qint64 cells = 0;
        reader.readSheet(0, [&](const Row &row) {
            cells += row.cells.size();
            return true;
        });
        // 100001 rows of 10 cells gives 1000010.
        if (cells != qint64(kRows + 1) * 10)
            state.SkipWithError("wrong cell count");
    }
}

// The worksheet part of the workbook unpacked and read by one of the two
// worksheet readers; styles and strings do not matter to the count.
template <typename Read>
void ReadSheetPart(benchmark::State &state, Read read)
{
    EnsureOursWritten();
    // Empty strings and date styles are enough here, because the callback only counts cells.
    const QStringList strings;
    const QList<bool> dateStyles;
    const detail::SheetContext context{QStringLiteral("DocSales"), strings, dateStyles, false};
    for (auto _ : state) {
        QFile file(OursFile());
        file.open(QIODevice::ReadOnly);
        ZipPackage package(&file, OursFile(), {});
        // Only the first worksheet part is read; the zip container is opened again on every
        // iteration, so that cost is timed too.
        std::unique_ptr<QIODevice> part = package.open(QStringLiteral("xl/worksheets/sheet1.xml"));
        qint64 cells = 0;
        read(*part, context, [&](const Row &row) {
            cells += row.cells.size();
            return true;
        });
        if (cells != qint64(kRows + 1) * 10)
            state.SkipWithError("wrong cell count");
    }
}

void BM_ReadSheetPart_Scanner(benchmark::State &state)
{
    ReadSheetPart(state,
                  [](QIODevice &part, const detail::SheetContext &context, const WorkbookReader::RowHandler &on) {
                      // Throwing here stops a partial scan that hands the rest to expat from
                      // passing as a scanner timing.
                      if (detail::ScanSheet(part, context, on).outcome != detail::ScanResult::Done)
                          throw std::runtime_error("the scanner left the sheet to expat");
                  });
}

void BM_ReadSheetPart_Expat(benchmark::State &state)
{
    ReadSheetPart(state, [](QIODevice &part, const detail::SheetContext &context,
                            const WorkbookReader::RowHandler &on) { detail::ParseSheetWithExpat(part, context, on); });
}

void BM_ReadTable_Openpyxl(benchmark::State &state)
{
    EnsureOursWritten();
    // Only non-None values are counted, header cells included, so a full read gives the same
    // 1000010 as the other readers.
    const QString script = QStringLiteral("import sys, openpyxl\n"
                                          "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                                          "n = 0\n"
                                          "for row in wb.active.iter_rows(values_only=True):\n"
                                          "    n += sum(1 for v in row if v is not None)\n"
                                          "print(n)\n");
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, OursFile()});
        // The wait is 600000 ms, that is ten minutes. A timeout or a non-zero exit ends the
        // benchmark at once, without further iterations.
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("python3-openpyxl did not run");
            return;
        }
        if (p.readAllStandardOutput().trimmed().toLongLong() != qint64(kRows + 1) * 10)
            state.SkipWithError("wrong cell count");
    }
}

// The read benchmarks use wall-clock time because openpyxl runs in a child process, whose CPU time
// the default timer of this process would not count.
BENCHMARK(BM_WriteTable_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteTable_RawLibxlsxwriter)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadTable_Ours)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadSheetPart_Scanner)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadSheetPart_Expat)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadTable_Openpyxl)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // These strings must match the run names Google Benchmark builds from the BENCHMARK lines
    // above, which append "/iterations:N" and "/real_time". Changing an iteration count or the
    // timing mode there means updating the names here.
    harkel::bench::RatioReporter reporter(
        {{"WriteTable", "BM_WriteTable_Ours/iterations:5", "BM_WriteTable_RawLibxlsxwriter/iterations:5", 1.2, true},
         {"ReadTable", "BM_ReadTable_Ours/iterations:3/real_time", "BM_ReadTable_Openpyxl/iterations:1/real_time", 10},
         {"ReadSheetPart", "BM_ReadSheetPart_Scanner/iterations:3/real_time",
          "BM_ReadSheetPart_Expat/iterations:3/real_time", 1}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
