// Documents against a real ztserver on loopback through the main data
// module: navigation, locks between clients, the save transitions,
// attachments and concurrent saves.

#include "ServerFixture.h"
#include "SideDb.h"

#include "Database.h"
#include "core/dmMain.h"
#include "rpc/RpcErrors.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace harkel;
using harkel::server::Database;
using harkel::test::ServerFixture;
using harkel::test::SideDb;
using harkel::test::Str;

namespace {

// The form type every call in these tests uses unless a test names another; the other types,
// "Empty" and "Plain", are expected to hold no vouchers.
const QString kVoucher = QStringLiteral("Voucher");

// Balanced fields of a voucher, from the cash account to sales.
TDocFields Fields(const QString &description, qint64 debit = 100, qint64 credit = 100)
{
    // Debit and credit default to the same amount, so the document passes the balance check;
    // passing two amounts such as 1 and 2, or 5 and 7, makes it unbalanced, which a permanent save
    // refuses and a temporary save raises as a warning.
    TDocFields f;
    f.Add(QStringLiteral("DocNo"), Variant(QStringLiteral("77")));
    f.Add(QStringLiteral("DocDate"), Variant::fromDateTime(45500));
    f.Add(QStringLiteral("Description"), Variant(description));
    f.Add(QStringLiteral("AccountNo"), Variant(QStringLiteral("1101")));
    f.Add(QStringLiteral("CreditAccountNo"), Variant(QStringLiteral("4101")));
    f.Add(QStringLiteral("Debit"), Variant(debit));
    f.Add(QStringLiteral("Credit"), Variant(credit));
    return f;
}

// Each test gets a fresh server on loopback from ServerFixture; the helpers below wrap the main
// data module so the tests read as sequences of document calls.
class DocumentEndToEnd : public ServerFixture {
protected:
    // A data module logged in as the administrator.
    std::unique_ptr<TdmMain> signedIn(quint16 port, int callTimeoutMs = 0)
    {
        // The module signs in on its own channel against the fixture's directory; callTimeoutMs is
        // passed through unchanged, and the lost-reply test passes 1000 so that a reply the server
        // delays by 2500 ms is given up on.
        return test::SignedInModule(port, m_dir.filePath(QStringLiteral("fenwa.dat")), Database::adminUserName(),
                                    callTimeoutMs);
    }

