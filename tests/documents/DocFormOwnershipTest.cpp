// The document form belongs to the plug-in that made it: the content frame,
// the list with its filter copy and the manager let go of it, in either
// order with its maker's end, without freeing anything twice or using
// anything freed (run under AddressSanitizer).

#include "FixtureDocForm.h"
#include "RecordingDataSource.h"

#include "documents/DocContentFrameU.h"
#include "documents/DocFilterU.h"
#include "documents/DocListU.h"
#include "documents/DocManagers.h"
#include "widgets/SmoothPanel.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

using namespace harkel;

namespace {

// What a document plug-in keeps: the form it made, freed when it ends.
class TFormMaker {
public:
    TFormMaker() : form(new test::TFixtureDocForm) {}
    ~TFormMaker() { delete form.data(); }
    QPointer<test::TFixtureDocForm> form;
};

// The parts of a document page that hold the form.
struct Holders {
    Holders()
    {
        source.Ids[TDocCategory::dcTemp] = {10, 20};
        manager.SetDataSource(&source);
        list.DataSource = &source;
    }
    void Install(TfrmDoc *form)
    {
        manager.OnGetGUIDocFields = [form](TDocManager *, TDocFields &fields) { form->Save(fields); };
        manager.OnDocChange = [this](TDocManager *, TDocData &doc) {
            if (content.frmDoc())
                content.FillContent(doc);
        };
        content.SetfrmDoc(form);
        list.SetfrmDoc(form);
        manager.SetfrmDoc(form);
        manager.SetDocCategory(TDocCategory::dcTemp);
        list.DocCategory = TDocCategory::dcTemp;
        // The user opens the filter: a copy of the plug-in's class.
        list.DocFilter()->CreateFilter4(form);
    }
    void Detach()
    {
        content.SetfrmDoc(nullptr);
        list.SetfrmDoc(nullptr);
        manager.SetfrmDoc(nullptr);
    }

    test::TRecordingDataSource source;
    TDocManager manager;
    TfrmDocContent content;
    TDocListF list;
};

TEST(DocFormOwnershipTest, DetachedThenFreedByItsMaker)
{
    Holders page;
    auto maker = std::make_unique<TFormMaker>();
    page.Install(maker->form);
    const QPointer<TfrmDoc> copy = page.list.DocFilter()->frmDoc();
    ASSERT_FALSE(copy.isNull());
    EXPECT_EQ(maker->form->parentWidget(), page.content.spDoc);
    page.Detach();
    // The filter copy of the plug-in's class is gone before the plug-in.
    EXPECT_TRUE(copy.isNull());
    EXPECT_EQ(maker->form->parentWidget(), nullptr);
    maker.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page.manager.GetCurrentDocSerialID(), -1);
}

TEST(DocFormOwnershipTest, FreedByItsMakerWhileInstalled)
{
    Holders page;
    auto maker = std::make_unique<TFormMaker>();
    page.Install(maker->form);
    maker.reset();
    EXPECT_EQ(page.content.frmDoc(), nullptr);
    EXPECT_EQ(page.list.frmDoc(), nullptr);
    EXPECT_EQ(page.manager.frmDoc(), nullptr);
    page.Detach();
    EXPECT_EQ(page.list.DocFilter()->frmDoc(), nullptr);
}

TEST(DocFormOwnershipTest, PageFreedBeforeTheMaker)
{
    auto maker = std::make_unique<TFormMaker>();
    {
        Holders page;
        page.Install(maker->form);
    }
    ASSERT_FALSE(maker->form.isNull());
    EXPECT_EQ(maker->form->parentWidget(), nullptr);
}

} // namespace
