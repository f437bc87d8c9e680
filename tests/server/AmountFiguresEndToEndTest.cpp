// The journal rule's too-large text as a real ztserver sends it back: the
// amount named as the client sent it, whatever its field type makes of it,
// and cut short past 40 characters.

#include "ServerFixture.h"
#include "SideDb.h"

#include "rpc/RpcJson.h"

#include <gtest/gtest.h>

using namespace harkel;
using harkel::rpc::RpcJson;
using harkel::test::SideDb;
using harkel::test::SignedInFixture;
using harkel::test::Str;

namespace {

const QString kVoucher = QStringLiteral("Voucher");

QString TooLarge(const QString &figure)
{
    return QStringLiteral("مبلغ %1 بزرگتر از آن است که در این فیلد جا شود.").arg(figure);
}

// A voucher's fields as JSON text, its debit and credit the text sent with
// the field type.
QString Voucher(const QString &amount, TVarType type)
{
    TDocFields f;
    f.Add(QStringLiteral("DocDate"), Variant::fromDateTime(45500));
    f.Add(QStringLiteral("Description"), Variant(QStringLiteral("مبلغ بلند")));
    f.Add(QStringLiteral("AccountNo"), Variant(QStringLiteral("1101")));
    f.Add(QStringLiteral("CreditAccountNo"), Variant(QStringLiteral("4101")));
    f.Add(QStringLiteral("Debit"), Variant(amount));
    f.Add(QStringLiteral("Credit"), Variant(amount));
    QString error;
    RpcJson fields;
    EXPECT_TRUE(rpc::parseJson(TSerialize().Marshall(f, error).toUtf8(), fields));
    for (RpcJson &field : fields)
        if (field["FieldName"] == "Debit" || field["FieldName"] == "Credit")
            field["FieldType"] = std::to_string(type);
    return QString::fromUtf8(rpc::dumpJson(fields));
}

class AmountFiguresEndToEnd : public SignedInFixture {};

// Every figure sent, as a double, a 64-bit integer or a text: the check and
// the store name it as it was sent, and store nothing.
TEST_F(AmountFiguresEndToEnd, ATooLargeAmountIsNamedAsItWasSent)
{
    const QString digits = QStringLiteral("1234567890").repeated(2000);
    SideDb side(dbPath());
    const auto documents = [&] { return side.count(QStringLiteral("SELECT count(*) FROM documents")); };
    const int before = documents();
    const struct {
        const char *what;
        QString sent;
        TVarType type;
        QString named;
    } cases[] = {
        {"2^63-1 as a double", QStringLiteral("9223372036854775807"), varDouble, QStringLiteral("9223372036854775807")},
        {"1e23 as a double", QStringLiteral("1e23"), varDouble, QStringLiteral("1e23")},
        {"1e300 as a double", QStringLiteral("1e300"), varDouble, QStringLiteral("1e300")},
        {"1e400 as a double", QStringLiteral("1e400"), varDouble, QStringLiteral("1e400")},
        {"1e23 as a 64-bit integer", QStringLiteral("1e23"), varInt64, QStringLiteral("1e23")},
        {"1e23 as text", QStringLiteral("1e23"), varUString, QStringLiteral("1e23")},
        {"an exponent of many digits as text", QStringLiteral("123456789012345678901e3"), varUString,
         QStringLiteral("123456789012345678901e3")},
        {"20,000 digits as text", digits, varUString, digits.left(40) + QChar(0x2026)},
        {"20,000 digits as a double", digits, varDouble, digits.left(40) + QChar(0x2026)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString json = Voucher(c.sent, c.type);
        QString error;
        EXPECT_EQ(proxy->TempSaveDoc(0, kVoucher, json, error), -1);
        EXPECT_TRUE(error.contains(TooLarge(c.named))) << Str(error.left(400));
        EXPECT_LT(error.size(), 1000);
        QString errors, warnings, infos;
        EXPECT_EQ(proxy->CheckDocConsistency(kVoucher, 0, json, true, errors, warnings, infos), u"elError");
        EXPECT_TRUE(errors.contains(TooLarge(c.named))) << Str(errors.left(400));
        EXPECT_LT(errors.size(), 1000);
    }
    EXPECT_EQ(documents(), before);
}

} // namespace
