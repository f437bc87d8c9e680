// Passports and version stamps: how they are made, kept, expired and released,
// on their own with a clock the test turns and on a ztserver that restarts.

#include "ServerFixture.h"
#include "SideDb.h"

#include "Database.h"
#include "Passports.h"
#include "VersionStamp.h"
#include "variant/Error.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QThread>

#include <functional>

using harkel::TZTServerMethodsClient;
using harkel::server::Database;
using harkel::server::KeptPassport;
using harkel::server::newVersionStamp;
using harkel::server::PassportKeeper;
using harkel::server::PassportStore;
using harkel::test::ServerFixture;
using harkel::test::SideDb;

namespace {

// Every one of the 32 hexadecimal digits of the tokens varies among them: no
// bit of the 128 is left constant by the generator.
void expectEveryDigitRandom(const std::function<QString()> &make)
{
    // Sixty-four tokens are drawn, so a digit that is truly random shows a single value across all
    // of them with a chance of only 16^-63; a failure here points to a fixed bit rather than to
    // bad luck.
    QList<QString> tokens;
    for (int i = 0; i < 64; ++i)
        tokens << make();
    // The digit loop below reads positions 0 to 31 of every token with at(), so a token of the
    // wrong length has to end the function here before those reads happen.
    for (const QString &t : tokens)
        ASSERT_EQ(t.size(), 32) << t.toStdString();
    // For each position, the distinct characters seen across all tokens are collected; if only one
    // is seen, every token shares it, so the message can name the first token's character.
    for (int digit = 0; digit < 32; ++digit) {
        QSet<QChar> seen;
        for (const QString &t : tokens)
            seen.insert(t.at(digit));
        EXPECT_GT(seen.size(), 1) << "digit " << digit << " is always " << tokens.first().at(digit).toLatin1();
    }
}

// A keeper in memory that records what the store asks of it.
class FakeKeeper : public PassportKeeper {
public:
    // Returns only entries whose expiresMs is at or after nowMs, so an entry that expires exactly
    // now is still returned.
    std::vector<KeptPassport> restore(qint64 nowMs) override
    {
        std::vector<KeptPassport> valid;
        for (const KeptPassport &p : kept)
            if (p.expiresMs >= nowMs)
                valid.push_back(p);
        return valid;
    }
    // Records every kept passport in call order; the tests read kept[0] as the first one issued.
    void add(const KeptPassport &passport) override { kept.push_back(passport); }
    // Each write of a new expiry is recorded as a pair, so the tests can count how many writes the
    // store made and check the value written.
    void touch(const QString &passport, qint64 expiresMs) override { touched << qMakePair(passport, expiresMs); }
    // When failRemove is set, the throw happens before anything is recorded, so a failed release
    // leaves removed unchanged.
    void remove(const QStringList &passports) override
    {
        if (failRemove)
            throw harkel::Error(QStringLiteral("database is locked"));
        removed += passports;
    }

    // Every passport handed to add, including ones the store later expires; nothing is ever taken
    // out of this list.
    std::vector<KeptPassport> kept;
    QList<QPair<QString, qint64>> touched;
    // Released passports in the order the store asked for them, with one entry per passport even
    // when several arrive in one call.
    QStringList removed;
    bool failRemove = false;
};

// Worked against the slack: 100 calls 500 ms apart add up to 50 s and write nothing, while 11 s
// more reaches 61 s and causes one write.
constexpr qint64 kIdle = 1000 * 1000; // 1000 s, so that its slack is 60 s

struct StoreFixture {
    // Starting time in milliseconds; tests move it forward by hand, and the lambda reads it on
    // every call, so the store sees each change.
    qint64 now = 1'700'000'000'000;
    FakeKeeper keeper;
    // Declared after now and keeper, so both are constructed before the store's constructor gets
    // the keeper's address and a lambda that reads now.
    PassportStore store{kIdle, &keeper, [this] { return now; }};
};

} // namespace

// Covers both kinds of passport issue, the user's and the anonymous one, as well as the
// stand-alone version stamp.
TEST(Tokens, PassportsAndVersionStampsCarry128RandomBits)
{
    PassportStore store;
    expectEveryDigitRandom([&] { return store.issue(QStringLiteral("{U}"), QStringLiteral("u")); });
    expectEveryDigitRandom([&] { return store.issue(); });
    expectEveryDigitRandom([] { return newVersionStamp(); });
}

