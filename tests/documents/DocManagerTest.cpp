// The document manager over a data source that records its calls: which
// operations each category refuses, which locks each operation releases, the
// ids that are no stored document's, a revoke whose document is gone, and
// the change detection.

#include "FixtureDocForm.h"
#include "RecordingDataSource.h"

#include "documents/DocManagers.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace harkel;
using harkel::test::TRecordingDataSource;

namespace {

constexpr auto New = TDocCategory::dcNew;
constexpr auto Temp = TDocCategory::dcTemp;
constexpr auto Archive = TDocCategory::dcArchive;

// The manager with the fixture form and the page's part of the wiring: the
// form shows what the manager announces and gives its values back.
class DocManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.SetDataSource(&source);
        test::ShowOnForm(manager, form, Shown);
        manager.BeforeDocChange = [this](TDocManager *, bool changed, bool &allowed) {
            Asked.push_back(changed);
            allowed = LeaveAllowed;
        };
    }

    // Installs the form over the ids and shows the category's document at
    // the id (-1: leave it at the category's last one); forgets the calls.
    void Enter(TDocCategory category, std::vector<qint64> temp, std::vector<qint64> archive, qint64 at = -1)
    {
        manager.SetfrmDoc(nullptr);
        manager.SetDocCategory(New);
        source.Ids[Temp] = std::move(temp);
        source.Ids[Archive] = std::move(archive);
        manager.SetfrmDoc(&form);
        manager.SetDocCategory(category);
        if (at != -1) {
            QString message;
            manager.GotoDoc(at, message, false);
        }
        ASSERT_EQ(manager.DocCategory(), category);
        source.Take();
        Shown.clear();
        Asked.clear();
    }

    TRecordingDataSource source;
    test::TFixtureDocForm form;
    TDocManager manager;
    std::vector<TDocData> Shown;
    std::vector<bool> Asked;
    bool LeaveAllowed = true;
};

// Each operation in each category, with a current document and without one:
// a refused operation answers false, calls nothing and leaves no text.
TEST_F(DocManagerTest, RefusalsByCategoryAndCurrentDocument)
{
    struct Operation {
        const char *name;
        std::function<bool(TDocManager &)> run;
        QString call; // the data-source call of the operation
        std::vector<TDocCategory> allowedIn;
    };
    const std::vector<Operation> operations = {
        {"Save", [](TDocManager &m) { return m.Save(); }, QStringLiteral("Save("), {New, Temp}},
        {"TempSave", [](TDocManager &m) { return m.TempSave(); }, QStringLiteral("TempSave("), {New, Temp}},
        {"Delete", [](TDocManager &m) { return m.Delete(); }, QStringLiteral("Delete("), {Temp}},
        {"Revoke", [](TDocManager &m) { return m.Revoke(); }, QStringLiteral("Revoke("), {Archive}},
        {"Clone", [](TDocManager &m) { return m.Clone(); }, QStringLiteral("Clone("), {Archive}},
        {"Prior", [](TDocManager &m) { return m.Prior(true); }, QStringLiteral("GetDoc("), {Temp, Archive}},
        {"GotoDoc",
         [](TDocManager &m) {
             QString message = QStringLiteral("کهنه");
             const bool done = m.GotoDoc(10, message, true);
             EXPECT_TRUE(done || message.isEmpty());
             return done;
         },
         QStringLiteral("GetDoc("),
         {Temp, Archive}},
        {"attachment",
         [](TDocManager &m) {
             QByteArray bytes;
             QString extension, message;
             return m.DocAttachSaveToStream(bytes, extension, message);
         },
         QStringLiteral("GetDocAttach("),
         {Temp, Archive}},
    };
    for (const Operation &op : operations) {
        for (const TDocCategory category : {New, Temp, Archive}) {
            for (const bool withDocument : {true, false}) {
                SCOPED_TRACE(std::string(op.name) + " in " + EnumName(category).toStdString() +
                             (withDocument ? " with a document" : " without one"));
                manager.SetfrmDoc(nullptr);
                manager.SetDocCategory(New);
                if (withDocument || category != New)
                    Enter(category, withDocument ? std::vector<qint64>{10, 20, 30} : std::vector<qint64>{},
                          withDocument ? std::vector<qint64>{10, 20, 30} : std::vector<qint64>{});
                else
                    source.Take();
                source.SetStaleText();
                const bool allowed =
                    withDocument && std::find(op.allowedIn.begin(), op.allowedIn.end(), category) != op.allowedIn.end();
                const bool result = op.run(manager);
                const QStringList calls = source.Take();
                if (allowed) {
                    EXPECT_TRUE(result);
                    ASSERT_FALSE(calls.isEmpty());
                    EXPECT_TRUE(calls.first().startsWith(op.call)) << calls.join(u' ').toStdString();
                } else {
                    EXPECT_FALSE(result);
                    EXPECT_TRUE(calls.isEmpty()) << calls.join(u' ').toStdString();
                    EXPECT_TRUE(source.ErrorMessage().isEmpty());
                }
            }
        }
    }
}

