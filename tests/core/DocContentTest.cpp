/*
 * Unit tests for the document record types: how TDocData resets and deep-copies, how TJournal and
 * TDocFields compare and report differences, what conversions TDocFields does when it compares and
 * retypes values, and how enums map to and from names and ordinals. Two helpers build the inputs.
 * Fields turns key/value pairs into a TDocFields in the given order. Row builds a journal row in
 * which every field other than account, debt and ID is fixed, so a case can change one field and
 * see whether the comparison still matches. Each test builds its own objects and shares no state.
 */
#include "records/DocContent.h"
#include "core/OrvelUtils.h"

#include <gtest/gtest.h>

using namespace harkel;

namespace {

// Adds the pairs in list order through Add, so a key repeated in the list raises DictionaryError,
// as KeysAreExactAndDuplicatesFail shows. Latin-1 decoding is enough for the ASCII keys used here.
TDocFields Fields(std::initializer_list<std::pair<const char *, Variant>> pairs)
{
    TDocFields f;
    for (const auto &[k, v] : pairs)
        f.Add(QString::fromLatin1(k), v);
    return f;
}

// The other fields are fixed, so two rows built with the same account and debt differ only in ID.
// CreditAmount is zero, so only the debt side carries an amount. RefDate 43910 is a whole day
// number with no time part; the millisecond cases below shift it by fractions of a day.
TJournalRow Row(const char *account, qint64 debt, qint64 id = 1)
{
    TJournalRow r;
    r.AccountNo = QString::fromLatin1(account);
    r.DebtAmount = debt;
    r.CreditAmount = 0;
    r.Description = QStringLiteral("desc");
    r.ID = id;
    r.MoneyKindNo = QStringLiteral("IRR");
    r.RefID = QStringLiteral("R1");
    r.SubjectNo = QStringLiteral("S");
    r.UnitNo = QStringLiteral("U");
    r.RefDate = 43910;
    return r;
}

// Checks the default state, then checks that Clear brings every field back to it. The field and
// journal addresses are taken before Clear, so the test can confirm that Clear empties those same
// objects and does not replace them.
TEST(DocDataTest, NewAndClearedDocumentsAreEmpty)
{
    TDocData doc;
    EXPECT_EQ(doc.SerialID(), 0);
    EXPECT_EQ(doc.State(), TDocState::dsNormal);
    EXPECT_EQ(doc.SaveDate(), 0);
    EXPECT_EQ(doc.DocFields().Count(), 0);
    EXPECT_EQ(doc.Journal().Count(), 0);

    TDocFields *fields = &doc.DocFields();
    TJournal *journal = &doc.Journal();
    doc.SetSerialID(17);
    doc.SetState(TDocState::dsRevoked);
    doc.SetDocNo(QStringLiteral("12"));
    doc.SetDescription(QStringLiteral("x"));
    doc.SetDocDate(43910);
    doc.SetRequestLog({45000.5, QStringLiteral("10.0.0.1"), QStringLiteral("ali")});
    doc.SetRevokeLog({45001, QStringLiteral("10.0.0.1"), QStringLiteral("ali")});
    doc.DocFields().Add(QStringLiteral("A"), 1);
    doc.Journal().Add(Row("1101", 5));
    // SaveDate reads back the time of the request log set above, 45000.5; the document has no
    // separate setter for it.
    EXPECT_EQ(doc.SaveDate(), 45000.5);

    doc.Clear();
    EXPECT_EQ(&doc.DocFields(), fields);
    EXPECT_EQ(&doc.Journal(), journal);
    EXPECT_EQ(doc.DocFields().Count(), 0);
    EXPECT_EQ(doc.Journal().Count(), 0);
    EXPECT_EQ(doc.SerialID(), 0);
    EXPECT_EQ(doc.State(), TDocState::dsNormal);
    EXPECT_EQ(doc.SaveDate(), 0);
    EXPECT_EQ(doc.RevokeLog(), TDocActionLog{});
    EXPECT_TRUE(doc.DocNo().isEmpty() && doc.Description().isEmpty());
    EXPECT_EQ(doc.DocDate(), 0);
}

// Assign copies values into the target's own containers. The target's earlier field "Old" is
// dropped and its TDocFields keeps its address. Later edits to the copy leave the source with one
// field and one row. The copy constructor and self-assignment are checked the same way.
TEST(DocDataTest, AssignIsADeepCopy)
{
    TDocData source;
    source.SetSerialID(5);
    source.SetDocNo(QStringLiteral("N5"));
    source.SetState(TDocState::dsReadOnly);
    source.SetAcceptLog({45000, QStringLiteral("ip"), QStringLiteral("name")});
    source.DocFields().Add(QStringLiteral("Amount"), Variant(Currency::fromScaled(125000)));
    source.Journal().Add(Row("1101", 5));

    TDocData copy;
    copy.DocFields().Add(QStringLiteral("Old"), 1); // replaced by the assign
    TDocFields *fields = &copy.DocFields();
    copy.Assign(source);
    EXPECT_EQ(&copy.DocFields(), fields);
    EXPECT_EQ(copy.SerialID(), 5);
    EXPECT_EQ(copy.DocNo(), QStringLiteral("N5"));
    EXPECT_EQ(copy.State(), TDocState::dsReadOnly);
    EXPECT_EQ(copy.AcceptLog(), source.AcceptLog());
    EXPECT_EQ(copy.DocFields().Keys(), QStringList{QStringLiteral("Amount")});

    // Editing the copy after Assign shows that no container is shared. If one were, the source
    // would now show the value 1, two fields or two rows.
    copy.DocFields().AddOrSetValue(QStringLiteral("Amount"), 1);
    copy.DocFields().Add(QStringLiteral("New"), 2);
    copy.Journal().Add(Row("2202", 9));
    EXPECT_EQ(source.DocFields().Count(), 1);
    EXPECT_EQ(source.DocFields().Items(QStringLiteral("Amount")), Variant(Currency::fromScaled(125000)));
    EXPECT_EQ(source.Journal().Count(), 1);

    TDocData byCopy(source);
    byCopy.Journal().Clear();
    EXPECT_EQ(source.Journal().Count(), 1);
    // If the target were cleared before copying from itself, the journal would come back empty.
    source.Assign(source); // self-assignment keeps everything
    EXPECT_EQ(source.Journal().Count(), 1);
}

// IsSameAs writes a description of the difference into diff and empties it on a match, overwriting
// whatever it held ("stale"). Counts are compared first. Rows are then compared without ID and
// without Latin letter case, with RefDate compared to the millisecond.
TEST(JournalTest, IsSameAs)
{
    TJournal empty1, empty2;
    QString diff = QStringLiteral("stale");
    EXPECT_TRUE(empty1.IsSameAs(empty2, diff));
    EXPECT_TRUE(diff.isEmpty());

    TJournal two, three;
    for (int i = 0; i < 2; ++i)
        two.Add(Row("1101", i));
    for (int i = 0; i < 3; ++i)
        three.Add(Row("1101", i));
    // Two rows against three: diff is the count message built from both counts.
    EXPECT_FALSE(two.IsSameAs(three, diff));
    EXPECT_EQ(diff, QStringLiteral("Count mismatch 2 <> 3"));

    TJournal a, b;
    a.Add(Row("ab01", 10, 1));
    b.Add(Row("AB01", 10, 99)); // ID and Latin case do not count
    EXPECT_TRUE(a.IsSameAs(b, diff));
    EXPECT_TRUE(diff.isEmpty());

    TJournalRow late = Row("ab01", 10, 1);
    // Half a millisecond, expressed as a fraction of a day: 0.5 / 86400000. At millisecond
    // resolution it is the same time as the original, so the rows still match.
    late.RefDate += 0.5 / 86400000.0; // half a millisecond later is the same time
    TJournal c;
    c.Add(late);
    EXPECT_TRUE(a.IsSameAs(c, diff));

    TJournal d;
    d.Add(Row("ab01", 11, 2));
    // On a row mismatch, diff holds both rows with every field named, joined by the pair written
    // as \n\r. ID is printed even though it is not compared, and RefDate is printed as a Jalali
    // date.
    EXPECT_FALSE(a.IsSameAs(d, diff));
    EXPECT_EQ(diff, QStringLiteral("ID: 1, CreditAmount: 0, DebtAmount: 10, Description: desc, MoneyKindNo: IRR, "
                                   "RefID: R1, SubjectNo: S, UnitNo: U, RefDate: 1399/01/01, AccountNo: ab01\n\r"
                                   "ID: 2, CreditAmount: 0, DebtAmount: 11, Description: desc, MoneyKindNo: IRR, "
                                   "RefID: R1, SubjectNo: S, UnitNo: U, RefDate: 1399/01/01, AccountNo: ab01"));
}

// Each case changes one field of an otherwise identical row and states whether the journals should
// still match. Both the result and the emptiness of diff must agree with that expectation. The
// time steps are fractions of a day: 1.0 / 86400000.0 is one millisecond and 1.0 / 86400.0 is one
// second.
TEST(JournalTest, WhatMakesRowsDiffer)
{
    const struct {
        const char *name;
        void (*change)(TJournalRow &);
        bool same;
    } cases[] = {
        {"id only", [](TJournalRow &r) { r.ID = 77; }, true},
        {"half a millisecond", [](TJournalRow &r) { r.RefDate += 0.5 / 86400000.0; }, true},
        {"one millisecond", [](TJournalRow &r) { r.RefDate += 1.0 / 86400000.0; }, false},
        {"one second", [](TJournalRow &r) { r.RefDate += 1.0 / 86400.0; }, false},
        {"another day", [](TJournalRow &r) { r.RefDate += 1; }, false},
        {"credit", [](TJournalRow &r) { r.CreditAmount = 1; }, false},
        {"description case", [](TJournalRow &r) { r.Description = QStringLiteral("DESC"); }, true},
        {"money kind case", [](TJournalRow &r) { r.MoneyKindNo = QStringLiteral("irr"); }, true},
        {"money kind text", [](TJournalRow &r) { r.MoneyKindNo = QStringLiteral("USD"); }, false},
        {"ref id case", [](TJournalRow &r) { r.RefID = QStringLiteral("r1"); }, true},
        {"subject case", [](TJournalRow &r) { r.SubjectNo = QStringLiteral("s"); }, true},
        {"unit case", [](TJournalRow &r) { r.UnitNo = QStringLiteral("u"); }, true},
        {"unit text", [](TJournalRow &r) { r.UnitNo = QStringLiteral("V"); }, false},
    };
    for (const auto &c : cases) {
        TJournal a, b;
        TJournalRow row = Row("ab01", 10, 1);
        a.Add(row);
        // The row is added to a before it is changed, so a holds the original and b the changed
        // copy.
        c.change(row);
        b.Add(row);
        QString diff;
        EXPECT_EQ(a.IsSameAs(b, diff), c.same) << c.name;
        EXPECT_EQ(diff.isEmpty(), c.same) << c.name;
    }
    // Only Latin case is folded: Persian letter variants are different text.
    TJournal arabic, persian;
    // The two descriptions differ only in their last letter, the Arabic and the Persian form of
    // yeh. The journal comparison does not apply the folding that SameFarsiText does, so the
    // journals differ.
    TJournalRow row = Row("1", 1);
    row.Description = QString::fromUtf16(u"\u0639\u0644\u064A");
    arabic.Add(row);
    row.Description = QString::fromUtf16(u"\u0639\u0644\u06CC");
    persian.Add(row);
    QString diff;
    EXPECT_FALSE(arabic.IsSameAs(persian, diff));
}

// Rows come back in insertion order. GetRow checks its index against the row count and throws
// std::out_of_range for negative or past-the-end values.
TEST(JournalTest, RowsKeepOrderAndIndexIsChecked)
{
    TJournal j;
    j.Add(Row("1", 1));
    j.Add(Row("2", 2));
    EXPECT_EQ(j.Row(0).AccountNo, QStringLiteral("1"));
    EXPECT_EQ(j.GetRow(1).DebtAmount, 2);
    EXPECT_THROW(j.GetRow(2), std::out_of_range);
    EXPECT_THROW(j.GetRow(-1), std::out_of_range);
}

// Keys match exactly, case included, so "Amount" and "amount" are two entries. Adding a key that
// already exists throws DictionaryError and keeps the first value.
TEST(DocFieldsTest, KeysAreExactAndDuplicatesFail)
{
    TDocFields f;
    f.Add(QStringLiteral("Amount"), 1);
    f.Add(QStringLiteral("amount"), 2);
    EXPECT_EQ(f.Count(), 2);
    EXPECT_THROW(f.Add(QStringLiteral("Amount"), 3), DictionaryError);
    EXPECT_EQ(f.Items(QStringLiteral("Amount")), Variant(1));
}

// The right value is converted to the type of the left value before the two are compared. So text
// "5" matches integer 5 from either side, scaled currency 25000 matches 2.5, and true matches
// "True". Keys must match exactly and counts must agree.
TEST(DocFieldsTest, IsSameAsConvertsToTheLeftType)
{
    const struct {
        const char *name;
        TDocFields left;
        TDocFields right;
        bool same;
    } cases[] = {
        {"int vs text", Fields({{"A", 5}}), Fields({{"A", Variant("5")}}), true},
        {"text vs int", Fields({{"A", Variant("5")}}), Fields({{"A", 5}}), true},
        {"text vs other int", Fields({{"A", Variant("5")}}), Fields({{"A", 6}}), false},
        {"count mismatch", Fields({{"A", 1}}), Fields({{"A", 1}, {"B", 2}}), false},
        {"key case", Fields({{"A", 1}}), Fields({{"a", 1}}), false},
        {"double vs text", Fields({{"A", 2.5}}), Fields({{"A", Variant("2.5")}}), true},
        {"currency vs double", Fields({{"A", Variant(Currency::fromScaled(25000))}}), Fields({{"A", 2.5}}), true},
        {"bool vs text", Fields({{"A", true}}), Fields({{"A", Variant("True")}}), true},
        {"date vs number", Fields({{"A", Variant::fromDateTime(43910)}}), Fields({{"A", 43910}}), true},
        {"empty vs empty", Fields({{"A", Variant()}}), Fields({{"A", Variant()}}), true},
        {"null vs null", Fields({{"A", Variant::null()}}), Fields({{"A", Variant::null()}}), true},
        // Empty and null carry no value to convert to: they equal only themselves.
        {"null vs int", Fields({{"A", Variant::null()}}), Fields({{"A", 5}}), false},
        {"empty vs int", Fields({{"A", Variant()}}), Fields({{"A", 0}}), false},
        {"int vs empty", Fields({{"A", 0}}), Fields({{"A", Variant()}}), false},
        {"text vs null", Fields({{"A", Variant("")}}), Fields({{"A", Variant::null()}}), false},
        {"two empty", TDocFields(), TDocFields(), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.left.IsSameAs(c.right), c.same) << c.name;
}

TEST(DocFieldsTest, FailedConversionReachesTheCaller)
{
    // A conversion that cannot succeed, "abc" to an integer, is not treated as a mismatch: the
    // VariantError escapes from IsSameAs, GetNotEqualKeys and ValueAsType. With text on the left,
    // "5" against "abc" is an ordinary text comparison and simply gives false.
    const TDocFields ints = Fields({{"A", 5}});
    const TDocFields texts = Fields({{"A", Variant("abc")}});
    EXPECT_THROW(ints.IsSameAs(texts), VariantError);
    QStringList keys;
    EXPECT_THROW(ints.GetNotEqualKeys(texts, keys), VariantError);
    TDocFields converted = texts;
    EXPECT_THROW(converted.ValueAsType(ints), VariantError);
    EXPECT_FALSE(texts.IsSameAs(ints)); // text is the left type: "5" != "abc"
}

// GetNotEqualKeys replaces the list's contents. It lists keys found on only one side and keys
// whose values differ, here A, B and C. Values are compared with the same left-type conversion, so
// 1 against "1" and "2" against 2 add nothing.
TEST(DocFieldsTest, GetNotEqualKeys)
{
    QStringList keys = {QStringLiteral("stale")};
    Fields({{"A", 1}, {"B", 2}}).GetNotEqualKeys(Fields({{"B", 3}, {"C", 4}}), keys);
    EXPECT_EQ(keys, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));

    Fields({{"A", 1}, {"B", Variant("2")}}).GetNotEqualKeys(Fields({{"A", Variant("1")}, {"B", 2}}), keys);
    EXPECT_TRUE(keys.isEmpty());

    // Keys differing only in case are different keys and are both listed.
    Fields({{"A", 1}}).GetNotEqualKeys(Fields({{"a", 1}}), keys);
    EXPECT_EQ(keys, (QStringList{QStringLiteral("A"), QStringLiteral("a")}));
}

// GetList appends one name=value line per field. When the list already has a line for that name,
// matched without regard to case, the value is added after a comma, so "A=1" plus field "a" gives
// "A=1, 2". A double loses its trailing zeros, a bool prints as True, null prints as nothing and a
// date time prints as an ISO date.
TEST(DocFieldsTest, GetListAppendsAndMerges)
{
    QStringList list = {QStringLiteral("A=1")};
    TDocFields f;
    f.Add(QStringLiteral("a"), 2); // the list's name lookup ignores case
    f.Add(QStringLiteral("Price"), 1234.5);
    f.Add(QStringLiteral("Paid"), true);
    f.Add(QStringLiteral("Nothing"), Variant::null());
    f.Add(QStringLiteral("Day"), Variant::fromDateTime(43910));
    f.Add(QStringLiteral("Name"), Variant(u"\u0639\u0644\u06CC"));
    f.GetList(list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("A=1, 2"), QStringLiteral("Price=1234.5"), QStringLiteral("Paid=True"),
                                 QStringLiteral("Nothing="), QStringLiteral("Day=2020-03-20"),
                                 QStringLiteral("Name=") + QString::fromUtf16(u"\u0639\u0644\u06CC")}));
}

