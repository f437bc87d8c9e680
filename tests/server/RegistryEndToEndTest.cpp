// Registration of document types and reports against a real ztserver: the
// round trip of registering, listing, checking and removing, the scripts and
// stored report texts with their versions, and packs made on one server and
// mounted on another, with damaged packs refused and nothing changed.

#include "ServerFixture.h"
#include "SideDb.h"

#include "Database.h"
#include "rpc/RpcJson.h"

#include <gtest/gtest.h>

using harkel::TZTServerMethodsClient;
using harkel::rpc::RpcJson;
using harkel::test::ServerFixture;
using harkel::test::SideDb;
using harkel::test::Str;
namespace rpc = harkel::rpc;

namespace {

// The fixture adds two helpers: a fully logged-in session, and a second running server. Both reuse
// ServerFixture's options, temporary directory and login.
class RegistryEndToEnd : public ServerFixture {
protected:
    // Opens a channel to the fixture's server, or to the given port when it is non-zero, then sets
    // up the session and logs in. A port of 0 here means "the fixture's own server", not a free
    // port.
    std::unique_ptr<rpc::TcpRpcChannel> session(quint16 port = 0)
    {
        rpc::TcpRpcChannelOptions o;
        auto channel = std::make_unique<rpc::TcpRpcChannel>(o);
        channel->open(QStringLiteral("127.0.0.1"), port ? port : server->port());
        // Session setup comes before login on the same channel, and every test here uses the
        // channel only after both.
        channel->connectSession(QStringLiteral("ZTVer3"), QStringLiteral("7093"), QStringLiteral("tests"));
        login(*channel);
        return channel;
    }

    // A second server on a database of its own.
    std::unique_ptr<harkel::server::ZtServer> otherServer(const QString &file)
    {
        // Copies the fixture's options and changes only the database file, so the second server
        // keeps its own data. It is started before being returned and keeps running until the
        // pointer is reset.
        harkel::server::ServerOptions o = options();
        o.db = m_dir.filePath(file);
        auto other = std::make_unique<harkel::server::ZtServer>(o);
        other->start();
        return other;
    }
};

TEST_F(RegistryEndToEnd, RegisterListCheckAndRemove)
{
    auto channel = session();
    TZTServerMethodsClient proxy(*channel);
    QString error, caption, docs, reps;

    ASSERT_TRUE(proxy.RegDocRep(QStringLiteral("DocInvoice"), QStringLiteral("فاکتور فروش"), error)) << Str(error);
    ASSERT_TRUE(proxy.RegDocRep(QStringLiteral("RepSales"), QStringLiteral("گزارش فروش"), error)) << Str(error);
    // The plug-in name and the bare name find the same item.
    EXPECT_EQ(proxy.CheckDocRepReg(QStringLiteral("DocInvoice"), caption, error), 1);
    EXPECT_EQ(caption, QStringLiteral("فاکتور فروش"));
    // Lower case and no "Doc" prefix still resolve to the same document type, so lookup ignores
    // both letter case and the kind prefix.
    EXPECT_EQ(proxy.CheckDocRepReg(QStringLiteral("invoice"), caption, error), 1);
    EXPECT_EQ(proxy.CheckDocRepReg(QStringLiteral("RepSales"), caption, error), 2);
    EXPECT_EQ(proxy.CheckDocRepReg(QStringLiteral("RepNothing"), caption, error), 0);
    // When nothing is found, the caption is cleared rather than left holding the previous lookup's
    // value.
    EXPECT_TRUE(caption.isEmpty());

    proxy.GetDocRepList(docs, reps);
    // Both lists are newline-separated bare names without their kind prefix. The seeded Voucher
    // and Balance come first, then the items added above.
    EXPECT_EQ(docs, QStringLiteral("Voucher\nInvoice"));
    EXPECT_EQ(reps, QStringLiteral("Balance\nSales"));

    // Registering again renames; a name taken by the other kind, a name
    // without its kind prefix and a malformed name are refused.
    ASSERT_TRUE(proxy.RegDocRep(QStringLiteral("docINVOICE"), QStringLiteral("فاکتور"), error));
    // "docINVOICE" matched the existing Invoice regardless of letter case. The registration
    // therefore replaced its caption, and GetRegDocs below still lists only two document types.
    proxy.CheckDocRepReg(QStringLiteral("Invoice"), caption, error);
    EXPECT_EQ(caption, QStringLiteral("فاکتور"));
    // Each name must be refused with an error containing the given fragment. The cases are: a
    // report prefix on a name already used by a document, a missing prefix, a space in the name, a
    // bare prefix, and a name carrying a quote and SQL text.
    struct Refused {
        const char *name;
        const char *contains;
    } refused[] = {{"RepInvoice", "نوع دیگری"},
                   {"Invoice", "Doc"},
                   {"DocBad Name", "معتبر نیست"},
                   {"Doc", "Doc"},
                   {"Doc'; DROP TABLE registered_items; --", "معتبر نیست"}};
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(proxy.RegDocRep(QString::fromUtf8(r.name), QStringLiteral("x"), error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(r.contains))) << Str(error);
    }

