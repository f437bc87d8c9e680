/*
 * Tests TVariantDictionary. Keys keep insertion order through AddOrSetValue and Remove, lookup is
 * exact and case sensitive, duplicate adds and missing keys throw DictionaryError without changing
 * anything, and copies are independent.
 */
#include "variant/VariantDictionary.h"

#include <gtest/gtest.h>

using namespace harkel;

namespace {

TEST(VariantDictionaryTest, KeepsInsertionOrderThroughSetAndRemove)
{
    TVariantDictionary d;
    for (const char *k : {"Zeta", "alpha", "Beta", "gamma"})
        d.Add(QString::fromLatin1(k), Variant(k));
    // For an existing key only the value is replaced and its position stays; a new key such as
    // delta is appended at the end.
    d.AddOrSetValue(QStringLiteral("alpha"), 1); // keeps its place
    EXPECT_TRUE(d.Remove(QStringLiteral("Beta")));
    // Removing an absent key returns false rather than throwing.
    EXPECT_FALSE(d.Remove(QStringLiteral("Beta")));
    d.AddOrSetValue(QStringLiteral("delta"), 2);
    EXPECT_EQ(d.Keys(), (QStringList{QStringLiteral("Zeta"), QStringLiteral("alpha"), QStringLiteral("gamma"),
                                     QStringLiteral("delta")}));
    // The index follows the removal.
    EXPECT_EQ(d.Items(QStringLiteral("gamma")), Variant("gamma"));
    EXPECT_EQ(d.Items(QStringLiteral("delta")), Variant(2));
    EXPECT_EQ(d.Items(QStringLiteral("alpha")), Variant(1));
    EXPECT_EQ(d.Count(), 4);
}

TEST(VariantDictionaryTest, ExactKeysDuplicatesAndMissingKeys)
{
    TVariantDictionary d;
    d.Add(QStringLiteral("Key"), 1);
    d.Add(QStringLiteral("KEY"), 2);
    d.Add(QString::fromUtf16(u"\u06A9\u062F"), 3); // keheh
    // Keys compare code unit by code unit, so two similar-looking letters remain two keys.
    d.Add(QString::fromUtf16(u"\u0643\u062F"), 4); // Arabic kaf: another key
    EXPECT_EQ(d.Count(), 4);
    EXPECT_THROW(d.Add(QStringLiteral("Key"), 5), DictionaryError);
    EXPECT_EQ(d.Items(QStringLiteral("Key")), Variant(1)); // the failed add changed nothing
    EXPECT_THROW(d.Items(QStringLiteral("key")), DictionaryError);
    Variant v(99);
    // On a miss TryGetValue returns false and leaves the out value as it was.
    EXPECT_FALSE(d.TryGetValue(QStringLiteral("key"), v));
    EXPECT_EQ(v, Variant(99));
    EXPECT_TRUE(d.TryGetValue(QStringLiteral("KEY"), v));
    EXPECT_EQ(v, Variant(2));
    EXPECT_EQ(d.Find(QStringLiteral("nothing")), nullptr);
    d.Clear();
    EXPECT_EQ(d.Count(), 0);
    EXPECT_FALSE(d.ContainsKey(QStringLiteral("Key")));
    d.Add(QStringLiteral("Key"), 1); // usable after Clear
}

TEST(VariantDictionaryTest, CopiesAreIndependent)
{
    TVariantDictionary a;
    a.Add(QStringLiteral("x"), 1);
    // The copy is changed afterwards, and the original must not see the change.
    TVariantDictionary b = a;
    b.AddOrSetValue(QStringLiteral("x"), 2);
    b.Add(QStringLiteral("y"), 3);
    EXPECT_EQ(a.Items(QStringLiteral("x")), Variant(1));
    EXPECT_FALSE(a.ContainsKey(QStringLiteral("y")));
    EXPECT_NE(a, b);
}

} // namespace
