// The document manager with the fixture form against a real ztserver, as the
// document page drives it: saves, deletes, revokes, and two clients on one
// document.

#include "AdminServerFixture.h"
#include "FixtureDocForm.h"

#include "documents/ClientDataSources.h"
#include "documents/DocManagers.h"

#include <gtest/gtest.h>

using namespace harkel;
using harkel::test::Str;

namespace {

// One client's document page, reduced to its manager and form.
struct Page {
    explicit Page(TdmMain &module) : source(module)
    {
        manager.SetDataSource(&source);
        test::ShowOnForm(manager, form, shown);
        manager.SetfrmDoc(&form);
    }
    qint64 Current() const { return manager.GetCurrentDocSerialID(); }
    const TDocData &Last() const { return shown.back(); }
    QString Error() const { return source.ErrorMessage(); }

    TClientDataSource source;
    test::TFixtureDocForm form;
    TDocManager manager;
    std::vector<TDocData> shown;
};

class DocManagerServerTest : public test::AdminServerFixture {
protected:
    void SetUp() override
    {
        AdminServerFixture::SetUp();
        page = std::make_unique<Page>(*dm);
    }
    void TearDown() override
    {
        page.reset();
        AdminServerFixture::TearDown();
    }

    std::unique_ptr<Page> page;
};

TEST_F(DocManagerServerTest, PermanentSaveOfATemporaryDocument)
{
    page->manager.SetDocCategory(TDocCategory::dcTemp);
    const qint64 last = page->Current();
    ASSERT_GT(last, 0);
    EXPECT_EQ(page->Last().SerialID(), last);
    EXPECT_EQ(page->form.DocNo->text(), page->Last().DocNo());
    page->form.Description->setText(QStringLiteral("دائمی شد"));
    ASSERT_TRUE(page->manager.Save()) << Str(page->Error());
    // The temporary category moved on to the document before it.
    const qint64 before = page->Current();
    EXPECT_GT(before, 0);
    EXPECT_LT(before, last);
    QString message;
    EXPECT_FALSE(page->manager.GotoDoc(last, message, false));
    EXPECT_EQ(message, DocManagerText::NotFound);
    // The archive shows the saved document.
    page->manager.SetDocCategory(TDocCategory::dcArchive);
    EXPECT_EQ(page->Last().Description(), QStringLiteral("دائمی شد"));
    EXPECT_EQ(page->form.Description->text(), QStringLiteral("دائمی شد"));
    EXPECT_FALSE(page->manager.IsChanged());
}

TEST_F(DocManagerServerTest, TemporarySaveOfANewDocument)
{
    EXPECT_EQ(page->Current(), 0);
    page->form.DocNo->setText(QStringLiteral("501"));
    page->form.DocDate->setText(QStringLiteral("1403/05/01"));
    page->form.Description->setText(QStringLiteral("سند تازه"));
    page->form.AccountNo->setText(QStringLiteral("1101"));
    page->form.CreditAccountNo->setText(QStringLiteral("4101"));
    page->form.Debit->setText(QStringLiteral("250"));
    page->form.Credit->setText(QStringLiteral("250"));
    EXPECT_TRUE(page->manager.IsChanged());
    ASSERT_TRUE(page->manager.TempSave()) << Str(page->Error());
    // A fresh document from the template is shown.
    EXPECT_EQ(page->Current(), 0);
    EXPECT_TRUE(page->form.Description->text().isEmpty());
    EXPECT_FALSE(page->manager.IsChanged());
    // The saved one is the temporary category's current document.
    page->manager.SetDocCategory(TDocCategory::dcTemp);
    EXPECT_GT(page->Current(), 0);
    EXPECT_EQ(page->form.Description->text(), QStringLiteral("سند تازه"));
    EXPECT_EQ(page->form.Debit->text(), QStringLiteral("250"));
    EXPECT_EQ(page->Last().Journal().Count(), 2);

    // A refused save leaves the server's reason and the document as it was.
    page->form.Description->clear();
    EXPECT_FALSE(page->manager.TempSave());
    EXPECT_TRUE(page->Error().contains(QStringLiteral("شرح سند"))) << Str(page->Error());
    EXPECT_TRUE(page->manager.IsChanged());
}

TEST_F(DocManagerServerTest, DeleteAndRevoke)
{
    page->manager.SetDocCategory(TDocCategory::dcTemp);
    const qint64 deleted = page->Current();
    ASSERT_TRUE(page->manager.Delete()) << Str(page->Error());
    EXPECT_LT(page->Current(), deleted);
    EXPECT_EQ(page->Last().SerialID(), page->Current());
    QString message;
    EXPECT_FALSE(page->manager.GotoDoc(deleted, message, false));
    EXPECT_EQ(message, DocManagerText::NotFound);

    page->manager.SetDocCategory(TDocCategory::dcArchive);
    const qint64 revoked = page->Current();
    ASSERT_TRUE(page->manager.Revoke()) << Str(page->Error());
    EXPECT_EQ(page->Current(), revoked);
    EXPECT_EQ(page->Last().State(), TDocState::dsRevoked);
    EXPECT_EQ(page->Last().RevokeLog().Name, server::Database::adminUserName());
    // A revoked document is revoked once.
    EXPECT_FALSE(page->manager.Revoke());
    EXPECT_FALSE(page->Error().isEmpty());
    // A clone of it is a new temporary document.
    ASSERT_TRUE(page->manager.Clone()) << Str(page->Error());
    page->manager.SetDocCategory(TDocCategory::dcTemp);
    EXPECT_GT(page->Current(), revoked);
    EXPECT_EQ(page->Last().State(), TDocState::dsNormal);
}

TEST_F(DocManagerServerTest, TwoClientsOnOneDocument)
{
    Page second(*other);
    page->manager.SetDocCategory(TDocCategory::dcTemp);
    second.manager.SetDocCategory(TDocCategory::dcTemp);
    const qint64 shared = page->Current();
    ASSERT_EQ(second.Current(), shared);
    EXPECT_EQ(page->Last().State(), TDocState::dsNormal);
    EXPECT_EQ(second.Last().State(), TDocState::dsReadOnly);
    // The second client's save is refused while the first holds the lock.
    EXPECT_FALSE(second.manager.TempSave());
    EXPECT_TRUE(second.Error().contains(QString::number(shared))) << Str(second.Error());

    // The first moves on and lets go of it; the second takes it.
    ASSERT_TRUE(page->manager.Prior(true));
    ASSERT_TRUE(second.manager.Prior(true));
    ASSERT_TRUE(second.manager.Next(true));
    EXPECT_EQ(second.Current(), shared);
    EXPECT_EQ(second.Last().State(), TDocState::dsNormal);
    ASSERT_TRUE(page->manager.Next(true));
    EXPECT_EQ(page->Last().State(), TDocState::dsReadOnly);
    second.form.Description->setText(QStringLiteral("ویرایش نفر دوم"));
    ASSERT_TRUE(second.manager.TempSave()) << Str(second.Error());
    page->manager.Reload();
    EXPECT_EQ(page->form.Description->text(), QStringLiteral("ویرایش نفر دوم"));

    // Leaving the page's document type lets go of every lock.
    second.manager.SetfrmDoc(nullptr);
    EXPECT_EQ(second.Current(), -1);
    ASSERT_TRUE(page->manager.Prior(true));
    ASSERT_TRUE(page->manager.Next(true));
    EXPECT_EQ(page->Last().State(), TDocState::dsNormal);
}

} // namespace