// The first passport is used every half idle period; the second is never touched after it is
// issued.
TEST(PassportStore, UseKeepsAPassportAliveAndExpiryReleasesIt)
{
    StoreFixture f;
    const QString used = f.store.issue(QStringLiteral("{U1}"), QStringLiteral("a"));
    const QString idle = f.store.issue(QStringLiteral("{U2}"), QStringLiteral("b"));
    // Both are user passports, so each has reached the keeper by the time issue returns.
    ASSERT_EQ(f.keeper.kept.size(), 2u) << "a user's passport is kept before it is handed out";
    // A newly kept passport expires one full idle period after the moment it is issued.
    EXPECT_EQ(f.keeper.kept[0].expiresMs, f.now + kIdle);
    // Five steps of kIdle/2 add up to 2.5 idle periods, but no step is longer than kIdle, so each
    // use comes in time.
    for (int i = 0; i < 5; ++i) {
        f.now += kIdle / 2;
        ASSERT_TRUE(f.store.validUser(used)) << "use restarts the idle time";
    }
    // Issued 2.5 idle periods ago and never used, so this check finds it expired and hands it to
    // the keeper for release.
    EXPECT_FALSE(f.store.validUser(idle));
    EXPECT_EQ(f.keeper.removed, QStringList{idle}) << "its locks are released as it expires";
    // An explicit end releases the passport through the keeper right away, even though it is still
    // within its idle time.
    f.store.expire(used);
    EXPECT_FALSE(f.store.validUser(used));
    EXPECT_EQ(f.keeper.removed, (QStringList{idle, used}));
    f.store.expire(used); // already gone: nothing more to release
    EXPECT_EQ(f.keeper.removed.size(), 2);

    // A passport that expires unused is released by the sweep.
    const QString forgotten = f.store.issue(QStringLiteral("{U3}"), QStringLiteral("c"));
    // Now 1 ms past the forgotten passport's expiry, and nothing has checked that passport since
    // it was issued.
    f.now += kIdle + 1;
    // Releases expired passports without anyone asking for them; only the forgotten one is still
    // live and past its time here.
    f.store.sweepExpired();
    EXPECT_TRUE(f.keeper.removed.contains(forgotten));
}

// The kept expiry is written at issue, so the slack is counted from that moment.
TEST(PassportStore, TheKeptExpiryIsWrittenOncePerSlack)
{
    StoreFixture f;
    const QString passport = f.store.issue(QStringLiteral("{U}"), QStringLiteral("u"));
    // 100 × 500 ms is 50 s, and every call keeps the passport alive without a write to the keeper.
    for (int i = 0; i < 100; ++i) {
        f.now += 500;
        ASSERT_TRUE(f.store.validUser(passport));
    }
    EXPECT_TRUE(f.keeper.touched.isEmpty()) << "calls within a minute write nothing";
    // Brings the time since the last write to 61 s, just past the 60 s slack.
    f.now += 11 * 1000;
    ASSERT_TRUE(f.store.validUser(passport));
    ASSERT_EQ(f.keeper.touched.size(), 1);
    // The new expiry is counted from this call, not from the moment of issue.
    EXPECT_EQ(f.keeper.touched[0], qMakePair(passport, f.now + kIdle));
}

// The cap is counted per user: {B}'s passport does not count toward {A}'s three.
TEST(PassportStore, AUsersLivePassportsAreCappedAndTheOneUnusedLongestGoes)
{
    StoreFixture f;
    // Allows three live passports per user.
    f.store.setMaxPerUser(3);
    const QString other = f.store.issue(QStringLiteral("{B}"), QStringLiteral("b"));
    QStringList own;
    // Issued at t, t+1 s and t+2 s, so own[0] is the oldest when the loop ends.
    for (int i = 0; i < 3; ++i) {
        own << f.store.issue(QStringLiteral("{A}"), QStringLiteral("a"));
        f.now += 1000;
    }
    // Using own[0] at t+3 s makes own[1] the one unused for longest.
    ASSERT_TRUE(f.store.validUser(own[0])) << "used again: now the last to go";
    // Each further login ends one, in the order they were last used; the
    // ids compare without regard to case.
    own << f.store.issue(QStringLiteral("{a}"), QStringLiteral("a"));
    // The fourth login with "{a}" pushed out own[1], and this fifth one pushes out own[2].
    own << f.store.issue(QStringLiteral("{A}"), QStringLiteral("a"));
    // Each passport pushed out by the cap is released through the keeper, oldest first.
    EXPECT_EQ(f.keeper.removed, (QStringList{own[1], own[2]})) << "their locks go with them";
    for (const int i : {0, 3, 4})
        EXPECT_TRUE(f.store.validUser(own[i])) << i;
    EXPECT_TRUE(f.store.validUser(other));
}