    QString captions, jver, cver;
    ASSERT_TRUE(proxy.GetRegDocs(captions, jver, cver, error));
    // GetRegDocs returns Name=caption lines, one per document type, with the bare name before the
    // "=".
    EXPECT_EQ(captions, QStringLiteral("Voucher=سند حسابداری\nInvoice=فاکتور"));

    // A document type with documents stays registered.
    EXPECT_FALSE(proxy.DelDocRep(QStringLiteral("DocVoucher"), error));
    // The seeded voucher type has documents stored under it, so deletion is refused. Only the
    // presence of "200" in the message is checked.
    EXPECT_TRUE(error.contains(QStringLiteral("200"))) << Str(error);
    ASSERT_TRUE(proxy.DelDocRep(QStringLiteral("DocInvoice"), error)) << Str(error);
    EXPECT_EQ(proxy.CheckDocRepReg(QStringLiteral("Invoice"), caption, error), 0);
    // A second delete of the same item fails with a message rather than succeeding quietly.
    EXPECT_FALSE(proxy.DelDocRep(QStringLiteral("Invoice"), error));
    EXPECT_FALSE(error.isEmpty());

    // Every change is in the event log as a configuration change.
    SideDb side(dbPath());
    // Exactly four configuration entries: the two registrations, the re-registration and the one
    // delete. None of the refused calls wrote an entry.
    EXPECT_EQ(side.value(QStringLiteral("SELECT count(*) FROM log WHERE action = 'config'")).toInt(), 4);
}

