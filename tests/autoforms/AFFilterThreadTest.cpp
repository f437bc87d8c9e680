/*
 * Tests the background filter thread behind the lookup check list box and the suggest list box. It
 * checks which rows a filter shows and in what order, and how Persian and Arabic letter forms,
 * blanks and tatweels match. It also checks that a pass ends properly when items are added during
 * it, when filters change rapidly, when the control is destroyed, when a pass throws and when
 * guarded work nests. PassGate and pass hooks hold the thread at a chosen step so the test can act
 * while it waits there. Most tests finish by checking that no override cursor remains.
 */
#include "LogCapture.h"
#include "OrvelAFStandardLookup.h"
#include "OrvelAFStandardSuggest.h"
#include "TormecTestSupport.h"

#include "text/FarsiText.h"

#include <QGuiApplication>
#include <QTest>

#include <optional>

using namespace harkel;
using harkel::test::PassGate;
using harkel::test::Watchdog;

namespace {

// Tests call this once the thread's work is over, whether it finished, failed or was cut short,
// and expect no application override cursor to be left set.
bool NoOverrideCursor()
{
    return QGuiApplication::overrideCursor() == nullptr;
}

// Six items, the second and the fifth checked; their texts are typed with
// the Persian and the Arabic letter forms, blanks and a tatweel.
class FilterFixture : public ::testing::Test {
protected:
    // The checked values are given as a quoted, comma-separated list of item values: '2' and '5'
    // check kLedger and kDesk. Waiting for the thread lets every test start from a finished pass.
    void SetUp() override
    {
        box.SetDoFilterDelay(0);
        box.Add(kBook, QStringLiteral("1"));
        box.Add(kLedger, QStringLiteral("2"));
        box.Add(kWallet, QStringLiteral("3"));
        box.Add(kPen, QStringLiteral("4"));
        box.Add(kDesk, QStringLiteral("5"));
        box.Add(kBag, QStringLiteral("6"));
        box.SetAFValue(Variant("'2','5'"));
        box.WaitForFilterThread();
    }

