// Base tables against a real ztserver: registering, storing and loading a
// table's content, and rows kept one by one with version stamps, where an
// update made on an old version is refused with the stored row sent back.

#include "ServerFixture.h"

#include "records/Serialize.h"
#include "records/Types.h"

#include <gtest/gtest.h>

using namespace harkel;
using harkel::test::fromJson;
using harkel::test::SignedInFixture;
using harkel::test::Str;

namespace {

class BaseTableEndToEnd : public SignedInFixture {
protected:
    template <typename T>
    QString json(const T &value)
    {
        QString error;
        const QString text = TSerialize().Marshall(value, error);
        EXPECT_TRUE(error.isEmpty()) << Str(error);
        return text;
    }

    // The row a reply carries, read as the client reads it.
    static TNTTRow row(const QString &text) { return fromJson<TNTTRow>(text); }
};

TEST_F(BaseTableEndToEnd, RegisterStoreLoadAndRemove)
{
    QString error, list, content;
    ASSERT_TRUE(proxy->RegBaseTable(2, 5, error)) << Str(error);
    ASSERT_TRUE(proxy->RegBaseTable(2, 5, error)); // already there
    EXPECT_FALSE(proxy->RegBaseTable(0, 5, error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(proxy->GetRegBaseTables(list, error));
    EXPECT_EQ(list, QStringLiteral("1,1\n2,5")); // the demo's table first

    const QString rows = QStringLiteral(R"([{"Code":"1","Title":"شعبه یک"}])");
    proxy->SaveBaseTable(2, 5, rows, error);
    EXPECT_TRUE(error.isEmpty()) << Str(error);
    proxy->LoadBaseTable(2, 5, content, error);
    EXPECT_EQ(content, rows);
    // Content that is not JSON, or a table that is not registered, is refused.
    proxy->SaveBaseTable(2, 5, QStringLiteral("[{"), error);
    EXPECT_FALSE(error.isEmpty());
    proxy->SaveBaseTable(9, 9, rows, error);
    EXPECT_FALSE(error.isEmpty());
    proxy->LoadBaseTable(2, 5, content, error);
    EXPECT_EQ(content, rows);
    proxy->LoadBaseTable(9, 9, content, error);
    EXPECT_TRUE(content.isEmpty());
    EXPECT_FALSE(error.isEmpty());

    ASSERT_TRUE(proxy->DelBaseTable(2, 5, error)) << Str(error);
    EXPECT_FALSE(proxy->DelBaseTable(2, 5, error));
    ASSERT_TRUE(proxy->GetRegBaseTables(list, error));
    EXPECT_EQ(list, QStringLiteral("1,1"));
}

TEST_F(BaseTableEndToEnd, RowsInsertUpdateStaleUpdateAndDelete)
{
    const TNTTParams fields = {{QStringLiteral("Code"), QStringLiteral("40"), TNTTParamKind::pkInteger},
                               {QStringLiteral("Rate"), QStringLiteral("2.5"), TNTTParamKind::pkReal},
                               {QStringLiteral("Since"), QStringLiteral("1402/01/05"), TNTTParamKind::pkDateTime},
                               {QStringLiteral("Title"), QStringLiteral("انبار"), TNTTParamKind::pkString}};
    QString rowText = json(TNTTRow{0, QStringLiteral("انبار"), {}, {}, {}});
    QString report;
    ASSERT_EQ(proxy->NTTInsert(QStringLiteral("1,1"), json(fields), rowText, report), 0) << Str(report);
    const TNTTRow inserted = row(rowText);
    EXPECT_GT(inserted.NTTID, 0);
    EXPECT_EQ(inserted.Caption, QStringLiteral("انبار"));
    EXPECT_EQ(inserted.RowVersion, QStringLiteral("1"));
    EXPECT_FALSE(inserted.CreateDate.isEmpty());

    // Two clients hold version 1; the first update wins.
    TNTTRow mine = inserted;
    mine.Caption = QStringLiteral("انبار مرکزی");
    rowText = json(mine);
    ASSERT_EQ(proxy->NTTUpdate(json(fields), rowText, report), 0) << Str(report);
    const TNTTRow updated = row(rowText);
    EXPECT_EQ(updated.RowVersion, QStringLiteral("2"));
    EXPECT_EQ(updated.Caption, QStringLiteral("انبار مرکزی"));
    EXPECT_EQ(updated.CreateDate, inserted.CreateDate);

    TNTTRow theirs = inserted;
    theirs.Caption = QStringLiteral("انبار قدیم");
    rowText = json(theirs);
    EXPECT_EQ(proxy->NTTUpdate(json(fields), rowText, report), 1);
    EXPECT_FALSE(report.isEmpty());
    const TNTTRow current = row(rowText);
    EXPECT_EQ(current.RowVersion, QStringLiteral("2"));
    EXPECT_EQ(current.Caption, QStringLiteral("انبار مرکزی"));

    // Values that do not read as their kind, and fields that are not the
    // record, are refused without a change.
    struct Bad {
        const char *what;
        QString fields;
    } bad[] = {
        {"integer", json(TNTTParams{{QStringLiteral("Code"), QStringLiteral("4x"), TNTTParamKind::pkInteger}})},
        {"real", json(TNTTParams{{QStringLiteral("Rate"), QStringLiteral("2,5"), TNTTParamKind::pkReal}})},
        {"date", json(TNTTParams{{QStringLiteral("Since"), QStringLiteral("1402/13/40"), TNTTParamKind::pkDateTime}})},
        {"not the record", QStringLiteral(R"([{"Name":"Code"}])")},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.what);
        rowText = json(updated);
        EXPECT_EQ(proxy->NTTUpdate(b.fields, rowText, report), 3);
        EXPECT_FALSE(report.isEmpty());
        QString fresh = json(TNTTRow{});
        EXPECT_EQ(proxy->NTTInsert(QStringLiteral("1,1"), b.fields, fresh, report), 3);
    }
    rowText = json(updated);
    ASSERT_EQ(proxy->NTTUpdate(json(fields), rowText, report), 0) << Str(report);
    EXPECT_EQ(row(rowText).RowVersion, QStringLiteral("3"));

    ASSERT_EQ(proxy->NTTDelete(inserted.NTTID, report), 0) << Str(report);
    EXPECT_EQ(proxy->NTTDelete(inserted.NTTID, report), 2);
    EXPECT_FALSE(report.isEmpty());
    rowText = json(row(rowText));
    EXPECT_EQ(proxy->NTTUpdate(json(fields), rowText, report), 2);
}

} // namespace
