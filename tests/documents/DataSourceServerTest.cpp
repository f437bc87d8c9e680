// The program's data source against a real ztserver: where each operation
// reports its failure, a clone the server's rules refuse, and the locks as a
// second client sees them.

#include "AdminServerFixture.h"

#include "documents/ClientDataSources.h"

#include <gtest/gtest.h>

using namespace harkel;
using harkel::test::Str;

namespace {

const QString kVoucher = QStringLiteral("Voucher");
const QString kReLoginFailed = QStringLiteral("خطا در کسب مجوز دسترسی کاربر به سرور!");

class DataSourceServerTest : public test::AdminServerFixture {
protected:
    // The temporary vouchers as the data source lists them.
    TDocList TempList()
    {
        TDocList list;
        source->GetDocList(kVoucher, TDocCategory::dcTemp, TDocFields(), list);
        EXPECT_TRUE(source->ErrorMessage().isEmpty()) << Str(source->ErrorMessage());
        return list;
    }

    // The state in which the other client opens the document for editing;
    // it lets go of its own locks afterwards.
    TDocState StateSeenByOther(qint64 serialID)
    {
        TDocData doc;
        qint64 lock = -1;
        QString message;
        EXPECT_EQ(other->GetDoc(serialID, kVoucher, TDocCategory::dcTemp, TNavAction::naGoto, doc, lock, message, true),
                  serialID)
            << Str(message);
        other->UnLockDocAll(-1);
        return doc.State();
    }

    void SetUp() override
    {
        AdminServerFixture::SetUp();
        source = std::make_unique<TClientDataSource>(*dm);
    }

    std::unique_ptr<TClientDataSource> source;
};

TEST_F(DataSourceServerTest, FailingReadsReportThroughTheCallersTextOnly)
{
    // A refused temporary save leaves a text in the data source->
    TDocFields noDate;
    noDate.Add(QStringLiteral("Description"), Variant(QStringLiteral("بدون تاریخ")));
    ASSERT_EQ(source->TempSave(0, kVoucher, noDate), -1);
    const QString earlier = source->ErrorMessage();
    ASSERT_FALSE(earlier.isEmpty());

    auto channel = connect();
    setFault(*channel, QStringLiteral("ReLogin=result:false"));
    TDocData doc;
    qint64 lock = 77;
    QString text;
    EXPECT_EQ(source->GetDoc(0, kVoucher, TDocCategory::dcTemp, TNavAction::naFirst, doc, lock, text, true), -1);
    EXPECT_EQ(text, kReLoginFailed);
    EXPECT_EQ(source->ErrorMessage(), earlier);
    text.clear();
    EXPECT_EQ(source->GetEdgyDocID(kVoucher, TDocCategory::dcTemp, TNavAction::naLast, text), -1);
    EXPECT_EQ(text, kReLoginFailed);
    EXPECT_EQ(source->ErrorMessage(), earlier);
    EXPECT_FALSE(source->UnLockDocAll(-1));
    EXPECT_EQ(source->ErrorMessage(), earlier);
    // An operation that reports through the data source replaces the text.
    EXPECT_FALSE(source->Delete(1, kVoucher));
    EXPECT_EQ(source->ErrorMessage(), kReLoginFailed);
    setFault(*channel, QStringLiteral("ReLogin=none"));

    // The operations the client does not carry out answer false with no text.
    QString untouched = QStringLiteral("بدون تغییر");
    EXPECT_FALSE(source->SaveImportResult(m_dir.filePath(QStringLiteral("r.xlsx")), untouched));
    EXPECT_EQ(untouched, QStringLiteral("بدون تغییر"));
    EXPECT_TRUE(source->ErrorMessage().isEmpty());
    ASSERT_FALSE(source->Delete(1, kVoucher));
    EXPECT_FALSE(source->SaveSampleFile4Import(kVoucher, {}, m_dir.filePath(QStringLiteral("s.xlsx"))));
    EXPECT_TRUE(source->ErrorMessage().isEmpty());
    ASSERT_FALSE(source->Delete(1, kVoucher));
    // Without the program's export module the export fails with its reason.
    EXPECT_FALSE(
        source->ExportDocs(kVoucher, TDocCategory::dcTemp, {}, TDocFields(), m_dir.filePath(QStringLiteral("e.xlsx"))));
    EXPECT_TRUE(source->ErrorMessage().endsWith(QStringLiteral("استخراج انجام نشد")));
    // The importer of workbooks is the data source's own, at its first stage.
    ASSERT_NE(source->FileImporter(), nullptr);
    EXPECT_EQ(source->FileImporter()->ImportStage(), TImportStage::isImSourceFile);
}

TEST_F(DataSourceServerTest, CloneTheRulesRefuseCreatesNothing)
{
    const TDocList before = TempList();
    TDocFields noDescription;
    noDescription.Add(QStringLiteral("DocDate"), Variant::fromDateTime(45500));
    noDescription.Add(QStringLiteral("AccountNo"), Variant(QStringLiteral("1101")));
    noDescription.Add(QStringLiteral("CreditAccountNo"), Variant(QStringLiteral("4101")));
    noDescription.Add(QStringLiteral("Debit"), Variant(qint64(10)));
    noDescription.Add(QStringLiteral("Credit"), Variant(qint64(10)));
    EXPECT_EQ(source->Clone(kVoucher, noDescription), -1);
    EXPECT_TRUE(source->ErrorMessage().contains(QStringLiteral("مقدار «شرح سند» (Description) وارد نشده است.")))
        << Str(source->ErrorMessage());
    EXPECT_EQ(TempList(), before);

    // A clone the rules accept is a new temporary document; the text is empty.
    TDocFields fine = noDescription;
    fine.Add(QStringLiteral("Description"), Variant(QStringLiteral("کپی")));
    const qint64 id = source->Clone(kVoucher, fine);
    ASSERT_GT(id, 0) << Str(source->ErrorMessage());
    EXPECT_TRUE(source->ErrorMessage().isEmpty());
    const TDocList after = TempList();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.last().SerialID, id);
    EXPECT_EQ(after.last().Description, QStringLiteral("کپی"));
}

TEST_F(DataSourceServerTest, UnlockingAllButOneAsASecondClientSeesIt)
{
    QString text;
    const qint64 first = source->GetEdgyDocID(kVoucher, TDocCategory::dcTemp, TNavAction::naFirst, text);
    ASSERT_GT(first, 0) << Str(text);
    TDocData doc;
    qint64 firstLock = -1, secondLock = -1;
    const qint64 second =
        source->GetDoc(first, kVoucher, TDocCategory::dcTemp, TNavAction::naNext, doc, secondLock, text, true);
    ASSERT_GT(second, first) << Str(text);
    ASSERT_EQ(source->GetDoc(first, kVoucher, TDocCategory::dcTemp, TNavAction::naGoto, doc, firstLock, text, true),
              first);
    ASSERT_NE(firstLock, secondLock);
    EXPECT_EQ(StateSeenByOther(first), TDocState::dsReadOnly);
    EXPECT_EQ(StateSeenByOther(second), TDocState::dsReadOnly);

    EXPECT_TRUE(source->UnLockDocAll(firstLock));
    EXPECT_EQ(StateSeenByOther(first), TDocState::dsReadOnly);
    EXPECT_EQ(StateSeenByOther(second), TDocState::dsNormal);

    EXPECT_TRUE(source->UnLockDocAll(-1));
    EXPECT_EQ(StateSeenByOther(first), TDocState::dsNormal);
    EXPECT_EQ(StateSeenByOther(second), TDocState::dsNormal);
}

} // namespace
