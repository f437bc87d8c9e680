// The main data module against a real ztserver on loopback: admission, login,
// settings and logo, a dataset, a bad password, an expired passport and a
// code edited by two clients at once.

#include "ServerFixture.h"

#include "Database.h"
#include "core/dmMain.h"

#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

using harkel::TdmMain;
using harkel::server::Database;
using harkel::test::ServerFixture;

namespace {

const QString kSep = QStringLiteral("\n\r");
const QString kReLoginFailed = QStringLiteral("خطا در کسب مجوز دسترسی کاربر به سرور!");

class DmMainEndToEnd : public ServerFixture {
protected:
    // A data module whose profile points at the test server.
    std::unique_ptr<TdmMain> makeModule(quint16 port)
    {
        auto dm = std::make_unique<TdmMain>(nullptr, m_dir.filePath(QStringLiteral("fenwa.dat")));
        EXPECT_TRUE(harkel::test::SaveTestProfile(dm->SysInfo(), QStringLiteral("Test"), port));
        return dm;
    }

    // The start page's sequence: admission, login, settings; each followed by a disconnect.
    void signIn(TdmMain &dm, const QString &password, qint32 loginCode)
    {
        QString message;
        ASSERT_EQ(dm.CanUseZTServer(message), 0) << message.toStdString();
        dm.Disconnect();
        ASSERT_EQ(dm.Login(Database::adminUserName(), password, message), loginCode) << message.toStdString();
        dm.Disconnect();
    }
};

TEST_F(DmMainEndToEnd, StartPageSequence)
{
    auto dm = makeModule(server->port());
    signIn(*dm, Database::demoPassword(), 0);
    EXPECT_EQ(dm->AutoUpdateServer(), QStringList{QStringLiteral("DoAutoUpdate=False")});
    EXPECT_EQ(dm->SysCategory(), QString());
    EXPECT_EQ(dm->UserName(), Database::adminUserName());
    EXPECT_TRUE(dm->AccessManager().GetRight(QStringLiteral("DocVoucher"), QStringLiteral("Save")).Enabled);

    QString message;
    ASSERT_TRUE(dm->InitClientSettings(message)) << message.toStdString();
    EXPECT_EQ(dm->ClientSettings->OrganizationTitle(), QStringLiteral("شرکت نمونه"));
    EXPECT_TRUE(dm->ClientSettings->OrganizationLogo().startsWith("\x89PNG"));
    EXPECT_FALSE(dm->Connected());
    EXPECT_EQ(dm->Params().Value(QStringLiteral("Port")), QStringLiteral("0"));

    // A document dataset connects as it opens and disconnects as it closes.
    dm->cdsLog.ParamByName(QStringLiteral("UserLogin")).SetValue(harkel::Variant(true));
    dm->cdsLog.Open();
    EXPECT_TRUE(dm->Connected());
    ASSERT_FALSE(dm->cdsLog.Eof());
    EXPECT_EQ(dm->cdsLog.FieldByName(QStringLiteral("LogTitle")).AsString(), QStringLiteral("ورود به نرم افزار"));
    EXPECT_EQ(dm->cdsLog.FieldByName(QStringLiteral("UserName")).AsString(), Database::adminUserName());
    EXPECT_EQ(dm->cdsLog.FieldByName(QStringLiteral("IP")).AsString(), QStringLiteral("127.0.0.1"));
    dm->cdsLog.Close();
    EXPECT_FALSE(dm->Connected());

    // The main window's re-validation leaves the connection open for a report.
    ASSERT_TRUE(dm->Login());
    dm->cdsRep.CreateParam(QStringLiteral("RepCode"), harkel::dataset::TFieldType::ftString)
        .SetValue(harkel::Variant(QStringLiteral("Balance")));
    dm->cdsRep.Open();
    EXPECT_EQ(dm->cdsRep.Fields().size(), 6u);
    EXPECT_FALSE(dm->cdsRep.Eof());
    dm->cdsRep.Close();
    dm->Disconnect();
}

TEST_F(DmMainEndToEnd, BadPasswordAndUnreachableServer)
{
    auto dm = makeModule(server->port());
    signIn(*dm, QStringLiteral("wrong"), 13);
    EXPECT_FALSE(dm->Connected());
    EXPECT_EQ(dm->UserName(), QString());
    QString message;
    EXPECT_FALSE(dm->InitClientSettings(message));
    EXPECT_EQ(message, QStringLiteral("خطا در بار گذاری تنظیمات اولیه") + kSep + kReLoginFailed);

    // A port where nothing listens.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    auto lost = makeModule(closedPort);
    message.clear();
    EXPECT_EQ(lost->CanUseZTServer(message), 100);
    EXPECT_FALSE(message.isEmpty());
    message.clear();
    EXPECT_FALSE(lost->ServerOperation(message, false, [](harkel::TZTServerMethodsClient &) {
        ADD_FAILURE() << "no server method on a failed connect";
    }));
    EXPECT_TRUE(message.endsWith(kSep + QStringLiteral("ارتباط با سرور برقرار نشد!"))) << message.toStdString();
    EXPECT_GT(message.size(), kSep.size() + 26);
}

// The profile's connection user and password go into every connection, and a
// server with a transport account lets in only that pair.
TEST_F(DmMainEndToEnd, ProfileCarriesTheTransportAccount)
{
    server.reset();
    harkel::server::ServerOptions o = options();
    o.transportUser = QStringLiteral("ZTVer3");
    o.transportPassword = QStringLiteral("pass-of-profile");
    server = std::make_unique<harkel::server::ZtServer>(o);
    server->start();

    auto dm = std::make_unique<TdmMain>(nullptr, m_dir.filePath(QStringLiteral("fenwa.dat")));
    ASSERT_TRUE(
        harkel::test::SaveTestProfile(dm->SysInfo(), QStringLiteral("Right"), server->port(), o.transportPassword));
    signIn(*dm, Database::demoPassword(), 0);

    auto wrong = std::make_unique<TdmMain>(nullptr, m_dir.filePath(QStringLiteral("fenwa.dat")));
    ASSERT_TRUE(harkel::test::SaveTestProfile(wrong->SysInfo(), QStringLiteral("Wrong"), server->port()));
    QString message;
    EXPECT_EQ(wrong->CanUseZTServer(message), 100);
    EXPECT_TRUE(message.contains(QStringLiteral("اتصال به سرور پذیرفته نشد"))) << message.toStdString();
    EXPECT_FALSE(wrong->Connected());
}

TEST_F(DmMainEndToEnd, ExpiredPassport)
{
    server.reset();
    harkel::server::ServerOptions o = options();
    o.passportIdleMs = 1000;
    server = std::make_unique<harkel::server::ZtServer>(o);
    server->start();

    auto dm = makeModule(server->port());
    signIn(*dm, Database::demoPassword(), 0);
    QThread::msleep(1300);
    QString message;
    EXPECT_FALSE(dm->ServerOperation(message, false, [](harkel::TZTServerMethodsClient &) {
        ADD_FAILURE() << "no server method after a failed re-validation";
    }));
    EXPECT_EQ(message, kReLoginFailed);
    EXPECT_FALSE(dm->Connected());
    EXPECT_FALSE(dm->Login());
    EXPECT_FALSE(dm->Connected());
}

// The admission check and the login that lose their connection answer 12,
// as a database fault does, but with the connection's own text.
TEST_F(DmMainEndToEnd, ConnectionLostDuringAdmissionOrLogin)
{
    for (const char *method : {"CanUseZTServer", "Login"}) {
        SCOPED_TRACE(method);
        harkel::rpc::TcpRpcChannelOptions options;
        options.callTimeoutMs = 500;
        TdmMain dm(std::make_unique<harkel::TTcpServerConnection>(options),
                   m_dir.filePath(QStringLiteral("fenwa.dat")));
        ASSERT_TRUE(harkel::test::SaveTestProfile(dm.SysInfo(), QStringLiteral("Test"), server->port()));
        auto admin = connect();
        setFault(*admin, QStringLiteral("%1=delay:3000").arg(QLatin1String(method)));
        QString message;
        const qint32 code =
            qstrcmp(method, "Login") == 0
                ? (dm.CanUseZTServer(message), dm.Login(Database::adminUserName(), Database::demoPassword(), message))
                : dm.CanUseZTServer(message);
        EXPECT_EQ(code, harkel::ConnectionCode::DatabaseUnusable);
        EXPECT_EQ(message,
                  QStringLiteral("پاسخ سرور به TZTServerMethods.%1 در زمان مقرر نرسید.").arg(QLatin1String(method)));
        setFault(*admin, QStringLiteral("%1=none").arg(QLatin1String(method)));
    }
}

// Two users edit one account through their own data modules: the second save
// carries a stale version and gets the current item back instead of
// overwriting the first; saved with that item, it goes through.
TEST_F(DmMainEndToEnd, CodeVersionConflictBetweenTwoClients)
{
    auto first = makeModule(server->port());
    auto second = makeModule(server->port());
    signIn(*first, Database::demoPassword(), 0);
    signIn(*second, Database::demoPassword(), 0);

    const auto account = [](TdmMain &dm, const QString &num) {
        harkel::TCodingList list;
        QString message;
        dm.OnGetCoding4Rep(nullptr, 1, list, message, false, num, QString(), 0, QString(), QString(), QString(), false);
        dm.Disconnect();
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        EXPECT_EQ(list.size(), 1);
        return list.isEmpty() ? harkel::TCodingItem{} : list.first();
    };
    const harkel::TCodingItem original = account(*first, QStringLiteral("1101"));
    ASSERT_FALSE(original.Version.isEmpty());
    EXPECT_EQ(account(*second, QStringLiteral("1101")), original);

    QString message;
    harkel::TCodingItem edited = original;
    edited.Title = QStringLiteral("صندوق مرکزی");
    harkel::TCodingItem saved;
    ASSERT_EQ(first->SetCodingItem(1, edited, saved, message), 0) << message.toStdString();
    first->Disconnect();
    EXPECT_EQ(saved.Title, edited.Title);
    EXPECT_NE(saved.Version, original.Version);

    harkel::TCodingItem stale = original;
    stale.Description = QStringLiteral("شرح کاربر دوم");
    harkel::TCodingItem current;
    ASSERT_EQ(second->SetCodingItem(1, stale, current, message), 1) << message.toStdString();
    EXPECT_EQ(current.Title, edited.Title);
    EXPECT_EQ(current.Version, saved.Version);
    EXPECT_EQ(account(*second, QStringLiteral("1101")).Title, edited.Title) << "the stale save changed nothing";

    current.Description = stale.Description;
    harkel::TCodingItem again;
    ASSERT_EQ(second->SetCodingItem(1, current, again, message), 0) << message.toStdString();
    second->Disconnect();
    const harkel::TCodingItem last = account(*first, QStringLiteral("1101"));
    EXPECT_EQ(last.Title, edited.Title);
    EXPECT_EQ(last.Description, stale.Description);
}

} // namespace
