// Jalali day <-> text conversions against ICU's Persian calendar doing the
// same work in the same run. The closing lines give ours/ICU ratios.

#include "core/OrvelUtils.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace harkel;

namespace {

// Times DayToJalaliText and JalaliTextToDay against an ICU Persian calendar doing the same
// conversions over the same kDays days, each loop stepping one day and wrapping. main first
// compares both sides in both directions on every 97th day, exiting with 1 on any mismatch. It
// then runs the benchmarks through RatioReporter with a target of 5 for each pair.
constexpr qint64 kUnixEpochDayNumber = 2440588;
constexpr qint32 kFirstDay = 27000; // 1352
constexpr qint32 kDays = 25000;     // about 68 years

std::unique_ptr<icu::Calendar> MakePersianCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), icu::Locale("fa_IR@calendar=persian"), status));
    if (U_FAILURE(status))
        std::abort();
    return cal;
}

QString IcuDayToText(icu::Calendar &cal, qint32 day)
{
    UErrorCode status = U_ZERO_ERROR;
    // Shifts the program's day count to days since the Unix epoch, then to milliseconds, which is
    // what ICU's UDate holds.
    cal.setTime(UDate(day + kDateTimeEpochDayNumber - kUnixEpochDayNumber) * U_MILLIS_PER_DAY, status);
    // UCAL_MONTH counts from zero, hence the +1; month and day are padded to two digits.
    return QString::asprintf("%d/%.2d/%.2d", cal.get(UCAL_EXTENDED_YEAR, status), cal.get(UCAL_MONTH, status) + 1,
                             cal.get(UCAL_DATE, status));
}

qint64 IcuTextToDay(icu::Calendar &cal, const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    UErrorCode status = U_ZERO_ERROR;
    // clear drops the time and fields left over from the previous setTime, so only the three set
    // below define the date.
    cal.clear();
    cal.set(UCAL_EXTENDED_YEAR, parts.at(0).toInt());
    cal.set(UCAL_MONTH, parts.at(1).toInt() - 1);
    cal.set(UCAL_DATE, parts.at(2).toInt());
    const UDate ms = cal.getTime(status);
    // Dividing by milliseconds per day gives whole days since the Unix epoch, which are then
    // shifted back to the program's count.
    return qint64(ms / U_MILLIS_PER_DAY) + kUnixEpochDayNumber - kDateTimeEpochDayNumber;
}

std::vector<QString> SampleTexts()
{
    std::vector<QString> texts;
    for (qint32 d = 0; d < kDays; ++d)
        texts.push_back(DayToJalaliText(kFirstDay + d, true));
    return texts;
}

void BM_DayToText_Ours(benchmark::State &state)
{
    qint32 d = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DayToJalaliText(kFirstDay + d, true));
        // The index wraps, so 24999 is followed by 0 and the same 25,000 days repeat.
        d = (d + 1) % kDays;
    }
}

void BM_DayToText_Icu(benchmark::State &state)
{
    auto cal = MakePersianCalendar();
    qint32 d = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(IcuDayToText(*cal, kFirstDay + d));
        d = (d + 1) % kDays;
    }
}

void BM_TextToDay_Ours(benchmark::State &state)
{
    const auto texts = SampleTexts();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(JalaliTextToDay(texts[i]));
        i = (i + 1) % texts.size();
    }
}

void BM_TextToDay_Icu(benchmark::State &state)
{
    auto cal = MakePersianCalendar();
    const auto texts = SampleTexts();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(IcuTextToDay(*cal, texts[i]));
        i = (i + 1) % texts.size();
    }
}

BENCHMARK(BM_DayToText_Ours);
BENCHMARK(BM_DayToText_Icu);
BENCHMARK(BM_TextToDay_Ours);
BENCHMARK(BM_TextToDay_Icu);

} // namespace

int main(int argc, char **argv)
{
    // The ICU check: both sides must agree before their speed is compared.
    auto cal = MakePersianCalendar();
    // Checks d = 0, 97, ... 24929, which is 258 days, each in both directions.
    for (qint32 d = 0; d < kDays; d += 97) {
        const QString text = DayToJalaliText(kFirstDay + d, true);
        if (IcuDayToText(*cal, kFirstDay + d) != text || IcuTextToDay(*cal, text) != kFirstDay + d) {
            std::fprintf(stderr, "ICU and ours disagree on day %d\n", kFirstDay + d);
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    // Each ratio is printed as ICU's time divided by ours, against a target of at least 5.
    harkel::bench::RatioReporter reporter({{"DayToText", "BM_DayToText_Ours", "BM_DayToText_Icu", 5},
                                           {"TextToDay", "BM_TextToDay_Ours", "BM_TextToDay_Icu", 5}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