TEST_F(RegistryEndToEnd, ScriptsAndReportTextsKeepTheirVersions)
{
    auto channel = session();
    TZTServerMethodsClient proxy(*channel);
    QString error, title, consistency, journal, captions, jver, cver;

    // The demo seeds the voucher's rules once: both at version 1.
    ASSERT_TRUE(proxy.GetRegDocs(captions, jver, cver, error));
    // jver holds the journal script version and cver the consistency script version. Both are
    // Name=version lines for each document type.
    EXPECT_EQ(jver, QStringLiteral("Voucher=1"));
    EXPECT_EQ(cver, QStringLiteral("Voucher=1"));
    const QString rules =
        QStringLiteral(R"({"Rules":[{"Kind":"Required","Field":"DocDate","Level":"elError","Message":"تاریخ؟"}]})");
    const QString lines = QStringLiteral(
        R"({"Lines":[{"AccountNo":{"Value":"1101"},"Amount":{"Field":"Debit"},"Side":{"Value":"Debit"}}]})");
    ASSERT_TRUE(proxy.SetConsistencyScript(QStringLiteral("Voucher"), rules, error)) << Str(error);
    // Storing the same rules a second time still counts as a change. Two consistency sets take
    // cver from 1 to 3, while the single journal set takes jver only to 2.
    ASSERT_TRUE(proxy.SetConsistencyScript(QStringLiteral("Voucher"), rules, error));
    // Lower-case "voucher" finds the document type, as in the other name lookups.
    ASSERT_TRUE(proxy.SetJournalScript(QStringLiteral("voucher"), lines, error)) << Str(error);
    ASSERT_TRUE(proxy.GetScripts(QStringLiteral("Voucher"), title, consistency, journal, error)) << Str(error);
    EXPECT_EQ(title, QStringLiteral("سند حسابداری"));
    EXPECT_EQ(consistency, rules);
    EXPECT_EQ(journal, lines);
    ASSERT_TRUE(proxy.GetRegDocs(captions, jver, cver, error));
    EXPECT_EQ(jver, QStringLiteral("Voucher=2"));
    EXPECT_EQ(cver, QStringLiteral("Voucher=3"));

    // Text that is not JSON, and a report or an unknown name, change nothing.
    EXPECT_FALSE(proxy.SetJournalScript(QStringLiteral("Voucher"), QStringLiteral("{broken"), error));
    EXPECT_FALSE(error.isEmpty());
    // Balance is a report, so a consistency script for it is refused.
    EXPECT_FALSE(proxy.SetConsistencyScript(QStringLiteral("Balance"), rules, error));
    // An unknown name fails, and the script outputs are left empty.
    EXPECT_FALSE(proxy.GetScripts(QStringLiteral("Nothing"), title, consistency, journal, error));
    EXPECT_TRUE(consistency.isEmpty());
    // The journal still holds the text set earlier, so the refused "{broken" text did not
    // overwrite it.
    ASSERT_TRUE(proxy.GetScripts(QStringLiteral("Voucher"), title, consistency, journal, error));
    EXPECT_EQ(journal, lines);

    // Report texts.
    const QString report = QStringLiteral(R"({"Pages":[{"Title":"تراز"}]})");
    // SaveReport returns nothing, so success is judged only by an empty error text.
    proxy.SaveReport(QStringLiteral("Balance"), report, error);
    EXPECT_TRUE(error.isEmpty()) << Str(error);
    QString loaded;
    // Report names are matched without regard to letter case, so "BALANCE" loads the text saved
    // under "Balance".
    proxy.LoadReport(QStringLiteral("BALANCE"), loaded, error);
    EXPECT_EQ(loaded, report);
    proxy.SaveReport(QStringLiteral("Balance"), QStringLiteral("not json"), error);
    EXPECT_FALSE(error.isEmpty());
    // Voucher is a document type, not a report, so storing a report text under it fails.
    proxy.SaveReport(QStringLiteral("Voucher"), report, error);
    EXPECT_FALSE(error.isEmpty());
    // Neither refused save replaced the stored text.
    proxy.LoadReport(QStringLiteral("Balance"), loaded, error);
    EXPECT_EQ(loaded, report);
    proxy.LoadReport(QStringLiteral("Nothing"), loaded, error);
    // An unknown report gives an empty text together with an error message.
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_FALSE(error.isEmpty());
    QString btver, sver;
    ASSERT_TRUE(proxy.GetRegReps(captions, btver, sver, error));
    EXPECT_EQ(captions, QStringLiteral("Balance=تراز آزمایشی"));
    // sver reads Balance=1 after one accepted save and two refused ones.
    EXPECT_EQ(sver, QStringLiteral("Balance=1"));
}