// Which locks each operation lets go of: all but the lock of the document it
// loaded, all of them, or none.
TEST_F(DocManagerTest, LocksReleasedByEachOperation)
{
    using L = TRecordingDataSource;
    const QString all = QStringLiteral("UnLockDocAll(-1)");
    auto allBut = [](qint64 id) { return QStringLiteral("UnLockDocAll(%1)").arg(L::LockOf(id)); };
    auto goTo = [](qint64 id) {
        return [id](TDocManager &m) {
            QString message;
            return m.GotoDoc(id, message, true);
        };
    };
    const struct {
        const char *name;
        TDocCategory category;
        std::vector<qint64> ids; // of the category
        qint64 at;
        bool sameAtTheEdge;
        std::function<bool(TDocManager &)> run;
        bool result;
        QStringList unlocks;
        qint64 current; // afterwards
    } cases[] = {
        {"Next to another",
         Temp,
         {10, 20, 30},
         20,
         false,
         [](TDocManager &m) { return m.Next(true); },
         true,
         {allBut(30)},
         30},
        {"First",
         Archive,
         {10, 20, 30},
         20,
         false,
         [](TDocManager &m) { return m.First(true); },
         true,
         {allBut(10)},
         10},
        {"Next past the last", Temp, {10, 20}, 20, false, [](TDocManager &m) { return m.Next(true); }, false, {}, 20},
        {"Next answered with the same",
         Temp,
         {10, 20},
         20,
         true,
         [](TDocManager &m) { return m.Next(true); },
         true,
         {},
         20},
        {"GotoDoc", Archive, {10, 20, 30}, 30, false, goTo(10), true, {allBut(10)}, 10},
        {"GotoDoc not found", Archive, {10, 20, 30}, 30, false, goTo(15), false, {}, 30},
        {"Reload",
         Temp,
         {10, 20},
         10,
         false,
         [](TDocManager &m) {
             m.Reload();
             return true;
         },
         true,
         {},
         10},
        {"ClearNewDoc",
         New,
         {},
         -1,
         false,
         [](TDocManager &m) {
             m.ClearNewDoc(true);
             return true;
         },
         true,
         {all},
         0},
        {"into the temporary category",
         New,
         {10, 20},
         -1,
         false,
         [](TDocManager &m) {
             m.SetDocCategory(Temp);
             return true;
         },
         true,
         {allBut(20)},
         20},
        {"into the new category",
         Temp,
         {10, 20},
         10,
         false,
         [](TDocManager &m) {
             m.SetDocCategory(New);
             return true;
         },
         true,
         {all},
         0},
        {"Delete with a next",
         Temp,
         {10, 20, 30},
         20,
         false,
         [](TDocManager &m) { return m.Delete(); },
         true,
         {allBut(30)},
         30},
        {"Delete the only one", Temp, {10}, 10, false, [](TDocManager &m) { return m.Delete(); }, true, {all}, -1},
        {"TempSave in the temporary category",
         Temp,
         {10},
         10,
         false,
         [](TDocManager &m) { return m.TempSave(); },
         true,
         {},
         10},
        {"TempSave of a new document", New, {}, -1, false, [](TDocManager &m) { return m.TempSave(); }, true, {all}, 0},
        {"Save of a new document", New, {}, -1, false, [](TDocManager &m) { return m.Save(); }, true, {all}, 0},
        {"Revoke", Archive, {10, 20}, 10, false, [](TDocManager &m) { return m.Revoke(); }, true, {}, 10},
        {"Clone", Archive, {10, 20}, 10, false, [](TDocManager &m) { return m.Clone(); }, true, {}, 10},
        {"attachment",
         Temp,
         {10},
         10,
         false,
         [](TDocManager &m) {
             QString message;
             return m.DocAttachClear(message);
         },
         true,
         {},
         10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        source.SameAtTheEdge = c.sameAtTheEdge;
        Enter(c.category, c.category == Temp || c.category == New ? c.ids : std::vector<qint64>{},
              c.category == Archive ? c.ids : std::vector<qint64>{}, c.at);
        EXPECT_EQ(c.run(manager), c.result);
        EXPECT_EQ(source.TakeUnlocks(), c.unlocks);
        EXPECT_EQ(manager.GetCurrentDocSerialID(), c.current);
        EXPECT_TRUE(source.ErrorMessage().isEmpty()) << source.ErrorMessage().toStdString();
    }
}

// An id that no stored document can have is not found, as an id the
// server does not find: nothing is asked, nothing is shown, and a later
// temporary save still sends the shown id.
TEST_F(DocManagerTest, GotoRefusesIdsThatAreNoStoredDocuments)
{
    Enter(Temp, {10, 20}, {}, 10);
    for (const qint64 id : {qint64(0), qint64(-5), qint64(-1)}) {
        SCOPED_TRACE(id);
        QString message = QStringLiteral("کهنه");
        EXPECT_FALSE(manager.GotoDoc(id, message, true));
        EXPECT_EQ(message, DocManagerText::NotFound);
        EXPECT_TRUE(source.Take().isEmpty());
        EXPECT_TRUE(Shown.empty());
        EXPECT_TRUE(Asked.empty());
        EXPECT_EQ(manager.GetCurrentDocSerialID(), 10);
    }
    EXPECT_TRUE(manager.TempSave());
    EXPECT_EQ(source.Take().value(0), QStringLiteral("TempSave(10)"));
}

// A revoked document that cannot be read again gives way to the next, else
// the previous, else the empty document; a cleared document is never shown.
TEST_F(DocManagerTest, RevokeWhoseReloadFailsMovesAway)
{
    const struct {
        const char *name;
        std::vector<qint64> ids;
        qint64 shown;
    } cases[] = {
        {"to the next", {1, 2, 3}, 3},
        {"to the previous", {1, 2}, 1},
        {"to the empty document", {2}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        source.Gone.clear();
        Enter(Archive, {}, c.ids, 2);
        source.Gone.insert(2);
        EXPECT_TRUE(manager.Revoke());
        ASSERT_FALSE(Shown.empty());
        for (const TDocData &doc : Shown)
            EXPECT_NE(doc.SerialID(), 0) << "a cleared document was shown";
        EXPECT_EQ(Shown.back().SerialID(), c.shown);
        EXPECT_EQ(manager.GetCurrentDocSerialID(), c.shown);
    }
    // A reload that finds the document shows it revoked.
    source.Gone.clear();
    Enter(Archive, {}, {1, 2}, 1);
    EXPECT_TRUE(manager.Revoke());
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown.back().State(), TDocState::dsRevoked);
    EXPECT_EQ(source.Take(),
              (QStringList{QStringLiteral("Revoke(1)"), QStringLiteral("GetDoc(1 dcArchive naGoto lock)")}));
}

TEST_F(DocManagerTest, ChangesAgainstTheBaseline)
{
    Enter(Temp, {10, 20}, {}, 10);
    EXPECT_FALSE(manager.IsChanged());
    form.Description->setText(QStringLiteral("ویرایش شده"));
    EXPECT_TRUE(manager.IsChanged());
    // The user keeps the change: the next document is not shown.
    LeaveAllowed = false;
    EXPECT_FALSE(manager.Next(true));
    EXPECT_EQ(Asked, std::vector<bool>{true});
    EXPECT_EQ(manager.GetCurrentDocSerialID(), 10);
    EXPECT_EQ(manager.DocCategory(), Temp);
    manager.SetDocCategory(New);
    EXPECT_EQ(manager.DocCategory(), Temp);
    // A temporary save makes the saved values the baseline.
    EXPECT_TRUE(manager.TempSave());
    EXPECT_FALSE(manager.IsChanged());

    // The new document compares with the template the form gave when it was installed.
    LeaveAllowed = true;
    manager.SetDocCategory(New);
    EXPECT_FALSE(manager.IsChanged());
    form.Debit->setText(QStringLiteral("5"));
    EXPECT_TRUE(manager.IsChanged());
    manager.ClearNewDoc(false);
    EXPECT_FALSE(manager.IsChanged());
    EXPECT_EQ(form.Debit->GetAFValue(), Variant(qint64(0)));
    // Without a handler, leaving a changed document is allowed.
    form.Debit->setText(QStringLiteral("5"));
    manager.BeforeDocChange = nullptr;
    EXPECT_TRUE(manager.ChangeAllowed());
}

// A move that brings back the document already shown (Last on the last,
// First on the first, a server answering the move past the edge with the
// same document) shows nothing: the form keeps its values, and the baseline
// stays what the form gave, so the next move asks about no change; an edit
// made before is still known as one.
TEST_F(DocManagerTest, AMoveThatBringsBackTheShownDocumentKeepsItsBaseline)
{
    const struct {
        const char *name;
        qint64 at;
        bool sameAtTheEdge;
        std::function<bool(TDocManager &)> again;
        std::function<bool(TDocManager &)> away;
    } cases[] = {
        {"Last on the last", 30, false, [](TDocManager &m) { return m.Last(true); },
         [](TDocManager &m) { return m.Prior(true); }},
        {"First on the first", 10, false, [](TDocManager &m) { return m.First(true); },
         [](TDocManager &m) { return m.Next(true); }},
        {"Next answered with the last", 30, true, [](TDocManager &m) { return m.Next(true); },
         [](TDocManager &m) { return m.Prior(true); }},
    };
    for (const auto &c : cases) {
        for (const TDocCategory category : {Temp, Archive}) {
            for (const bool edited : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + " in " + EnumName(category).toStdString() +
                             (edited ? ", edited" : ""));
                source.SameAtTheEdge = c.sameAtTheEdge;
                Enter(category, {10, 20, 30}, {10, 20, 30}, c.at);
                if (edited)
                    form.Description->setText(QStringLiteral("ویرایش شده"));
                EXPECT_TRUE(c.again(manager));
                EXPECT_TRUE(Shown.empty());
                EXPECT_EQ(manager.GetCurrentDocSerialID(), c.at);
                EXPECT_EQ(manager.IsChanged(), edited);
                EXPECT_TRUE(c.again(manager));
                EXPECT_TRUE(c.away(manager));
                EXPECT_EQ(manager.GetCurrentDocSerialID(), 20);
                EXPECT_EQ(Asked, std::vector<bool>(3, edited));
            }
        }
    }
}

