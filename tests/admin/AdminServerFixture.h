#pragma once

// A ztserver with the demo data, the program's data module logged in as the
// administrator (dmMain), a second data module logged in as the accounting
// supervisor (another client), and the scripted prompter.

#include "Database.h"
#include "FakePrompter.h"
#include "ServerFixture.h"
#include "core/dmMain.h"

#include <QCoreApplication>

#include <memory>

namespace harkel::test {

class AdminServerFixture : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        ASSERT_EQ(dmMain, nullptr);
        dm = SignIn(server::Database::adminUserName());
        ASSERT_EQ(dmMain, dm.get());
        other = SignIn(QStringLiteral("سرپرست"));
    }

    void TearDown() override
    {
        // Pages the test released go before the data modules.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        other.reset();
        dm.reset();
        server->context().database.releaseThreadConnection();
        ServerFixture::TearDown();
    }

    // A data module past the admission check and logged in as the user.
    std::unique_ptr<TdmMain> SignIn(const QString &user)
    {
        return SignedInModule(server->port(), m_dir.filePath(QStringLiteral("fenwa.dat")), user);
    }

    // The codes of the type as the other client reads them, by number.
    TCodingList ServerCodes(int codeType)
    {
        TCodingList list;
        list.SetOrderBy(TCodingItemField::cifNum, 1);
        QString message;
        other->OnGetCoding4Rep(nullptr, codeType, list, message, false, QStringLiteral("%"), QString(), -1, QString(),
                               QString(), QString(), false);
        EXPECT_TRUE(message.isEmpty()) << Str(message);
        return list;
    }

    // The other client's copy of one code.
    TCodingItem ServerCode(int codeType, const QString &num)
    {
        for (const TCodingItem &code : ServerCodes(codeType))
            if (code.Num == num)
                return code;
        return {};
    }

    FakePrompter prompter;
    ScopedPrompter scoped{prompter};
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<TdmMain> other;
};

} // namespace harkel::test