TEST_F(RegistryEndToEnd, PackOnOneServerMountOnAnother)
{
    auto channel = session();
    TZTServerMethodsClient proxy(*channel);
    QString docPack, repPack, error;
    const QString consistency =
        QStringLiteral(R"({"Rules":[{"Kind":"Balance","Level":"elError","Message":"تراز نیست"}]})");
    const QString journal = QStringLiteral(
        R"({"Lines":[{"AccountNo":{"Value":"1101"},"Amount":{"Field":"Total"},"Side":{"Value":"Debit"}}]})");
    // Arguments after the error are the caption, a number (7 here), then the consistency and
    // journal texts. The resulting pack is plain text that can be carried to another server.
    ASSERT_TRUE(
        proxy.PackDoc(QStringLiteral("Invoice"), docPack, error, QStringLiteral("فاکتور"), 7, consistency, journal))
        << Str(error);
    ASSERT_TRUE(proxy.PackRep(QStringLiteral("Sales"), repPack, error, QStringLiteral("فروش"), 3,
                              QStringLiteral(R"({"Bands":2})")))
        << Str(error);
    // Packing registers nothing here.
    QString caption;
    // Packing only produces the text; it does not register the item on the server that packed it.
    EXPECT_EQ(proxy.CheckDocRepReg(QStringLiteral("Invoice"), caption, error), 0);
    // Parts that do not pack.
    QString none;
    // A name with a space is refused, and so is a report body that is not JSON. The output
    // variable stays empty in both cases.
    EXPECT_FALSE(proxy.PackDoc(QStringLiteral("Bad Name"), none, error, {}, 1, {}, {}));
    EXPECT_FALSE(proxy.PackRep(QStringLiteral("Sales"), none, error, {}, 1, QStringLiteral("{")));
    EXPECT_TRUE(none.isEmpty());

    // The second database is seeded too, as the lists below show with Voucher and Balance present
    // before the mounted items.
    auto other = otherServer(QStringLiteral("other.db"));
    auto remote = session(other->port());
    TZTServerMethodsClient there(*remote);
    // Mounting registers the item on the other server with its caption and kind, along with its
    // scripts or its report text.
    ASSERT_TRUE(there.MountDocRepPack(docPack, error)) << Str(error);
    ASSERT_TRUE(there.MountDocRepPack(repPack, error)) << Str(error);
    EXPECT_EQ(there.CheckDocRepReg(QStringLiteral("DocInvoice"), caption, error), 1);
    EXPECT_EQ(caption, QStringLiteral("فاکتور"));
    EXPECT_EQ(there.CheckDocRepReg(QStringLiteral("RepSales"), caption, error), 2);
    QString title, gotConsistency, gotJournal, report, version;
    ASSERT_TRUE(there.GetScripts(QStringLiteral("Invoice"), title, gotConsistency, gotJournal, error));
    EXPECT_EQ(gotConsistency, consistency);
    EXPECT_EQ(gotJournal, journal);
    there.LoadReport(QStringLiteral("Sales"), report, error);
    EXPECT_EQ(report, QStringLiteral(R"({"Bands":2})"));
    ASSERT_TRUE(there.GetPackVersion(QStringLiteral("DocInvoice"), version, error));
    // A mounted item carries a pack version of 17 characters; only its length is checked here.
    EXPECT_EQ(version.size(), 17);
    // Items registered without a pack have no pack version; unknown ones fail.
    ASSERT_TRUE(there.GetPackVersion(QStringLiteral("Voucher"), version, error));
    EXPECT_TRUE(version.isEmpty());
    EXPECT_FALSE(there.GetPackVersion(QStringLiteral("Nothing"), version, error));
    EXPECT_FALSE(error.isEmpty());
    QString docs, reps;
    there.GetDocRepList(docs, reps);
    EXPECT_EQ(docs, QStringLiteral("Voucher\nInvoice"));
    EXPECT_EQ(reps, QStringLiteral("Balance\nSales"));

    // Mounting again installs the same again, the script versions moving on.
    ASSERT_TRUE(there.MountDocRepPack(docPack, error)) << Str(error);
    QString captions, jver, cver;
    ASSERT_TRUE(there.GetRegDocs(captions, jver, cver, error));
    EXPECT_TRUE(cver.contains(QStringLiteral("Invoice=2"))) << Str(cver);
    // The session to the second server is dropped before that server is destroyed.
    remote.reset();
    other.reset();
}

// base64 of a JSON object, as packs are written.
QString Encode(const RpcJson &json)
{
    // Packs are base64 of the dumped JSON. Encode therefore builds hand-altered packs the same way
    // a real one is written.
    return QString::fromLatin1(rpc::dumpJson(json).toBase64());
}