    const QString kBook = QStringLiteral("کتاب فارسی");               // keheh, Persian yeh
    const QString kLedger = QStringLiteral("دفتر حساب");              // checked
    const QString kWallet = QStringLiteral("\u0643\u064A\u0641 پول"); // Arabic kaf and yeh
    const QString kPen = QStringLiteral("قلم");
    const QString kDesk = QStringLiteral("میز کار");  // checked
    const QString kBag = QStringLiteral("کـیف دستی"); // a tatweel
    // The text of the row that separates the matching items from the checked items that do not
    // match.
    const QString kHeader = QStringLiteral("سایر انتخاب شدگان ...");
    TAFLUCheckListBox box;
};

TEST_F(FilterFixture, RowsAreTheMatchesThenTheCheckedOthersUnderTheHeader)
{
    const struct {
        const char *name;
        QString filter;
        QStringList rows;
    } cases[] = {
        {"an empty filter shows every item in order", QString(), {kBook, kLedger, kWallet, kPen, kDesk, kBag}},
        {"no match shows the header and the checked", QStringLiteral("zzz"), {kHeader, kLedger, kDesk}},
        {"a checked match stays above the header", QStringLiteral("دفتر"), {kLedger, kHeader, kDesk}},
        {"Arabic kaf finds keheh", QStringLiteral("\u0643تاب"), {kBook, kHeader, kLedger, kDesk}},
        {"Persian letters find Arabic ones and a tatweel",
         QStringLiteral("کیف"),
         {kWallet, kBag, kHeader, kLedger, kDesk}},
        {"Arabic letters find the same",
         QStringLiteral("\u0643\u064A\u0641"),
         {kWallet, kBag, kHeader, kLedger, kDesk}},
        {"Arabic yeh finds Persian yeh", QStringLiteral("فارس\u064A"), {kBook, kHeader, kLedger, kDesk}},
        {"blanks do not count", QStringLiteral("کیفپول"), {kWallet, kHeader, kLedger, kDesk}},
        {"nor does a typed tatweel", QStringLiteral("ک ـیف"), {kWallet, kBag, kHeader, kLedger, kDesk}},
    };
    for (const auto &c : cases) {
        test::ApplyFilter(box, c.filter);
        EXPECT_EQ(test::ShownTexts(*box.Rows()), c.rows) << c.name;
        // header is -1 when a case expects no header row, as for the empty filter. HeaderPos must
        // then be -1 as well, and both row checks are skipped. For "دفتر" the rows are kLedger,
        // kHeader, kDesk, so header is 1 and only row 2 must be checked.
        const int header = int(c.rows.indexOf(kHeader));
        EXPECT_EQ(box.FilterThread()->HeaderPos(), header) << c.name;
        for (int row = header + 1; header >= 0 && row < box.Rows()->rowCount(); ++row)
            EXPECT_EQ(box.Rows()->data(box.Rows()->index(row), Qt::CheckStateRole), QVariant(Qt::Checked)) << c.name;
        if (header >= 0) {
            // The header row itself must offer no check box.
            EXPECT_FALSE(box.Rows()->flags(box.Rows()->index(header)) & Qt::ItemIsUserCheckable) << c.name;
        }
    }
}

// The hook holds the thread at InPass after it has taken its item snapshot, so "دو" is added too
// late for that pass. Both items showing after the wait means another pass followed.
TEST(FilterThreadTest, ItemsAddedDuringAPassShowAfterTheNext)
{
    Watchdog watchdog("items added during a pass");
    TSuggestListBox list;
    list.Add(QStringLiteral("یک"), QStringLiteral("1"));
    PassGate gate(TPassStep::InPass);
    list.FilterThread()->SetPassHook(gate.Hook());
    list.DoFilter();
    ASSERT_TRUE(gate.WaitEntered()); // the snapshot is taken
    list.Add(QStringLiteral("دو"), QStringLiteral("2"));
    gate.Release(100);
    list.WaitForFilterThread();
    EXPECT_EQ(test::ShownTexts(*list.Rows()), (QStringList{QStringLiteral("یک"), QStringLiteral("دو")}));
    EXPECT_TRUE(NoOverrideCursor());
}

// 3000 rows get 1000 filter changes, each followed by Wake, while every pass sleeps briefly at
// HandedOver. That is the window in which a wake-up could be missed and the final filter never
// applied.
TEST(FilterThreadTest, RapidFilterChangesEndWithTheLastFiltersMatches)
{
    Watchdog watchdog("1,000 filter changes");
    TAFLUCheckListBox box;
    for (int i = 0; i < 3000; ++i)
        box.Add(QStringLiteral("ردیف %1").arg(i), QString::number(i));
    TCLBFilterThread *thread = box.FilterThread();
    // Each pass lingers after its hand-over, where a wake-up is easily lost.
    thread->SetPassHook([](TFilterThread *, TPassStep step) {
        if (step == TPassStep::HandedOver)
            QThread::usleep(200);
    });
    for (int i = 0; i < 1000; ++i) {
        thread->SetFilter(QStringLiteral("ردیف %1").arg((i * 7919) % 3000));
        thread->Wake();
        // Every 50 changes, results posted to the control are handled between changes.
        if (i % 50 == 0)
            QCoreApplication::processEvents();
    }
    // (999 * 7919) % 3000 is 81, so the last filter is "ردیف 81". The rows that contain it are 81
    // and 810 to 819, eleven rows in all; "ردیف 1810" does not contain it because of the blank.
    const QString last = QStringLiteral("ردیف %1").arg((999 * 7919) % 3000);
    box.WaitForFilterThread();
    QStringList expected;
    for (int i = 0; i < 3000; ++i) {
        const QString text = QStringLiteral("ردیف %1").arg(i);
        if (NormalizeFarsi(text).contains(NormalizeFarsi(last)))
            expected.append(text);
    }
    EXPECT_EQ(test::ShownTexts(*box.Rows()), expected);
    EXPECT_TRUE(NoOverrideCursor());
}

// reset must return whether the thread is parked, held inside a pass or held just after a
// hand-over.
TEST(FilterThreadEndTest, AControlIsDestroyedWhateverItsThreadDoes)
{
    const struct {
        const char *name;
        std::optional<TPassStep> held; // none: parked
    } cases[] = {
        {"parked", std::nullopt},
        {"in a pass", TPassStep::InPass},
        {"in a hand-over", TPassStep::HandedOver},
    };
    for (const auto &c : cases) {
        Watchdog watchdog(c.name);
        auto box = std::make_unique<TAFLUCheckListBox>();
        for (int i = 0; i < 100; ++i)
            box->Add(QStringLiteral("مورد %1").arg(i), QString::number(i));
        // For the parked case the gate is built but never hooked, and the thread is simply waited
        // for.
        PassGate gate(c.held.value_or(TPassStep::InPass));
        if (c.held)
            box->FilterThread()->SetPassHook(gate.Hook());
        box->ShowAllItems();
        if (c.held) {
            ASSERT_TRUE(gate.WaitEntered()) << c.name; // no message has run: a result is not shown yet
        } else {
            box->WaitForFilterThread();
        }
        box.reset();
        QCoreApplication::processEvents(); // a result posted to the freed control goes nowhere
        EXPECT_TRUE(NoOverrideCursor()) << c.name;
    }
}

// A hook that throws at InPass makes every pass fail. The error text must reach the
// "harkel.tormec.filter" log, and later calls must not block.
TEST(FilterThreadEndTest, AFailedPassLetsTheNextGuardedCallReturn)
{
    Watchdog watchdog("a failed pass");
    test::LogCapture log("harkel.tormec.filter");
    TAFLUCheckListBox box;
    box.Add(QStringLiteral("الف"), QStringLiteral("a"));
    box.Add(QStringLiteral("ب"), QStringLiteral("b"));
    box.FilterThread()->SetPassHook([](TFilterThread *, TPassStep step) {
        if (step == TPassStep::InPass)
            throw std::runtime_error("the pass broke");
    });
    box.ShowAllItems();
    // No item is checked, so the value is an empty text.
    EXPECT_EQ(box.GetAFValue(), Variant(QString())); // waits, and returns
    box.Add(QStringLiteral("پ"), QStringLiteral("c"));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("the pass broke"))) << log.Text().toStdString();
    EXPECT_TRUE(NoOverrideCursor());

    // The next wake-up starts the thread again.
    box.FilterThread()->SetPassHook({});
    box.ShowAllItems();
    box.WaitForFilterThread();
    EXPECT_EQ(test::ShownTexts(*box.Rows()),
              (QStringList{QStringLiteral("الف"), QStringLiteral("ب"), QStringLiteral("پ")}));
}