// ValueAsType converts each of its own values to the type held under the same key in the
// reference. So "12" becomes qint64 12 and "1403" becomes double 1403.0. Keys absent from the
// reference, or held as null there, keep their value, and keys found only in the reference are not
// added.
TEST(DocFieldsTest, ValueAsTypeTakesTheReferenceTypes)
{
    TDocFields f = Fields({{"A", Variant("12")}, {"B", Variant("1403")}, {"C", Variant("x")}, {"D", 7}});
    f.ValueAsType(Fields({{"A", qint64(0)}, {"B", 1.5}, {"D", Variant::null()}, {"E", 1}}));
    EXPECT_EQ(f.Items(QStringLiteral("A")), Variant(qint64(12)));
    EXPECT_EQ(f.Items(QStringLiteral("B")), Variant(1403.0));
    EXPECT_EQ(f.Items(QStringLiteral("C")), Variant("x")); // not in the reference
    EXPECT_EQ(f.Items(QStringLiteral("D")), Variant(7));   // a null reference has no type
    EXPECT_FALSE(f.ContainsKey(QStringLiteral("E")));
}

// Names are the enumerator identifiers. The FromName lookups ignore case, so "DCTEMP" reads as
// dcTemp, and they give std::nullopt for an unknown name. DocStateFromOrdinal rejects both 3 and
// -1.
TEST(EnumNamesTest, WireNamesRoundTrip)
{
    EXPECT_EQ(EnumName(TDocCategory::dcArchive), QStringLiteral("dcArchive"));
    EXPECT_EQ(EnumName(TNavAction::naGoto), QStringLiteral("naGoto"));
    EXPECT_EQ(EnumName(TErrorLevel::elExplicitError), QStringLiteral("elExplicitError"));
    for (auto v : {TErrorLevel::elNone, TErrorLevel::elInformation, TErrorLevel::elWarning, TErrorLevel::elError,
                   TErrorLevel::elExplicitError})
        EXPECT_EQ(ErrorLevelFromName(EnumName(v)), v);
    for (auto v :
         {TNavAction::naNext, TNavAction::naLast, TNavAction::naPrior, TNavAction::naFirst, TNavAction::naGoto})
        EXPECT_EQ(NavActionFromName(EnumName(v)), v);
    EXPECT_EQ(DocCategoryFromName(QStringLiteral("DCTEMP")), TDocCategory::dcTemp);
    EXPECT_EQ(ErrorLevelFromName(QStringLiteral("elFatal")), std::nullopt);
    EXPECT_EQ(DocStateFromOrdinal(2), TDocState::dsRevoked);
    EXPECT_EQ(DocStateFromOrdinal(3), std::nullopt);
    EXPECT_EQ(DocStateFromOrdinal(-1), std::nullopt);
}

} // namespace