    // Returns the id GetDoc answers, or -1 where there is no such document; doc and lock are
    // optional outputs, and lockDoc asks the server to take the lock while reading.
    qint64 get(TdmMain &dm, qint64 id, TDocCategory category, TNavAction nav, TDocData *doc = nullptr,
               qint64 *lock = nullptr, bool lockDoc = false)
    {
        // Scratch targets give GetDoc real references when the caller passes null, so callers that
        // only want the id need no locals of their own.
        TDocData scratch;
        qint64 lockScratch = -1;
        QString message;
        const qint64 r =
            dm.GetDoc(id, kVoucher, category, nav, doc ? *doc : scratch, lock ? *lock : lockScratch, message, lockDoc);
        // Even a miss, such as navigating past an edge or to a deleted id, must answer -1 without
        // an error text; any message at all fails the calling test.
        EXPECT_TRUE(message.isEmpty()) << Str(message);
        return r;
    }
};

// Walks the temporary vouchers forward and back, deletes one in the middle and checks that
// navigation from the gone id still reaches both of its neighbours.
TEST_F(DocumentEndToEnd, NavigationFindsNeighboursOfADeletedId)
{
    auto dm = signedIn(server->port());
    const auto T = TDocCategory::dcTemp;
    // With naFirst the id 0 is only a starting value; the next two steps must give strictly
    // growing ids, so each navigation result follows id order.
    const qint64 first = get(*dm, 0, T, TNavAction::naFirst);
    const qint64 second = get(*dm, first, T, TNavAction::naNext);
    const qint64 third = get(*dm, second, T, TNavAction::naNext);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    ASSERT_GT(third, second);
    TDocData doc;
    // A goto fills the document; the stored voucher is expected to carry two journal lines and a
    // document number.
    EXPECT_EQ(get(*dm, second, T, TNavAction::naGoto, &doc), second);
    EXPECT_EQ(doc.Journal().Count(), 2);
    EXPECT_FALSE(doc.DocNo().isEmpty());

    QString message;
    ASSERT_TRUE(dm->DeleteDoc(second, kVoucher, message)) << Str(message);
    // Once deleted, the id itself is no longer found, yet next and prior from it still find third
    // and first, so navigation works from the value of the id rather than from a stored row.
    EXPECT_EQ(get(*dm, second, T, TNavAction::naGoto), -1);
    EXPECT_EQ(get(*dm, second, T, TNavAction::naNext), third);
    EXPECT_EQ(get(*dm, second, T, TNavAction::naPrior), first);
    // Prior from the first document is the lower edge and answers -1, not the same id again.
    EXPECT_EQ(get(*dm, first, T, TNavAction::naPrior), -1);
    // An archive id is not in the temporary category.
    const qint64 archived = get(*dm, 0, TDocCategory::dcArchive, TNavAction::naFirst);
    // Categories are kept apart: an id found with naFirst among archive documents is not found
    // when asked for in the temporary category.
    EXPECT_EQ(get(*dm, archived, T, TNavAction::naGoto), -1);
    // GetEdgyDocID and GetDoc with naLast must agree on the last id; for a form type with no
    // documents both answer -1.
    EXPECT_EQ(dm->GetEdgyDocID(kVoucher, T, TNavAction::naLast, message), get(*dm, 0, T, TNavAction::naLast));
    EXPECT_EQ(dm->GetEdgyDocID(QStringLiteral("Empty"), T, TNavAction::naLast, message), -1);
    TDocData kept;
    qint64 lock = -1;
    // The Empty case is called directly so the message is not checked, unlike calls made through
    // get.
    EXPECT_EQ(dm->GetDoc(0, QStringLiteral("Empty"), T, TNavAction::naLast, kept, lock, message, false), -1);

    // The list: filters by wildcard, equality and day, ordered by id.
    struct Case {
        // name labels the SCOPED_TRACE output, filter is the field set passed to GetDocList, and
        // count is the number of rows the filter must return.
        const char *name;
        TDocFields filter;
        qsizetype count;
    };
    TDocFields byText, byNo, byDate, none;
    // % and _ act as wildcards here, % for any run of characters and _ for exactly one, and two
    // temporary vouchers are expected to match.
    byText.Add(QStringLiteral("Description"), Variant(QStringLiteral("%شماره 1_")));
    // The key is written in lower case on purpose; it still filters the DocNo field, and exactly
    // one voucher has this number.
    byNo.Add(QStringLiteral("docno"), Variant(QStringLiteral("12")));
    // The value carries a fractional part of 0.75 of a day; the date filter compares by day, so
    // the time of day does not keep the matching voucher out.
    byDate.Add(QStringLiteral("DocDate"), Variant::fromDateTime(45292 + 16 + 0.75));
    // The empty filter lists every temporary voucher; the other filters each narrow it to the
    // counts given.
    const std::vector<Case> cases = {{"all", none, 49}, {"text", byText, 2}, {"number", byNo, 1}, {"date", byDate, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDocList list;
        dm->GetDocList(kVoucher, T, c.filter, list, message);
        EXPECT_TRUE(message.isEmpty()) << Str(message);
        EXPECT_EQ(list.size(), c.count);
        // Every list, filtered or not, must come back in strictly rising SerialID order.
        for (qsizetype i = 1; i < list.size(); ++i)
            EXPECT_LT(list[i - 1].SerialID, list[i].SerialID);
    }
}

// Follows one document from a new temporary save through an update, a permanent save and a revoke,
// checking which calls each state accepts and who is recorded in each log.
TEST_F(DocumentEndToEnd, SaveTransitions)
{
    auto dm = signedIn(server->port());
    QString message;
    // Id 0 asks for a new document and the answer is its new id; saving again with that id updates
    // it in place and answers the same id.
    const qint64 temp = dm->TempSaveDoc(0, kVoucher, Fields(QStringLiteral("نخست")), message);
    ASSERT_GT(temp, 0) << Str(message);
    EXPECT_EQ(dm->TempSaveDoc(temp, kVoucher, Fields(QStringLiteral("دوم")), message), temp);
    TDocData doc;
    ASSERT_EQ(get(*dm, temp, TDocCategory::dcTemp, TNavAction::naGoto, &doc), temp);
    EXPECT_EQ(doc.Description(), u"دوم");
    // The edit log names the signed-in user, here the administrator.
    EXPECT_EQ(doc.EditLog().Name, Database::adminUserName());

    // A permanent save of an unbalanced document is refused by the check.
    EXPECT_EQ(dm->SaveDoc(temp, kVoucher, Fields(QStringLiteral("x"), 1, 2), message), -1);
    EXPECT_FALSE(message.isEmpty());
    // Field names match without regard to case.
    TDocFields lower;
    // Only two fields, spelled in other cases than the stored ones, are sent with this permanent
    // save.
    lower.Add(QStringLiteral("docdate"), Variant::fromDateTime(45500));
    lower.Add(QStringLiteral("DESCRIPTION"), Variant(QStringLiteral("سوم")));
    EXPECT_EQ(dm->SaveDoc(temp, kVoucher, lower, message), temp) << Str(message);
    // After a permanent save the id leaves the temporary category and is found under the same id
    // among archive documents, with the accept log naming the user.
    EXPECT_EQ(get(*dm, temp, TDocCategory::dcTemp, TNavAction::naGoto), -1);
    ASSERT_EQ(get(*dm, temp, TDocCategory::dcArchive, TNavAction::naGoto, &doc), temp);
    EXPECT_EQ(doc.Description(), u"سوم");
    EXPECT_EQ(doc.AcceptLog().Name, Database::adminUserName());

    // An archive document is neither saved again, nor deleted; it is revoked once.
    EXPECT_EQ(dm->TempSaveDoc(temp, kVoucher, lower, message), -1);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(dm->SaveDoc(temp, kVoucher, lower, message), -1);
    EXPECT_FALSE(dm->DeleteDoc(temp, kVoucher, message));
    // A revoke keeps the document in the archive with state dsRevoked and a revoke log; a second
    // revoke is refused with a message.
    EXPECT_TRUE(dm->RevokeDoc(temp, kVoucher, message)) << Str(message);
    ASSERT_EQ(get(*dm, temp, TDocCategory::dcArchive, TNavAction::naGoto, &doc), temp);
    EXPECT_EQ(doc.State(), TDocState::dsRevoked);
    EXPECT_EQ(doc.RevokeLog().Name, Database::adminUserName());
    EXPECT_FALSE(dm->RevokeDoc(temp, kVoucher, message));
    EXPECT_FALSE(message.isEmpty());

    // A new archive document, and an unknown id.
    const qint64 archived = dm->SaveDoc(0, kVoucher, Fields(QStringLiteral("مستقیم")), message);
    EXPECT_GT(archived, temp);
    // An id 1000 past the newest document does not exist, so both an update and a revoke of it are
    // refused.
    EXPECT_EQ(dm->TempSaveDoc(archived + 1000, kVoucher, lower, message), -1);
    EXPECT_FALSE(dm->RevokeDoc(archived + 1000, kVoucher, message));
}

// Two modules signed in as the same administrator still have separate passports, and the lock
// taken by the first governs what the second may do.
TEST_F(DocumentEndToEnd, LocksBetweenTwoClients)
{
    auto first = signedIn(server->port());
    auto second = signedIn(server->port());
    const qint64 id = get(*first, 0, TDocCategory::dcTemp, TNavAction::naLast);
    TDocData doc;
    qint64 lock = -1;
    // Reading with lockDoc set returns a positive lock id and state dsNormal for the client that
    // took the lock.
    ASSERT_EQ(get(*first, id, TDocCategory::dcTemp, TNavAction::naGoto, &doc, &lock, true), id);
    EXPECT_GT(lock, 0);
    EXPECT_EQ(doc.State(), TDocState::dsNormal);
    qint64 again = -1;
    get(*first, id, TDocCategory::dcTemp, TNavAction::naGoto, &doc, &again, true);
    EXPECT_EQ(again, lock); // reused

    // Starting at 5 shows that a refused lock overwrites the output with -1 instead of leaving it.
    qint64 otherLock = 5;
    ASSERT_EQ(get(*second, id, TDocCategory::dcTemp, TNavAction::naGoto, &doc, &otherLock, true), id);
    // The second client still gets the document, but marked dsReadOnly.
    EXPECT_EQ(doc.State(), TDocState::dsReadOnly);
    EXPECT_EQ(otherLock, -1);
    // IsDocLock reports a lock held by someone else: true for the second client and false for the
    // holder, whose own lock does not count.
    EXPECT_TRUE(second->IsDocLock(kVoucher, id));
    EXPECT_FALSE(first->IsDocLock(kVoucher, id));
    EXPECT_FALSE(second->LockDoc(kVoucher, id));
    QString message;
    // A save by the client without the lock is refused with a message, and the refusal is written
    // to the log table as an error row for that id carrying the same message text.
    EXPECT_EQ(second->TempSaveDoc(id, kVoucher, Fields(QStringLiteral("ربوده")), message), -1);
    EXPECT_FALSE(message.isEmpty());
    // The refused save stands in the event log.
    EXPECT_EQ(SideDb(dbPath()).rows(
                  QStringLiteral("SELECT message FROM log WHERE action = 'error' AND serial_id = %1").arg(id)),
              QStringList({message}));
    EXPECT_FALSE(second->DeleteDoc(id, kVoucher, message));
    // The holder's save of the same id succeeds while the lock is held.
    EXPECT_EQ(first->TempSaveDoc(id, kVoucher, Fields(QStringLiteral("صاحب قفل")), message), id) << Str(message);

    // Releasing all but the kept lock keeps it; releasing all frees it.
    EXPECT_TRUE(first->UnLockDocAll(lock));
    EXPECT_TRUE(second->IsDocLock(kVoucher, id));
    EXPECT_TRUE(first->UnLockDocAll(-1));
    EXPECT_FALSE(second->IsDocLock(kVoucher, id));
    EXPECT_TRUE(second->LockDoc(kVoucher, id));
}

// Locks may be taken only on documents that exist and belong to the given form type; refused
// requests must leave no row in the lock table.
TEST_F(DocumentEndToEnd, OnlyStoredDocumentsOfTheFormTypeAreLocked)
{
    auto locker = signedIn(server->port());
    const qint64 last = get(*locker, 0, TDocCategory::dcTemp, TNavAction::naLast);
    SideDb side(dbPath());
    // Counting rows before and after proves that refused requests left no row in doc_locks.
    const QString locks = QStringLiteral("SELECT count(*) FROM doc_locks");
    const QStringList before = side.rows(locks);
    struct Case {
        const char *what;
        const char *formType;
        qint64 id;
    };
    // Covered: ids not yet used, one far beyond any id, a negative id, and the last stored
    // voucher's id given with another form type.
    const Case cases[] = {
        {"the next ids", "Voucher", last + 1},
        {"far ahead", "Voucher", qint64(1) << 62},
        {"below zero", "Voucher", -5},
        {"a stored document of another form type", "Invoice", last},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(locker->LockDoc(QString::fromLatin1(c.formType), c.id)) << c.what;
    EXPECT_EQ(side.rows(locks), before);

    // The document stored next is another user's to edit and delete.
    auto other = signedIn(server->port());
    QString message;
    const qint64 created = other->TempSaveDoc(0, kVoucher, Fields(QStringLiteral("تازه")), message);
    // The new document takes the id locker asked for earlier; because that request was refused,
    // the other client can update and delete it.
    ASSERT_EQ(created, last + 1) << Str(message);
    EXPECT_EQ(other->TempSaveDoc(created, kVoucher, Fields(QStringLiteral("ویرایش")), message), created)
        << Str(message);
    EXPECT_TRUE(other->DeleteDoc(created, kVoucher, message)) << Str(message);
    // The earlier refusal under Invoice left the voucher unlocked, so locker can still lock it
    // under its own form type.
    EXPECT_TRUE(locker->LockDoc(kVoucher, last));
}

// A read without locking reports a lock id only when the reader already holds a lock on that
// document, and takes no lock of its own.
TEST_F(DocumentEndToEnd, ReadingWithoutLockingReportsTheCallersOwnLock)
{
    auto holder = signedIn(server->port());
    auto other = signedIn(server->port());
    const qint64 id = get(*holder, 0, TDocCategory::dcTemp, TNavAction::naFirst);
    const qint64 free = get(*holder, id, TDocCategory::dcTemp, TNavAction::naNext);
    qint64 lock = -1;
    ASSERT_EQ(get(*holder, id, TDocCategory::dcTemp, TNavAction::naGoto, nullptr, &lock, true), id);
    ASSERT_GT(lock, 0);

    struct Case {
        const char *name;
        TdmMain *reader;
        qint64 serialID;
        qint64 expected;
    };
    const Case cases[] = {
        {"the holder reads its locked document", holder.get(), id, lock},
        {"another passport reads it", other.get(), id, -1},
        {"the holder reads a document it has not locked", holder.get(), free, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 12345 is never a valid answer here, so the check shows the output was always written,
        // with the lock id or with -1.
        qint64 reported = 12345;
        ASSERT_EQ(get(*c.reader, c.serialID, TDocCategory::dcTemp, TNavAction::naGoto, nullptr, &reported, false),
                  c.serialID);
        EXPECT_EQ(reported, c.expected);
    }
    // Reading without a lock took none.
    EXPECT_FALSE(holder->IsDocLock(kVoucher, free));
    EXPECT_TRUE(other->LockDoc(kVoucher, free));
    // After the holder releases all its locks, the same read reports -1.
    EXPECT_TRUE(holder->UnLockDocAll(-1));
    qint64 reported = 12345;
    get(*holder, id, TDocCategory::dcTemp, TNavAction::naGoto, nullptr, &reported, false);
    EXPECT_EQ(reported, -1);
}

TEST_F(DocumentEndToEnd, ExpiredPassportReleasesItsLocks)
{
    harkel::server::ServerOptions o = options();
    // Long enough for the first client to take its lock on a busy machine.
    o.passportIdleMs = 2500;
    restartServer(o);
    auto first = signedIn(server->port());
    const qint64 id = get(*first, 0, TDocCategory::dcTemp, TNavAction::naFirst);
    ASSERT_TRUE(first->LockDoc(kVoucher, id));
    // Sleeping 2800 ms with no call from the first client outlasts the 2500 ms idle limit, so its
    // passport expires and its lock goes with it.
    QThread::msleep(2800);
    auto second = signedIn(server->port());
    EXPECT_FALSE(second->IsDocLock(kVoucher, id));
    EXPECT_TRUE(second->LockDoc(kVoucher, id));
}

// Stores, reads, refuses and deletes attachments on an archive document, and checks that a refused
// upload leaves the stored file untouched.
TEST_F(DocumentEndToEnd, AttachmentsRoundTripAndLimits)
{
    // The size limit is written into the settings table directly, before the module signs in.
    SideDb(dbPath()).exec(QStringLiteral("UPDATE settings SET value = '6144' WHERE key = 'MaxDocAttachSize'"));
    auto dm = signedIn(server->port());
    const qint64 id = get(*dm, 0, TDocCategory::dcArchive, TNavAction::naFirst);
    // The buffer begins with a PDF signature so the content check accepts it, then grows to
    // exactly 5 MiB of varied bytes, so a round trip that dropped or reordered any data would not
    // compare equal.
    QByteArray pdf("%PDF-1.7\n");
    pdf.reserve(5 * 1024 * 1024);
    for (int i = 0; pdf.size() < 5 * 1024 * 1024; ++i)
        pdf.append(char((i * 131 + (i >> 9)) & 0xFF));
    QString message;
    // Preset to "stale" so that an empty result proves GetDocAttach cleared it when there is no
    // attachment yet.
    QByteArray bytes("stale");
    QString extension;
    ASSERT_TRUE(dm->GetDocAttach(id, kVoucher, bytes, extension, message)) << Str(message);
    EXPECT_TRUE(bytes.isEmpty()); // no attachment yet

    ASSERT_TRUE(dm->SetDocAttach(id, kVoucher, pdf, QStringLiteral("pdf"), message)) << Str(message);
    ASSERT_TRUE(dm->GetDocAttach(id, kVoucher, bytes, extension, message)) << Str(message);
    EXPECT_EQ(extension, u"pdf");
    EXPECT_TRUE(bytes == pdf);

    struct Case {
        const char *name;
        QByteArray bytes;
        const char *extension;
    };
    QByteArray big = pdf;
    // Adding 2 MiB to the accepted 5 MiB file makes a 7 MiB upload that the limit must refuse.
    big.append(QByteArray(2 * 1024 * 1024, 'x'));
    const std::vector<Case> refused = {
        {"oversized", big, "pdf"},
        {"PNG bytes named pdf", QByteArray("\x89PNG\r\n\x1A\n....", 12), "pdf"},
        {"an executable", QByteArray("MZ\x90\0", 4), "exe"},
        {"dots inside the extension", pdf.left(64), "p.d.f"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(dm->SetDocAttach(id, kVoucher, c.bytes, QString::fromLatin1(c.extension), message));
        EXPECT_FALSE(message.isEmpty());
    }
    ASSERT_TRUE(dm->GetDocAttach(id, kVoucher, bytes, extension, message));
    // After four refusals the stored 5 MiB file reads back unchanged; deleting it then leaves
    // GetDocAttach succeeding with empty bytes.
    EXPECT_TRUE(bytes == pdf); // the stored one is intact
    EXPECT_TRUE(dm->DeleteDocAttach(id, kVoucher, message));
    ASSERT_TRUE(dm->GetDocAttach(id, kVoucher, bytes, extension, message));
    EXPECT_TRUE(bytes.isEmpty());
    // A document that does not exist: false, and the caller's bytes are kept.
    bytes = "kept";
    EXPECT_FALSE(dm->GetDocAttach(id + 100000, kVoucher, bytes, extension, message));
    EXPECT_EQ(bytes, "kept");
}

// Each accepted attachment reads back with its extension exactly as sent, leading dot and letter
// case included.
TEST_F(DocumentEndToEnd, AttachmentExtensionsComeBackAsDelivered)
{
    auto dm = signedIn(server->port());
    const qint64 id = get(*dm, 0, TDocCategory::dcArchive, TNavAction::naFirst);
    const QByteArray png("\x89PNG\r\n\x1A\n....", 12);
    const QByteArray pdf("%PDF-1.4\n");
    const std::pair<const char *, QByteArray> cases[] = {
        {".PNG", png}, {"png", png}, {".pdf", pdf}, {"Pdf", pdf}, {".TIFF", QByteArray("II*\0rest", 8)}};
    for (const auto &[extension, bytes] : cases) {
        SCOPED_TRACE(extension);
        QString message;
        ASSERT_TRUE(dm->SetDocAttach(id, kVoucher, bytes, QString::fromLatin1(extension), message)) << Str(message);
        QByteArray got;
        QString gotExtension;
        ASSERT_TRUE(dm->GetDocAttach(id, kVoucher, got, gotExtension, message)) << Str(message);
        EXPECT_EQ(gotExtension, QString::fromLatin1(extension));
        EXPECT_TRUE(got == bytes);
    }
}

// The first spelling stored for a field name of a form type becomes its only spelling; later
// documents using another case are stored under it.
TEST_F(DocumentEndToEnd, FieldNamesKeepOneSpellingPerFormType)
{
    auto dm = signedIn(server->port());
    // Builds a field set from Latin-1 names so each case can spell names in any case.
    auto fields = [](std::initializer_list<std::pair<const char *, Variant>> pairs) {
        TDocFields f;
        for (const auto &[name, value] : pairs)
            f.Add(QString::fromLatin1(name), value);
        return f;
    };
    QString message;
    // The demo vouchers know DocNo, DocDate, Description, the accounts, Debit and Credit.
    const qint64 upper = dm->TempSaveDoc(0, kVoucher,
                                         fields({{"DOCNO", Variant(QStringLiteral("9"))},
                                                 {"DOCDATE", Variant::fromDateTime(45500)},
                                                 {"DESCRIPTION", Variant(QStringLiteral("حروف بزرگ"))},
                                                 {"ACCOUNTNO", Variant(QStringLiteral("1101"))},
                                                 {"CREDITACCOUNTNO", Variant(QStringLiteral("4101"))},
                                                 {"DEBIT", Variant(qint64(40))},
                                                 {"CREDIT", Variant(qint64(40))}}),
                                         message);
    ASSERT_GT(upper, 0) << Str(message);
    TDocData doc;
    ASSERT_EQ(get(*dm, upper, TDocCategory::dcTemp, TNavAction::naGoto, &doc), upper);
    // Sent in upper case, the names come back in the spelling the form type already knows and in
    // the order sent, and the Debit value keeps its qint64 type.
    EXPECT_EQ(doc.DocFields().Keys(),
              (QStringList{QStringLiteral("DocNo"), QStringLiteral("DocDate"), QStringLiteral("Description"),
                           QStringLiteral("AccountNo"), QStringLiteral("CreditAccountNo"), QStringLiteral("Debit"),
                           QStringLiteral("Credit")}));
    EXPECT_EQ(doc.DocFields().Items(QStringLiteral("Debit")), Variant(qint64(40)));

    // A name new to the form type is known as first stored; later spellings follow it.
    const qint64 first = dm->TempSaveDoc(0, kVoucher,
                                         fields({{"DocDate", Variant::fromDateTime(45500)},
                                                 {"Description", Variant(QStringLiteral("نخست"))},
                                                 {"RefNote", Variant(QStringLiteral("a"))}}),
                                         message);
    ASSERT_GT(first, 0) << Str(message);
    const qint64 later = dm->TempSaveDoc(0, kVoucher,
                                         fields({{"DocDate", Variant::fromDateTime(45500)},
                                                 {"Description", Variant(QStringLiteral("بعدی"))},
                                                 {"REFNOTE", Variant(QStringLiteral("b"))}}),
                                         message);
    ASSERT_GT(later, 0) << Str(message);
    // The later document sent REFNOTE but is stored under RefNote, and no key REFNOTE exists.
    ASSERT_EQ(get(*dm, later, TDocCategory::dcTemp, TNavAction::naGoto, &doc), later);
    EXPECT_TRUE(doc.DocFields().ContainsKey(QStringLiteral("RefNote")));
    EXPECT_FALSE(doc.DocFields().ContainsKey(QStringLiteral("REFNOTE")));

    QString names, error;
    // GetZTDocsFieldsName answers the known names separated by newlines; only the stored spellings
    // appear, never the upper-case ones sent.
    ASSERT_TRUE(dm->GetZTDocsFieldsName(names, error)) << Str(error);
    const QStringList list = names.split(u'\n');
    for (const char *known : {"Debit", "Credit", "RefNote"})
        EXPECT_TRUE(list.contains(QLatin1String(known))) << known << " in " << Str(names);
    for (const char *other : {"DEBIT", "CREDIT", "REFNOTE", "DOCNO"})
        EXPECT_FALSE(list.contains(QLatin1String(other))) << other << " in " << Str(names);

    // One document that sends a name twice in two spellings is refused whole.
    const qint64 lastBefore = get(*dm, 0, TDocCategory::dcTemp, TNavAction::naLast);
    const TDocFields twice = fields({{"DocDate", Variant::fromDateTime(45500)},
                                     {"Description", Variant(QStringLiteral("دو بار"))},
                                     {"Debit", Variant(qint64(5))},
                                     {"DEBIT", Variant(qint64(7))}});
    // Debit and DEBIT in one document name one field twice, so the save is refused, and the
    // message names both spellings.
    EXPECT_EQ(dm->TempSaveDoc(0, kVoucher, twice, message), -1);
    EXPECT_TRUE(message.contains(QStringLiteral("Debit")) && message.contains(QStringLiteral("DEBIT"))) << Str(message);
    // The same fields sent as an update of an existing document are refused too; no document is
    // added and the first keeps its description.
    EXPECT_EQ(dm->TempSaveDoc(first, kVoucher, twice, message), -1);
    EXPECT_EQ(get(*dm, 0, TDocCategory::dcTemp, TNavAction::naLast), lastBefore);
    ASSERT_EQ(get(*dm, first, TDocCategory::dcTemp, TNavAction::naGoto, &doc), first);
    EXPECT_EQ(doc.Description(), u"نخست");
}

// Two threads save against one locked document at the same time; the lock must decide every save,
// and every new document must be stored.
TEST_F(DocumentEndToEnd, ConcurrentSavesLoseNothing)
{
    auto holder = signedIn(server->port());
    auto other = signedIn(server->port());
    QString message;
    const qint64 id = holder->TempSaveDoc(0, kVoucher, Fields(QStringLiteral("آغاز")), message);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(holder->LockDoc(kVoucher, id));
    EXPECT_FALSE(other->LockDoc(kVoucher, id));

    // Two threads on channels of their own: the lock holder's saves all go
    // through, the other's are all refused; each also adds new documents.
    const QString holderPassport = holder->Passport();
    const QString otherPassport = other->Passport();
    std::atomic<int> holderSaved{0}, otherSaved{0}, created{0};
    // Fifteen rounds, each an update of the locked id and a new document; if ReLogin fails the
    // thread stops at once and the counts below fall short.
    auto worker = [&](const QString &passport, std::atomic<int> &saved, const QString &tag) {
        auto channel = connect();
        TZTServerMethodsClient proxy(*channel);
        if (!proxy.ReLogin(passport))
            return;
        QString error;
        // The fields are marshalled once per thread, with the thread's tag as the description.
        const QString json = TSerialize().Marshall(Fields(tag), error);
        for (int i = 0; i < 15; ++i) {
            if (proxy.TempSaveDoc(id, kVoucher, json, error) == id)
                ++saved;
            if (proxy.TempSaveDoc(0, kVoucher, json, error) > 0)
                ++created;
        }
    };
    std::thread a(worker, holderPassport, std::ref(holderSaved), QStringLiteral("holder"));
    std::thread b(worker, otherPassport, std::ref(otherSaved), QStringLiteral("other"));
    a.join();
    b.join();
    EXPECT_EQ(holderSaved, 15);
    EXPECT_EQ(otherSaved, 0);
    // 30 means both threads' fifteen new documents were all stored, whatever happened to the
    // updates.
    EXPECT_EQ(created, 30);
    TDocData doc;
    ASSERT_EQ(get(*holder, id, TDocCategory::dcTemp, TNavAction::naGoto, &doc), id);
    // The locked document ends with the holder's description, since every update from the other
    // thread was refused.
    EXPECT_EQ(doc.Description(), u"holder");
    TDocList list;
    TDocFields filter;
    // The documents the other thread created carry its tag, so the filter finds exactly its
    // fifteen.
    filter.Add(QStringLiteral("Description"), Variant(QStringLiteral("other")));
    holder->GetDocList(kVoucher, TDocCategory::dcTemp, filter, list, message);
    EXPECT_EQ(list.size(), 15);
}

// A temporary save turns an unbalanced document into a warning the user answers, while a missing
// field is an error with no question; a batch save then reports each document and may be stopped
// from the progress callback.
TEST_F(DocumentEndToEnd, CheckLevelsAndBatchSave)
{
    auto dm = signedIn(server->port());
    QString message;
    // Unbalanced: a warning on a temporary save, which the user may refuse or accept.
    std::optional<bool> answer = false;
    QStringList asked;
    // Records the level of each question asked; for a warning the answer is taken from the answer
    // variable.
    dm->SetOnConfirm([&](QObject *, TErrorLevel kind, const QString &mess, bool &Allow) {
        asked << EnumName(kind);
        if (kind == TErrorLevel::elWarning)
            Allow = *answer;
        EXPECT_FALSE(mess.isEmpty());
    });
    // Declined, the save answers -1 with the module's text for a cancel at the user's request.
    EXPECT_EQ(dm->TempSaveDoc(0, kVoucher, Fields(QStringLiteral("دسته ۱"), 5, 7), message), -1);
    EXPECT_EQ(message, QStringLiteral("عملیات به درخواست کاربر لغو شد."));
    answer = true;
    const qint64 unbalanced = dm->TempSaveDoc(0, kVoucher, Fields(QStringLiteral("دسته ۱"), 5, 7), message);
    EXPECT_GT(unbalanced, 0) << Str(message);
    // One warning was asked for each of the two unbalanced saves, the declined and the accepted
    // one.
    EXPECT_EQ(asked, QStringList({QStringLiteral("elWarning"), QStringLiteral("elWarning")}));
    // A missing required field is an error: no question, nothing stored.
    asked.clear();
    // Only DocNo is sent; the missing DocDate is named in the error, and no question is asked.
    TDocFields bare;
    bare.Add(QStringLiteral("DocNo"), Variant(QStringLiteral("1")));
    EXPECT_EQ(dm->TempSaveDoc(0, kVoucher, bare, message), -1);
    EXPECT_TRUE(message.contains(u"DocDate")) << Str(message);
    EXPECT_TRUE(asked.isEmpty());

    const qint64 a = dm->TempSaveDoc(0, kVoucher, Fields(QStringLiteral("دسته ۲")), message);
    const qint64 b = dm->TempSaveDoc(0, kVoucher, Fields(QStringLiteral("دسته ۳")), message);
    ASSERT_GT(b, a);
    TDocFields sample;
    // The _ wildcard matches one character, so the pattern picks the three batch documents saved
    // above, whose descriptions differ only in that last character.
    sample.Add(QStringLiteral("Description"), Variant(QStringLiteral("دسته _")));
    QStringList reports;
    bool stopFirst = true;
    dm->SetOnBatchJournalSaveProgress(
        [&](qint32 MaxNo, const QString &SerialID, bool SaveResult, const QString &, TBoolean &Stop) {
            reports << QStringLiteral("%1/%2:%3").arg(SerialID).arg(MaxNo).arg(SaveResult);
            Stop.value = stopFirst;
        });
    ASSERT_TRUE(dm->BatchSaveJournal(kVoucher, sample, message)) << Str(message);
    // Stopped after the first: the unbalanced document, first in id order, reports a failed
    // permanent save, with 3 documents in all.
    EXPECT_EQ(reports, QStringList{QStringLiteral("%1/3:0").arg(unbalanced)}); // stopped after the first
    stopFirst = false;
    reports.clear();
    ASSERT_TRUE(dm->BatchSaveJournal(kVoucher, sample, message)) << Str(message);
    // Without stopping, all three are tried: the unbalanced one fails and a and b are saved, so b
    // is found in the archive and the unbalanced one stays temporary.
    EXPECT_EQ(reports, QStringList({QStringLiteral("%1/3:0").arg(unbalanced), QStringLiteral("%1/3:1").arg(a),
                                    QStringLiteral("%1/3:1").arg(b)}));
    EXPECT_EQ(get(*dm, b, TDocCategory::dcArchive, TNavAction::naGoto), b);
    EXPECT_EQ(get(*dm, unbalanced, TDocCategory::dcTemp, TNavAction::naGoto), unbalanced);
}

// Lists documents through the dspDoc provider on a raw channel, checks the event log of a save and
// a delete, and checks how undated documents are listed.
TEST_F(DocumentEndToEnd, DocumentProviderAndLog)
{
    auto dm = signedIn(server->port());
    auto channel = connect();
    TZTServerMethodsClient proxy(*channel);
    // ReLogin with the module's passport lets the raw channel act in the same session.
    ASSERT_TRUE(proxy.ReLogin(dm->Passport()));
    // With only DocType given the provider lists archive documents; with dcTemp it lists the
    // temporary ones.
    const rpc::RpcDataset archive =
        channel->openDataset(QStringLiteral("dspDoc"), rpc::RpcJson{{"DocType", "Voucher"}});
    const rpc::RpcDataset temp =
        channel->openDataset(QStringLiteral("dspDoc"), rpc::RpcJson{{"DocType", "Voucher"}, {"DocCategory", "dcTemp"}});
    EXPECT_EQ(archive.rows.size(), 150u);
    EXPECT_EQ(temp.rows.size(), 50u);
    // Column 2 holds the document date as text in year/month/day form.
    EXPECT_EQ(archive.rows.at(0).at(2), "1402/10/12");
    // An unknown category name makes the server throw an RPC error rather than answer an empty
    // list.
    EXPECT_THROW(channel->openDataset(QStringLiteral("dspDoc"), rpc::RpcJson{{"DocCategory", "dcNope"}}),
                 rpc::RpcServerError);

    QString message;
    const qint64 id = dm->TempSaveDoc(0, kVoucher, Fields(QStringLiteral("ثبت")), message);
    ASSERT_TRUE(dm->DeleteDoc(id, kVoucher, message));
    // Only these three actions are logged; the dataset reads and the second channel's ReLogin add
    // no row.
    EXPECT_EQ(SideDb(dbPath()).rows(QStringLiteral("SELECT action FROM log ORDER BY id")),
              QStringList({QStringLiteral("login"), QStringLiteral("tempsave"), QStringLiteral("delete")}));

    // A document without a date (or with a time of day alone) is listed
    // without one, not as the day 1278/10/09.
    const QString plain = QStringLiteral("Plain");
    // 0.0 has no date at all and 0.5 holds a time of day alone; both must list with an empty date.
    for (const TDateTime date : {0.0, 0.5}) {
        SCOPED_TRACE(date);
        TDocFields fields;
        fields.Add(QStringLiteral("DocNo"), Variant(QStringLiteral("1")));
        fields.Add(QStringLiteral("DocDate"), Variant::fromDateTime(date));
        const qint64 undated = dm->TempSaveDoc(0, plain, fields, message);
        ASSERT_GT(undated, 0) << Str(message);
        const rpc::RpcDataset list = channel->openDataset(
            QStringLiteral("dspDoc"), rpc::RpcJson{{"DocType", "Plain"}, {"DocCategory", "dcTemp"}});
        ASSERT_FALSE(list.rows.empty());
        // The newest row is the document just stored, and its date column is empty text.
        EXPECT_EQ(list.rows.back().at(0), undated);
        EXPECT_EQ(list.rows.back().at(2), "");
    }
}

} // namespace

// A store sent again with the token it carried, after its reply was lost, is
// answered with the document the first one stored. The token belongs to the
// same user's same call; a store refused keeps no token.
TEST_F(DocumentEndToEnd, AStoreSentAgainWithItsTokenStoresNothingTwice)
{
    // The administrator's channel and another user's channel, to show that a token is bound to the
    // user who sent it.
    auto channel = signIn(Database::adminUserName());
    auto accountant = signIn(QStringLiteral("حسابدار"));
    TZTServerMethodsClient proxy(*channel);
    const auto documents = [this] { return SideDb(dbPath()).count(QStringLiteral("SELECT count(*) FROM documents")); };
    const auto json = [](const TDocFields &fields) {
        QString error;
        return TSerialize().Marshall(fields, error);
    };
    const QString voucher = json(Fields(QStringLiteral("با نشانه")));
    // The CallTokenScope attaches the token to the one call made inside it on that channel; an
    // empty token sends the call without one.
    const auto store = [&](rpc::IRpcChannel &on, const QString &token, bool temp, qint64 id, const QString &fields,
                           QString &error) {
        rpc::CallTokenScope scope(on, token);
        TZTServerMethodsClient p(on);
        return temp ? p.TempSaveDoc(id, kVoucher, fields, error) : p.SaveDoc(id, kVoucher, fields, error);
    };
    QString error;
    const int before = documents();

    // Without a token every store stores.
    EXPECT_NE(store(*channel, {}, false, 0, voucher, error), store(*channel, {}, false, 0, voucher, error));
    EXPECT_EQ(documents(), before + 2);

    const QString a = QStringLiteral("0d1c9a5e-6b7f-4e21-9c3d-a1b2c3d4e5f6");
    // With token a the second store answers the first store's id, with no error, and adds no
    // document.
    const qint64 stored = store(*channel, a, false, 0, voucher, error);
    ASSERT_GT(stored, 0) << Str(error);
    EXPECT_EQ(store(*channel, a, false, 0, voucher, error), stored);
    EXPECT_TRUE(error.isEmpty()) << Str(error);
    EXPECT_EQ(documents(), before + 3);
    // The token names that call only: not a temporary save, not another user's.
    const QString taken = QStringLiteral(
        "نشانه این ذخیره پیش‌تر برای ذخیره دیگری به کار رفته است.");
    // Reusing a for a temporary save, or from another user's channel, is refused with the
    // taken-token message and stores nothing.
    EXPECT_EQ(store(*channel, a, true, 0, voucher, error), -1);
    EXPECT_EQ(error, taken);
    EXPECT_EQ(store(*accountant, a, false, 0, voucher, error), -1);
    EXPECT_EQ(error, taken);
    EXPECT_EQ(documents(), before + 3);

    // A refused store keeps no token: the same token stores once it passes.
    const QString b(rpc::kMaxCallTokenLength, u'b');
    TDocFields undated = Fields(QStringLiteral("بی تاریخ"));
    undated.AddOrSetValue(QStringLiteral("DocDate"), Variant());
    // The store without a date is refused, and token b is not kept, so the next store with b
    // succeeds and its resend answers the same id.
    EXPECT_EQ(store(*channel, b, true, 0, json(undated), error), -1);
    EXPECT_TRUE(error.contains(u"DocDate")) << Str(error);
    const qint64 temp = store(*channel, b, true, 0, voucher, error);
    ASSERT_GT(temp, 0) << Str(error);
    EXPECT_EQ(store(*channel, b, true, 0, voucher, error), temp);
    // Saving it for good, sent again, answers the id instead of refusing a
    // permanent document.
    const QString c = QStringLiteral("c");
    // The permanent save moves temp to the archive; sent again with c it answers temp instead of
    // refusing a save of an archive document, and the count shows the document was moved, not
    // copied.
    EXPECT_EQ(store(*channel, c, false, temp, voucher, error), temp) << Str(error);
    EXPECT_EQ(store(*channel, c, false, temp, voucher, error), temp) << Str(error);
    EXPECT_EQ(documents(), before + 4);

    // A token that is no short text is refused with the request.
    for (const rpc::RpcJson &bad : {rpc::RpcJson(QString(rpc::kMaxCallTokenLength + 1, u'x').toStdString()),
                                    rpc::RpcJson(7), rpc::RpcJson::array()}) {
        // A raw JSON-RPC $ping carrying the bad token must be rejected as InvalidRequest before
        // any method runs.
        rpc::RpcJson request{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "$ping"}, {"token", bad}};
        test::RawClient raw(server->port());
        raw.sendJson(request);
        const rpc::RpcJson reply = raw.receive();
        EXPECT_EQ(reply.value("error", rpc::RpcJson()).value("code", 0), rpc::ErrorCode::InvalidRequest)
            << reply.dump();
    }
}

// A token answers only for the document its call stored: sent again with
// other content it stores nothing and says so, and once that document was
// deleted it reports no document that does not exist.
TEST_F(DocumentEndToEnd, ATokenAnswersOnlyForWhatItsCallStored)
{
    // Stores run on the accountant's channel; the administrator's channel deletes a stored
    // document from outside.
    auto accountant = signIn(QStringLiteral("حسابدار"));
    auto admin = signIn(Database::adminUserName());
    const auto json = [](const TDocFields &fields) {
        QString error;
        return TSerialize().Marshall(fields, error);
    };
    const auto store = [&](const QString &token, bool temp, qint64 id, const TDocFields &fields, QString &error) {
        rpc::CallTokenScope scope(*accountant, token);
        TZTServerMethodsClient p(*accountant);
        return temp ? p.TempSaveDoc(id, kVoucher, json(fields), error) : p.SaveDoc(id, kVoucher, json(fields), error);
    };
    const auto rows = [this](const QString &description) {
        return SideDb(dbPath()).count(
            QStringLiteral("SELECT count(*) FROM documents WHERE description = '%1'").arg(description));
    };
    QString error;

    // The same token with another amount, another description, or for
    // another document id.
    const qint64 first = store(QStringLiteral("rc-1"), false, 0, Fields(QStringLiteral("RC1"), 5, 5), error);
    ASSERT_GT(first, 0) << Str(error);
    const qint64 temp = store(QStringLiteral("rc-2"), true, 0, Fields(QStringLiteral("RC3")), error);
    ASSERT_GT(temp, 0) << Str(error);
    struct Altered {
        const char *what;
        QString token;
        bool temp;
        qint64 id;
        TDocFields fields;
        qint64 named; // the document the message names
    };
    // Each case reuses a spent token with a changed amount, a changed description or another id,
    // and the error must name the document the token already stored.
    const Altered altered[] = {
        {"another amount", QStringLiteral("rc-1"), false, 0, Fields(QStringLiteral("RC1"), 900, 900), first},
        {"another description", QStringLiteral("rc-1"), false, 0, Fields(QStringLiteral("RC2"), 5, 5), first},
        {"another id", QStringLiteral("rc-2"), true, first, Fields(QStringLiteral("RC3")), temp},
    };
    for (const Altered &a : altered) {
        SCOPED_TRACE(a.what);
        EXPECT_EQ(store(a.token, a.temp, a.id, a.fields, error), -1);
        EXPECT_TRUE(error.contains(QStringLiteral("سند شماره %1 با محتوای دیگری").arg(a.named))) << Str(error);
    }
    // Nothing was changed by the refused stores: one RC1 row, no RC2 row, and the first journal
    // line still holds the original amount of 5.
    EXPECT_EQ(rows(QStringLiteral("RC1")), 1);
    EXPECT_EQ(rows(QStringLiteral("RC2")), 0);
    EXPECT_EQ(SideDb(dbPath())
                  .value(QStringLiteral("SELECT json_extract(journal, '$[0].DebtAmount') FROM documents "
                                        "WHERE serial_id = %1")
                             .arg(first))
                  .toLongLong(),
              5);
    // Sent as it was, it is still answered with its document.
    EXPECT_EQ(store(QStringLiteral("rc-1"), false, 0, Fields(QStringLiteral("RC1"), 5, 5), error), first);

    // Deleted by another user, the document is not reported stored.
    QString message;
    // Once another user deletes the document stored under rc-2, resending rc-2 answers -1 with an
    // error naming that id and the deletion, and stores nothing again.
    ASSERT_TRUE(TZTServerMethodsClient(*admin).DeleteDoc(temp, kVoucher, message)) << Str(message);
    EXPECT_EQ(store(QStringLiteral("rc-2"), true, 0, Fields(QStringLiteral("RC3")), error), -1);
    EXPECT_TRUE(error.contains(QStringLiteral("سند شماره %1").arg(temp)) && error.contains(QStringLiteral("حذف")))
        << Str(error);
    EXPECT_EQ(rows(QStringLiteral("RC3")), 0);
}

// The data module's save whose reply is lost says that its outcome is
// unknown and that saving again is safe; saved again unchanged, it is stored
// once, whether the first call reaches the store before or after it.
TEST_F(DocumentEndToEnd, ASaveWhoseReplyWasLostIsStoredOnce)
{
    // A 1000 ms call timeout makes the module give up on a reply the server delays by 2500 ms.
    auto dm = signedIn(server->port(), 1000);
    auto admin = signIn(Database::adminUserName());
    const auto documents = [this] { return SideDb(dbPath()).count(QStringLiteral("SELECT count(*) FROM documents")); };
    struct Case {
        const char *method;
        std::function<qint64(QString &)> save;
        bool firstStoresBeforeTheSecond;
    };
    const TDocFields fields = Fields(QStringLiteral("پاسخ گم شده"));
    // The case name is the server method the fault delays; for the temporary case the call is made
    // through ImportDoc with dcTemp. Only the temporary case waits for the first call to finish
    // before sending again.
    const Case cases[] = {
        {"SaveDoc", [&](QString &error) { return dm->SaveDoc(0, kVoucher, fields, error); }, false},
        {"TempSaveDoc", [&](QString &error) { return dm->ImportDoc(0, kVoucher, TDocCategory::dcTemp, fields, error); },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const int before = documents();
        const int delayMs = 2500;
        // Delays the named method on the server; the module's timeout fires first, so the reply
        // counts as lost.
        setFault(*admin, QStringLiteral("%1=delay:%2").arg(QString::fromLatin1(c.method)).arg(delayMs));
        QElapsedTimer sent;
        sent.start();
        QString error;
        try {
            // The save must not return: it must throw a connection error whose message begins with
            // the save-outcome-unknown text.
            c.save(error);
            ADD_FAILURE() << "the reply came";
        } catch (const rpc::RpcConnectionError &e) {
            EXPECT_TRUE(e.message().startsWith(dmMainText::SaveOutcomeUnknown)) << Str(e.message());
        }
        // The fault is cleared so the second call is answered without delay.
        setFault(*admin, QStringLiteral("%1=none").arg(QString::fromLatin1(c.method)));
        // Until the delay is over the first call has stored nothing.
        const auto firstDone = [&] { QThread::msleep(std::max<qint64>(0, delayMs + 300 - sent.elapsed())); };
        // The temporary case resends only after the first call has stored, while the permanent
        // case resends at once, while the first call is still held by the delay.
        if (c.firstStoresBeforeTheSecond)
            firstDone();
        const qint64 id = c.save(error);
        EXPECT_GT(id, 0) << Str(error);
        // In both orders exactly one document is added, and it is the newest id, the one the
        // second call answered.
        firstDone();
        EXPECT_EQ(documents(), before + 1);
        EXPECT_EQ(SideDb(dbPath()).count(QStringLiteral("SELECT max(serial_id) FROM documents")), id);
    }
}