// The page says the form could not take the shown document: its values
// are stored nowhere and count as no change, until another document shows.
TEST_F(DocManagerTest, NothingIsStoredFromAFormThatDoesNotHoldTheDocument)
{
    const QString reason = QStringLiteral("مبلغ بیش از حد");
    for (const TDocCategory category : {Temp, Archive}) {
        SCOPED_TRACE(EnumName(category).toStdString());
        Enter(category, {10, 20}, {10, 20}, 10);
        manager.SetDocLoadError(reason);
        form.Description->setText(QStringLiteral("ویرایش شده"));
        EXPECT_FALSE(manager.IsChanged());
        const struct {
            std::function<bool()> run;
            TDocCategory allowedIn;
        } stores[] = {{[&] { return manager.TempSave(); }, Temp},
                      {[&] { return manager.Save(); }, Temp},
                      {[&] { return manager.Clone(); }, Archive}};
        for (const auto &store : stores) {
            source.SetStaleText();
            EXPECT_FALSE(store.run());
            const QStringList calls = source.Take();
            EXPECT_TRUE(calls.filter(QRegularExpression(QStringLiteral("Save|Clone"))).isEmpty())
                << calls.join(u' ').toStdString();
            // Where the category allows it, the refusal says why.
            EXPECT_EQ(source.ErrorMessage(), store.allowedIn == category
                                                 ? DocManagerText::NotWhole + QStringLiteral("\r\n") + reason
                                                 : QString());
        }
        EXPECT_TRUE(manager.Next(false));
        EXPECT_TRUE(manager.DocLoadError().isEmpty());
        form.Description->setText(QStringLiteral("ویرایش شده"));
        EXPECT_TRUE(manager.IsChanged());
    }
}