RpcJson Decode(const QString &pack)
{
    RpcJson json;
    // A pack that does not decode to JSON fails the test here, but the function still returns an
    // empty object.
    EXPECT_TRUE(rpc::parseJson(QByteArray::fromBase64(pack.toLatin1()), json));
    return json;
}

TEST_F(RegistryEndToEnd, DamagedPacksAreRefusedAndChangeNothing)
{
    auto channel = session();
    TZTServerMethodsClient proxy(*channel);
    QString good, error;
    // Packs the seeded Voucher with a new caption. The final check relies on mounting this pack
    // replacing the caption.
    ASSERT_TRUE(proxy.PackDoc(QStringLiteral("Voucher"), good, error, QStringLiteral("سند تغییر یافته"), 9,
                              QStringLiteral(R"({"Rules":[]})"), QStringLiteral(R"({"Lines":[]})")))
        << Str(error);
    QString rep;
    // A report pack under a document type's name is produced without error. Mounting it must still
    // fail.
    ASSERT_TRUE(proxy.PackRep(QStringLiteral("Voucher"), rep, error, QStringLiteral("x"), 1, QStringLiteral("{}")));

    // Each variant decodes the good pack, changes one member and encodes it again, so it differs
    // from the good pack in exactly that one respect.
    RpcJson edited = Decode(good);
    edited["ItemCaption"] = "سند دیگر";
    RpcJson extra = Decode(good);
    extra["Owner"] = "me";
    RpcJson noDigest = Decode(good);
    noDigest.erase("Digest");
    RpcJson badOrder = Decode(good);
    // ViewOrder is set to a JSON string, which the mount must refuse.
    badOrder["ViewOrder"] = "9";
    QString flipped = good;
    // Swaps the middle character of the base64 text: "A" becomes "B", and anything else becomes
    // "A". The character therefore always changes.
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == u'A' ? u'B' : u'A';

    const std::pair<const char *, QString> cases[] = {
        {"empty", QString()},
        {"not base64", QStringLiteral("این بسته نیست")},
        {"base64 of text", QString::fromLatin1(QByteArray("hello").toBase64())},
        {"base64 of another JSON", Encode(RpcJson{{"Pack", "Other"}})},
        {"truncated", good.left(good.size() - 12)},
        {"one character changed", flipped},
        {"caption edited", Encode(edited)},
        {"member added", Encode(extra)},
        {"digest removed", Encode(noDigest)},
        {"view order of the wrong type", Encode(badOrder)},
        {"a report pack for a document type's name", rep},
    };
    SideDb side(dbPath());
    // Ordering by name makes the snapshot comparison independent of the order in which rows are
    // stored.
    const QString state = QStringLiteral("SELECT * FROM registered_items ORDER BY item_name");
    const QStringList before = side.rows(state);
    const int logBefore = side.value(QStringLiteral("SELECT count(*) FROM log")).toInt();
    for (const auto &[what, pack] : cases) {
        SCOPED_TRACE(what);
        // Cleared before each call so the prefix check sees only the error from that case.
        error.clear();
        EXPECT_FALSE(proxy.MountDocRepPack(pack, error));
        // Every refusal begins with the same fixed prefix whatever went wrong, and the table must
        // be unchanged after each one.
        EXPECT_TRUE(error.startsWith(QStringLiteral("بسته نصب نشد"))) << Str(error);
        EXPECT_EQ(side.rows(state), before);
    }
    // No refused mount wrote any log entry.
    EXPECT_EQ(side.value(QStringLiteral("SELECT count(*) FROM log")).toInt(), logBefore);
    // The intact pack still mounts.
    ASSERT_TRUE(proxy.MountDocRepPack(good, error)) << Str(error);
    QString caption;
    proxy.CheckDocRepReg(QStringLiteral("Voucher"), caption, error);
    EXPECT_EQ(caption, QStringLiteral("سند تغییر یافته"));
}

} // namespace
