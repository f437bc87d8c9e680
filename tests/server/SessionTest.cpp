// Passports and version stamps: how they are made, kept, expired and released.

#include "Passports.h"
#include "VersionStamp.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>

using harkel::server::newVersionStamp;
using harkel::server::PassportStore;

namespace {

// Every one of the 32 hexadecimal digits of the tokens varies among them: no
// bit of the 128 is left constant by the generator.
void expectEveryDigitRandom(const std::function<QString()> &make)
{
    QList<QString> tokens;
    for (int i = 0; i < 64; ++i)
        tokens << make();
    for (const QString &t : tokens)
        ASSERT_EQ(t.size(), 32) << t.toStdString();
    for (int digit = 0; digit < 32; ++digit) {
        QSet<QChar> seen;
        for (const QString &t : tokens)
            seen.insert(t.at(digit));
        EXPECT_GT(seen.size(), 1) << "digit " << digit << " is always " << tokens.first().at(digit).toLatin1();
    }
}

} // namespace

TEST(Tokens, PassportsAndVersionStampsCarry128RandomBits)
{
    PassportStore store;
    expectEveryDigitRandom([&] { return store.issue(QStringLiteral("{U}"), QStringLiteral("u")); });
    expectEveryDigitRandom([] { return newVersionStamp(); });
}
