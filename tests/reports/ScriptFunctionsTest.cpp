/*
 * Tests the three Jalali date functions that RegisterScriptFunctions adds to report scripting:
 * their registered texts and category, how calls inside text templates render, and how failures
 * surface. Most cases go through show, which builds and prepares a one-text report, so each result
 * is checked exactly as a printed page would show it. A template loaded from XML checks a call
 * over a dataset field, and CallJalaliFunction is also called without a report.
 */
#include "reports/OrvelFunctions.h"

#include "core/OrvelUtils.h"
#include "report/Report.h"
#include "report/ReportError.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class ScriptFunctionsTest : public ::testing::Test {
protected:
    // Each test starts with the functions registered and ends with them removed, so registration
    // does not carry over between tests.
    void SetUp() override { RegisterScriptFunctions(); }
    void TearDown() override { UnregisterScriptFunctions(); }

    // The text that a one-object report shows for the given object text.
    static QString show(const QString &text)
    {
        // A failing template escapes from prepare() as ReportError, and show does not check the
        // result of prepare().
        Report report;
        ReportPage &page = report.addPage(QStringLiteral("Page1"));
        Band &band = page.addBand(BandType::ReportTitle, QStringLiteral("ReportTitle1"), 10);
        band.add<TextObject>(QStringLiteral("Memo1"), QRectF(0, 0, 100, 10))->text = text;
        report.prepare();
        // Page 0 holds only the one text object, so its page text is exactly the rendered
        // template.
        return report.prepared().pageText(0);
    }
};

TEST_F(ScriptFunctionsTest, RegisteredWithTheirTexts)
{
    const QList<ScriptFunction> functions = TFunctions::functions();
    // Exactly three functions, in this order, which the loop below relies on when it indexes the
    // expected table.
    ASSERT_EQ(functions.size(), 3);
    const char *expected[][3] = {
        {"TodayAsJalali", "function TodayAsJalali(LeadZero: boolean = False): string",
         " تاریخ را به شکل شمسی باز می گرداند"},
        {"Num2Jalali", "function Num2Jalali(Num: string; LeadZero: boolean = False): string",
         " عدد را تاریخ شمسی تبدیل می کند"},
        {"Miladi2Jalali", "function Miladi2Jalali(Num: string; LeadZero: boolean = False): string",
         "تاریخ میلادی را به شمسی تبدیل می کند"},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(functions[i].name, U(expected[i][0]));
        EXPECT_EQ(functions[i].syntax, U(expected[i][1]));
        EXPECT_EQ(functions[i].description, U(expected[i][2]));
        EXPECT_EQ(functions[i].category, QStringLiteral("Date And Time"));
    }
    EXPECT_TRUE(ScriptFunctionRegistry::isRegistered(TFunctions::moduleName()));
    // Once unregistered, the module is gone and a template that calls one of its functions fails
    // to build.
    UnregisterScriptFunctions();
    EXPECT_FALSE(ScriptFunctionRegistry::isRegistered(TFunctions::moduleName()));
    EXPECT_THROW(show(QStringLiteral("[Num2Jalali('45000')]")), ReportError);
}

