// The code manager over a scripted gateway: loading a code type, the level
// of a code and its ancestors, and partition lists that do not read.

#include "admin/AdminGateways.h"
#include "admin/CodeManagers.h"
#include "variant/Error.h"

#include <gtest/gtest.h>

using namespace harkel;

namespace {

// Answers the partitions and the coding list from its fields and records
// what it was asked.
class FakePartitions : public ICodePartitionGateway {
public:
    bool GetCodePartitions(qint32 CodeTypeID, QString &CodeTypeTitle, QString &FirstIndexes, QString &Lens,
                           QString &ErrorMessage) override
    {
        asked << QStringLiteral("partitions %1").arg(CodeTypeID);
        CodeTypeTitle = title;
        FirstIndexes = firstIndexes;
        Lens = lens;
        ErrorMessage = partitionsError;
        return partitionsError.isEmpty();
    }
    void OnGetCoding4Rep(QObject *, qint32 CodeTypeID, TCodingList &CodingList, QString &ErrorMessage, bool Authorized,
                         const QString &Mask, const QString &TitleMask, qint32 RelKeyCodeTypeID,
                         const QString &RelKeyNum, const QString &RelationID, const QString &OnlyLevels,
                         bool OnlyActive) override
    {
        if (raise)
            throw Error(QStringLiteral("سرور پاسخ نداد."));
        const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
        asked << QStringList{QStringLiteral("codes"),
                             QString::number(CodeTypeID),
                             CodingList.GetOrderByString(),
                             flag(Authorized),
                             Mask,
                             TitleMask,
                             QString::number(RelKeyCodeTypeID),
                             RelKeyNum,
                             RelationID,
                             OnlyLevels,
                             flag(OnlyActive)}
                     .join(QLatin1Char('|'));
        ErrorMessage = codesError;
        if (codesError.isEmpty())
            CodingList.SetItems(codes);
    }