// Only the user passport is kept, so the admission passport has nothing stored that could be
// released.
TEST(PassportStore, AdmissionPassportsHoldNothingAndLastMinutes)
{
    StoreFixture f;
    const QString admission = f.store.issue();
    const QString user = f.store.issue(QStringLiteral("{U}"), QStringLiteral("u"));
    // issue() without a user does not call the keeper.
    EXPECT_EQ(f.keeper.kept.size(), 1u) << "an admission passport is not kept";
    EXPECT_FALSE(f.store.validUser(admission)) << "it is bound to no user";
    EXPECT_TRUE(f.store.isLive(admission));

    // A user passport passed to dropAnonymous stays live; only the admission one below is removed
    // by it.
    f.store.dropAnonymous(user);
    EXPECT_TRUE(f.store.validUser(user)) << "only an anonymous passport is dropped so";
    f.store.dropAnonymous(admission);
    EXPECT_FALSE(f.store.isLive(admission));

    const QString later = f.store.issue();
    // Still 1 ms short of the admission idle limit.
    f.now += PassportStore::kAdmissionIdleMs - 1;
    EXPECT_TRUE(f.store.isLive(later));
    // Now 1 ms past the limit, so the sweep drops it.
    f.now += 2;
    f.store.sweepExpired();
    EXPECT_FALSE(f.store.isLive(later));
    // The user passport issued at the start was never expired, so nothing was ever released.
    EXPECT_TRUE(f.keeper.removed.isEmpty()) << "nothing of an anonymous passport is kept to release";
    EXPECT_TRUE(f.store.validUser(user));
}

// The keeper throws on release, but the test goes on past expire only if that error does not
// escape the call.
TEST(PassportStore, ReleasesThatFailAreRetriedByTheSweep)
{
    StoreFixture f;
    const QString passport = f.store.issue(QStringLiteral("{U}"), QStringLiteral("u"));
    f.keeper.failRemove = true;
    f.store.expire(passport);
    // The passport is refused at once, even though its release failed and its locks are still
    // kept.
    EXPECT_FALSE(f.store.validUser(passport)) << "gone at once, though its locks stay for now";
    f.keeper.failRemove = false;
    // With the keeper working again, the sweep retries the release that failed, so it is recorded
    // once.
    f.store.sweepExpired();
    EXPECT_EQ(f.keeper.removed, QStringList{passport});
}