TEST_F(ScriptFunctionsTest, CallsInTemplates)
{
    // Day 46000 is 2025-12-09, 1404/09/18 in the Jalali calendar.
    const QString today = TodayJalali(false);
    // The TodayAsJalali cases compare against these two values, taken once before any report runs.
    const QString todayPadded = TodayJalali(true);
    // Empty or blank text gives an empty result. A number, numeric text with spaces around it, and
    // a date text all give the same day. True pads month and day to two digits, so 9 becomes 09.
    const struct {
        const char *text;
        QString expected;
    } cases[] = {
        {"[Num2Jalali('')]", QString()},
        {"[Num2Jalali('   ')]", QString()},
        {"[Num2Jalali('46000')]", QStringLiteral("1404/9/18")},
        {"[Num2Jalali('46000', True)]", QStringLiteral("1404/09/18")},
        {"[Num2Jalali(' 46000 ', true)]", QStringLiteral("1404/09/18")},
        {"[Num2Jalali('2025/12/09')]", QStringLiteral("1404/9/18")},
        {"[Num2Jalali(46000)]", QStringLiteral("1404/9/18")},
        {"[Miladi2Jalali(0)]", QStringLiteral("-")},
        {"[Miladi2Jalali(9.99)]", QStringLiteral("-")},
        {"[Miladi2Jalali(-5)]", QStringLiteral("-")},
        {"[Miladi2Jalali(46000.75)]", QStringLiteral("1404/9/18")},
        {"[Miladi2Jalali(46000.75, true)]", QStringLiteral("1404/09/18")},
        {"[Miladi2Jalali('46000')]", QStringLiteral("1404/9/18")},
        {"[Miladi2Jalali(new Date(2025, 11, 9, 23, 30))]", QStringLiteral("1404/9/18")},
        {"[TodayAsJalali]", today},
        {"[TodayAsJalali()]", today},
        {"[TodayAsJalali(False)]", today},
        {"[TodayAsJalali(True)]", todayPadded},
        {"[todayasjalali(true)]", todayPadded},
        {"تاریخ صدور: [TodayAsJalali]", U("تاریخ صدور: ") + today},
    };
    // Miladi2Jalali gives "-" for 0, 9.99 and -5, drops the fraction of 46000.75, and accepts a
    // script Date with month index 11, December. Function names match regardless of case, and text
    // around a call is kept.
    for (const auto &c : cases)
        EXPECT_EQ(show(U(c.text)), c.expected) << c.text;
}

// The event log's print template: a bare [TodayAsJalali] and Num2Jalali over
// a dataset field, loaded from XML.
TEST_F(ScriptFunctionsTest, LoadedTemplate)
{
    const QByteArray xml = R"(<report name="Log">
<page name="Page1">
<band type="ReportTitle" name="ReportTitle1" height="10">
<text name="Memo1" width="100" height="10"><![CDATA[تاریخ صدور: [TodayAsJalali]]]></text>
</band>
<band type="MasterData" name="MasterData1" height="8" dataset="LogData">
<text name="Memo2" width="100" height="8"><![CDATA[[Num2Jalali(<LogData."DATE">)] - [Line]]]></text>
</band>
</page>
</report>)";
    Report report;
    report.loadFromBytes(xml);
    MemoryDataset log(QStringLiteral("LogData"), {QStringLiteral("D")});
    // The template names the field DATE, which is only an alias of column D, so the field name
    // resolves through the alias.
    log.setFieldAlias(QStringLiteral("D"), QStringLiteral("DATE"));
    log.appendRow({QStringLiteral("46000")});
    log.appendRow({QStringLiteral("46001")});
    report.addDataset(&log);
    ASSERT_TRUE(report.prepare());
    EXPECT_EQ(report.prepared().pageText(0),
              U("تاریخ صدور: ") + TodayJalali(false) + QStringLiteral("\n1404/9/18 - 1\n1404/9/19 - 2"));
}

TEST_F(ScriptFunctionsTest, ConversionFailuresFailTheBuild)
{
    // Text that is neither a number nor a date, month 13 with day 40, a number too large to be a
    // day, and a missing argument must each fail the build.
    for (const char *text : {"[Num2Jalali('abc')]", "[Num2Jalali('2025/13/40')]", "[Miladi2Jalali('abc')]",
                             "[Miladi2Jalali(1e12)]", "[Num2Jalali()]"}) {
        try {
            show(U(text));
            ADD_FAILURE() << text;
        } catch (const ReportError &e) {
            // The error message names Memo1, the text object whose template failed.
            EXPECT_TRUE(e.message().contains(QStringLiteral("Memo1"))) << e.message().toStdString();
        }
    }
}

TEST_F(ScriptFunctionsTest, HandlerDirectly)
{
    // The handler takes the function name in upper case and the arguments as QJSValue, and gives
    // the same results as the template calls.
    EXPECT_EQ(CallJalaliFunction(QStringLiteral("NUM2JALALI"), {QJSValue(QStringLiteral("46000")), QJSValue(false)})
                  .toString(),
              QStringLiteral("1404/9/18"));
    EXPECT_EQ(CallJalaliFunction(QStringLiteral("MILADI2JALALI"), {QJSValue(0), QJSValue(true)}).toString(),
              QStringLiteral("-"));
    // An unknown name throws Error instead of returning a value.
    EXPECT_THROW(CallJalaliFunction(QStringLiteral("NOPE"), {}), Error);
}

} // namespace