// The combo box's change handler runs inside SetAFValue and does guarded work of its own. A filter
// woken there must not start a pass until the outermost work ends.
TEST(FilterThreadEndTest, NestedGuardedWorkHoldsPassesUntilTheOutermostEnds)
{
    Watchdog watchdog("nested guarded work");
    QWidget form;
    auto *box = new TAFSuggestComboBox(&form);
    box->setObjectName(QStringLiteral("User"));
    for (int i = 1; i <= 5; ++i)
        box->Add(QStringLiteral("کاربر %1").arg(i), QString::number(i));
    form.show();
    TSuggestListBox *list = box->SuggestListBox();
    // Atomic because the hook runs on the filter thread while the main thread reads the count.
    std::atomic<int> passes{0};
    list->FilterThread()->SetPassHook([&](TFilterThread *, TPassStep step) {
        if (step == TPassStep::InPass)
            ++passes;
    });
    int startedMeanwhile = -1;
    int depthMeanwhile = 0;
    box->OnAFValueChanged = [&](QObject *) {
        // The form's handler does guarded work of its own, then filters.
        list->SetNoEventItemIndex(list->ItemIndex());
        EXPECT_EQ(box->GetAFValue(), Variant(QStringLiteral("3")));
        const int before = passes;
        list->FilterThread()->SetFilter(QStringLiteral("کاربر 2"));
        list->FilterThread()->Wake();
        QThread::msleep(300); // time enough for a pass that may start
        startedMeanwhile = passes - before;
        depthMeanwhile = list->FilterThread()->WaitedDepth();
    };
    const int before = passes;
    box->SetAFValue(Variant("3"));
    EXPECT_EQ(startedMeanwhile, 0);
    // A depth of at least one shows that the handler ran while a wait was still held open.
    EXPECT_GE(depthMeanwhile, 1);
    list->WaitForFilterThread(); // the wake-up was kept for the end of the work
    // At least two passes must run after SetAFValue starts, and the last one must apply the filter
    // set inside the handler.
    EXPECT_GT(passes, before + 1);
    EXPECT_EQ(test::ShownTexts(*list->Rows()), QStringList{QStringLiteral("کاربر 2")});
}

} // namespace