TEST_F(DocManagerTest, RemovingTheFormForgetsTypeTemplateAndIds)
{
    form.Description->setText(QStringLiteral("الگو"));
    Enter(Archive, {10}, {20}, 20);
    manager.SetDocCategory(Temp);
    EXPECT_EQ(manager.GetCurrentDocSerialID(), 10);
    source.Take();
    manager.SetfrmDoc(nullptr);
    EXPECT_TRUE(manager.DocType().isEmpty());
    EXPECT_EQ(manager.GetCurrentDocSerialID(), -1);
    EXPECT_EQ(Shown.back().SerialID(), -1);
    EXPECT_EQ(source.TakeUnlocks(), QStringList{QStringLiteral("UnLockDocAll(-1)")});
    EXPECT_FALSE(manager.IsChanged());
    // Installed again, the form's values now are the template.
    manager.SetDocCategory(New);
    form.Description->setText(QStringLiteral("الگوی تازه"));
    manager.SetfrmDoc(&form);
    EXPECT_EQ(manager.GetCurrentDocSerialID(), 0);
    EXPECT_EQ(Shown.back().DocFields().Items(QStringLiteral("Description")), Variant(QStringLiteral("الگوی تازه")));
    EXPECT_EQ(manager.DocType(), QStringLiteral("Voucher"));
    // The missing event is an error, not a silent save of nothing.
    manager.OnGetGUIDocFields = nullptr;
    try {
        manager.TempSave();
        ADD_FAILURE() << "saved without the form's fields";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), DocManagerText::NoGUIDocFieldsEvent);
    }
}

} // namespace