// a1 expires 10 ms after now, while b2 expired 10 ms before it.
TEST(PassportStore, RestoresWhatTheKeeperKept)
{
    StoreFixture f;
    f.keeper.kept = {{QStringLiteral("a1"), QStringLiteral("{U1}"), QStringLiteral("a"), f.now + 10},
                     {QStringLiteral("b2"), QStringLiteral("{U2}"), QStringLiteral("b"), f.now - 10}};
    // Loads passports from the keeper; FakeKeeper::restore already drops b2 for being past now.
    f.store.restore();
    // A restored passport is usable without a new issue, and it keeps the user name it was stored
    // with.
    const std::optional<harkel::server::PassportInfo> a = f.store.validUser(QStringLiteral("a1"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->userName, QStringLiteral("a"));
    EXPECT_FALSE(f.store.validUser(QStringLiteral("b2")));
}

namespace {

// Runs a real server whose database a second SideDb connection can read and write.
class SessionTest : public ServerFixture {
protected:
    // A channel re-validated with the passport; false when it is refused.
    bool resume(harkel::rpc::TcpRpcChannel &channel, const QString &passport)
    {
        // A single ReLogin on the channel; its result is the server's answer to that passport.
        return TZTServerMethodsClient(channel).ReLogin(passport);
    }

    // A query that fails gives -1 rather than 0, so a database that cannot be read never looks
    // like one with no locks.
    int locks() { return SideDb(dbPath()).count(QStringLiteral("SELECT count(*) FROM doc_locks")); }

    // The serial id of the voucher locked, together with the demo form type, in these tests.
    static constexpr qint64 kVoucher = 8;
};

} // namespace

// The inner block closes the connection, so the lock outlives both the client and the server
// process restart.
TEST_F(SessionTest, ARestartKeepsSessionsAndTheirLocks)
{
    const QString voucher = Database::demoFormType();
    QString holder;
    {
        auto channel = connect();
        holder = login(*channel);
        ASSERT_TRUE(TZTServerMethodsClient(*channel).LockDoc(voucher, kVoucher));
    }
    restartServer(options());

    // A second user, who must see the lock held across the restart.
    auto other = signIn(QStringLiteral("سرپرست"));
    EXPECT_TRUE(TZTServerMethodsClient(*other).IsDocLock(voucher, kVoucher)) << "the lock is still held";

    auto same = connect();
    // Resumed with the passport issued before the restart, on a brand-new connection.
    ASSERT_TRUE(resume(*same, holder)) << "the session goes on without a new login";
    TZTServerMethodsClient proxy(*same);
    // This session holds the lock, so it is not reported as locked to that same session.
    EXPECT_FALSE(proxy.IsDocLock(voucher, kVoucher)) << "held by this very session";
    // After this call the lock is gone for the other user as well, who can then take it.
    EXPECT_TRUE(proxy.UnLockDoc(-1));
    EXPECT_FALSE(TZTServerMethodsClient(*other).IsDocLock(voucher, kVoucher));
    EXPECT_TRUE(TZTServerMethodsClient(*other).LockDoc(voucher, kVoucher));
}

// One passport is made to expire while the server is down; the other stays valid.
TEST_F(SessionTest, LocksWithoutAValidPassportAreReleasedAtStartUp)
{
    QString expired;
    QString valid;
    {
        auto first = connect();
        expired = login(*first);
        auto second = connect();
        valid = login(*second);
    }
    // Stops the server before the database is changed behind its back, so that only the restart
    // sees the new rows.
    server.reset();
    {
        SideDb db(dbPath());
        // One passport expired while the server was down; one lock belongs to
        // no passport at all (a database from before passports were kept).
        db.exec(QStringLiteral("UPDATE passports SET expires = 1 WHERE passport = ?"), {expired});
        // Three locks are added: one for the expired passport, one for the valid one, and one for
        // a passport that was never issued.
        db.exec(QStringLiteral("INSERT INTO doc_locks (doc_id, passport) VALUES ('Voucher/1', ?), ('Voucher/2', ?), "
                               "('Voucher/3', 'never-issued')"),
                {expired, valid});
    }
    restartServer(options());
    // Start-up keeps only the lock whose passport is still valid.
    EXPECT_EQ(SideDb(dbPath()).rows(QStringLiteral("SELECT doc_id FROM doc_locks")),
              QStringList{QStringLiteral("Voucher/2")});
    auto channel = connect();
    // The expired passport is refused after the restart, while the valid one still resumes.
    EXPECT_FALSE(resume(*channel, expired));
    EXPECT_TRUE(resume(*channel, valid));
}

TEST_F(SessionTest, ExpiredPassportsAreReleasedWithoutAnyCall)
{
    harkel::server::ServerOptions o = options();
    // A 300 ms idle time with a 50 ms sweep lets the wait below end within moments.
    o.passportIdleMs = 300;
    o.passportSweepMs = 50;
    restartServer(o);
    {
        auto channel = connect();
        login(*channel);
        ASSERT_TRUE(TZTServerMethodsClient(*channel).LockDoc(Database::demoFormType(), kVoucher));
    }
    // One lock held, and its session's connection is already closed.
    ASSERT_EQ(locks(), 1);
    // Nobody calls the server meanwhile: the periodic sweep releases it.
    QDeadlineTimer deadline(20000);
    // Polls every 50 ms for up to 20 s; a failed count (-1) also keeps the loop waiting.
    while (locks() != 0 && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_EQ(locks(), 0);
    // The expired passport's kept row is removed together with its lock.
    EXPECT_EQ(SideDb(dbPath()).count(QStringLiteral("SELECT count(*) FROM passports")), 0);
}

// The admission passport returned by the check is handed to Login, which replaces it with the
// user's passport.
TEST_F(SessionTest, LoginDropsItsAdmissionPassport)
{
    auto channel = connect();
    TZTServerMethodsClient proxy(*channel);
    QString admission, category, autoUpdate, permissions;
    // The in-out Passport argument receives the admission passport.
    ASSERT_EQ(proxy.CanUseZTServer(QStringLiteral("Demo"), admission, category, autoUpdate), 0);
    QString again = admission;
    // Called with the earlier passport as input; that earlier one is no longer live afterwards.
    ASSERT_EQ(proxy.CanUseZTServer(QStringLiteral("Demo"), again, category, autoUpdate), 0);
    EXPECT_FALSE(server->context().passports.isLive(admission)) << "a repeated check replaces the passport";
    channel.reset();

    // As the start page does it: the login on a new connection, handing in the
    // admission check's passport.
    auto next = connect();
    // Login takes the passport in and writes a new one back through the same variable.
    QString passport = again;
    // A wrong password is answered with 13, and the admission passport stays live, so a retry can
    // use it.
    ASSERT_EQ(
        TZTServerMethodsClient(*next).Login(Database::adminUserName(), QStringLiteral("wrong"), passport, permissions),
        13);
    EXPECT_TRUE(server->context().passports.isLive(again)) << "a failed login leaves it";
    // A successful login gives back a different passport and ends the admission passport that was
    // handed in.
    ASSERT_EQ(
        TZTServerMethodsClient(*next).Login(Database::adminUserName(), Database::demoPassword(), passport, permissions),
        0);
    EXPECT_NE(passport, again);
    EXPECT_FALSE(server->context().passports.isLive(again));
    EXPECT_TRUE(server->context().passports.isLive(passport));
}