    QString title = QStringLiteral("حساب");
    QString firstIndexes = QStringLiteral("1,2,3");
    QString lens = QStringLiteral("1,1,2");
    QString partitionsError;
    QString codesError;
    bool raise = false;
    QList<TCodingItem> codes;
    QStringList asked;
};

TCodingItem Code(const char *num)
{
    TCodingItem item;
    item.Num = QString::fromLatin1(num);
    return item;
}

class CodeManagerTest : public ::testing::Test {
protected:
    FakePartitions gateway;
    TCodeManager manager{gateway};
};

TEST_F(CodeManagerTest, LevelsAndAncestorsFollowThePartitionEnds)
{
    gateway.codes = {Code("1000")};
    // With the fake's default partitions (starts 1,2,3, lengths 1,1,2), loading type 1 gives three
    // partitions. The message from ErrorMessage is printed only if the load fails.
    manager.SetCodeTypeID(1);
    ASSERT_EQ(manager.CodeTypeID(), 1) << manager.ErrorMessage().toStdString();
    ASSERT_EQ(manager.CodePartitionCount(), 3);
    // Index 2 is the third partition, so the indexes are zero-based. The expected value comes from
    // the defaults' third start (3) and third length (2).
    EXPECT_EQ(manager.GetCodePartitions(2), (TCodePartition{3, 2, 3}));

    // Levels end at 1, 2 and 4.
    const struct {
        const char *code;
        int level;
    } levels[] = {
        {"1000", 1}, {"1200", 2}, {"1230", 3}, {"1234", 3}, {"12345", -1}, {"1030", 3},
        {"1", 1},    {"12", 2},   {"0100", 2}, {"", -1},    {"0000", -1},  {"0", -1},
    };
    // The level of a code is its deepest partition that holds a non-zero character. "1030" is
    // level 3: its second partition is "0", but its third is "30". Anything else gets -1: a code
    // longer than the last end ("12345"), an empty code, or a code that is all zeros. Shorter
    // codes still work: "12" is level 2.
    for (const auto &c : levels)
        EXPECT_EQ(manager.GetLevel(QString::fromLatin1(c.code)), c.level) << c.code;

    const struct {
        const char *code;
        int level;
        const char *parent;
    } parents[] = {
        {"1234", 1, "1000"}, {"1234", 2, "1200"}, {"1234", 3, "1234"}, {"123", 1, "100"},
        {"12", 2, "12"},     {"1234", 0, "1234"}, {"1234", 4, "1234"}, {"1234", -1, "1234"},
    };
    // GetParentCode keeps the first `level` partitions, zeroes the rest and keeps the code's
    // length. "1234" at 1 gives "1000", and "123" at 1 gives "100". A level outside 1..3 (0, 4,
    // -1) gives the code back unchanged.
    for (const auto &c : parents)
        EXPECT_EQ(manager.GetParentCode(QString::fromLatin1(c.code), c.level), QString::fromLatin1(c.parent))
            << c.code << " at " << c.level;
}

TEST_F(CodeManagerTest, EverySettingLoadsAgainWithEveryCodeOfTheTypeByNumber)
{
    gateway.codes = {Code("1000"), Code("1100")};
    // The gateway's code list is emptied before the second load. This shows that each
    // SetCodeTypeID asks the gateway again rather than reusing the first answer.
    manager.SetCodeTypeID(1);
    gateway.codes = {};
    manager.SetCodeTypeID(1);
    // The same id loads again, and an empty list is a successful load.
    EXPECT_EQ(manager.CodeTypeID(), 1);
    EXPECT_TRUE(manager.ErrorMessage().isEmpty());
    EXPECT_TRUE(manager.CodingList().isEmpty());
    EXPECT_EQ(manager.CodePartitionCount(), 3);
    EXPECT_EQ(manager.CodeTypeTitle(), QStringLiteral("حساب"));
    // Every code, active or not, ordered by number first.
    const QString codes = QStringLiteral("codes|1|cifNum,cifTitle,cifActive DESC,cifDescription|false|%||-1||||false");
    EXPECT_EQ(gateway.asked,
              (QStringList{QStringLiteral("partitions 1"), codes, QStringLiteral("partitions 1"), codes}));
}

TEST_F(CodeManagerTest, AFailedLoadHoldsNoCodeTypeAndSaysWhy)
{
    // The mismatch message reports how many starts and how many lengths arrived. notNumber quotes
    // the one entry that failed to parse.
    const QString mismatch = QStringLiteral("اطلاعات سطوح کد از سرور نادرست است: 3 آغاز سطح و 2 طول سطح رسید.");
    const auto notNumber = [](const char *entry) {
        return QStringLiteral("اطلاعات سطوح کد از سرور نادرست است: «%1» عدد صحیح نیست.").arg(QString::fromUtf8(entry));
    };
    struct Case {
        const char *what;
        std::function<void(FakePartitions &)> setUp;
        QString message;
        bool keepsPartitions; // the earlier partitions stay
    };
    const Case cases[] = {
        {"partitions refused",
         [](FakePartitions &g) { g.partitionsError = QStringLiteral("نوع کد ۹ تعریف نشده است."); },
         QStringLiteral("نوع کد ۹ تعریف نشده است."), true},
        {"codes refused", [](FakePartitions &g) { g.codesError = QStringLiteral("الگو نادرست است."); },
         QStringLiteral("الگو نادرست است."), false},
        {"codes raise", [](FakePartitions &g) { g.raise = true; }, QStringLiteral("سرور پاسخ نداد."), false},
        {"more starts than lengths", [](FakePartitions &g) { g.lens = QStringLiteral("1,1"); }, mismatch, true},
        {"more lengths than starts",
         [](FakePartitions &g) {
             g.firstIndexes = QStringLiteral("1,2");
             g.lens = QStringLiteral("1,1,2");
         },
         QStringLiteral("اطلاعات سطوح کد از سرور نادرست است: 2 آغاز سطح و 3 طول سطح رسید."), true},
        {"a letter", [](FakePartitions &g) { g.lens = QStringLiteral("1,x,2"); }, notNumber("x"), true},
        {"an empty entry", [](FakePartitions &g) { g.firstIndexes = QStringLiteral("1,,3"); }, notNumber(""), true},
        {"a sign", [](FakePartitions &g) { g.lens = QStringLiteral("1,-1,2"); }, notNumber("-1"), true},
        {"a fraction", [](FakePartitions &g) { g.firstIndexes = QStringLiteral("1,2.5,3"); }, notNumber("2.5"), true},
        {"too large", [](FakePartitions &g) { g.lens = QStringLiteral("1,1,99999999999"); }, notNumber("99999999999"),
         true},
    };
    // Each case gets its own gateway and manager, first loaded with type 1 and a one-item list. A
    // failure is then checked against that known earlier state.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakePartitions gateway;
        // There are two partitions of length 2, starting at 1 and 3. So "1200" is level 1 here,
        // but level 2 under the fake's three-partition defaults.
        gateway.firstIndexes = QStringLiteral("1,3");
        gateway.lens = QStringLiteral("2,2");
        gateway.codes = {Code("1000")};
        TCodeManager manager(gateway);
        manager.SetCodeTypeID(1);
        ASSERT_EQ(manager.CodeTypeID(), 1);

        FakePartitions next;
        next.codes = {Code("2000"), Code("2100")};
        c.setUp(next);
        // The manager was built on this gateway object, so `gateway` is overwritten in place to
        // make the next load see the new answers.
        gateway = next;
        manager.SetCodeTypeID(2);
        // Every failing load leaves CodeTypeID at -1, whether the refusal came from the
        // partitions, the codes or a throw.
        EXPECT_EQ(manager.CodeTypeID(), -1);
        EXPECT_EQ(manager.ErrorMessage(), c.message);
        // Nothing half-read is kept: the partitions are the old ones or all new.
        EXPECT_EQ(manager.CodePartitionCount(), c.keepsPartitions ? 2 : 3);
        EXPECT_EQ(manager.GetLevel(QStringLiteral("1200")), c.keepsPartitions ? 1 : 2);
        // In every case the earlier one-item list survives, because the fake leaves the list alone
        // on error or throw.
        EXPECT_EQ(manager.CodingList().size(), 1);
    }
}

TEST_F(CodeManagerTest, BlanksAroundEntriesAndAnEmptyListRead)
{
    // Spaces around each entry are tolerated.
    gateway.firstIndexes = QStringLiteral(" 1, 2 ,3 ");
    manager.SetCodeTypeID(4);
    EXPECT_EQ(manager.CodeTypeID(), 4);
    EXPECT_EQ(manager.CodePartitionCount(), 3);

    // Both lists are emptied together, so the counts still agree (zero and zero).
    gateway.firstIndexes.clear();
    gateway.lens.clear();
    manager.SetCodeTypeID(4);
    EXPECT_EQ(manager.CodeTypeID(), 4);
    EXPECT_EQ(manager.CodePartitionCount(), 0);
    // With no partitions, no code has a level and GetParentCode hands the code back unchanged.
    EXPECT_EQ(manager.GetLevel(QStringLiteral("1")), -1);
    EXPECT_EQ(manager.GetParentCode(QStringLiteral("12"), 1), QStringLiteral("12"));
}

} // namespace
