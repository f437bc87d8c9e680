// The document list and its filter dialog against a real ztserver: the New
// category, a filter on part of the description, picking by click and by
// moving the row, sorting, transparency, and the filter dialog's questions
// and copies.

#include "AdminServerFixture.h"
#include "FixtureDocForm.h"
#include "Screenshot.h"

#include "documents/ClientDataSources.h"
#include "documents/DocFilterU.h"
#include "documents/DocListU.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace harkel;
using harkel::test::Str;
using harkel::test::TFixtureDocForm;

namespace {

// A form of another class.
class TOtherDocForm : public TFixtureDocForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TOtherDocForm(QWidget *AOwner = nullptr) : TFixtureDocForm(AOwner) {}
};

class DocListServerTest : public test::AdminServerFixture {
protected:
    void SetUp() override
    {
        AdminServerFixture::SetUp();
        source = std::make_unique<TClientDataSource>(*dm);
        list = std::make_unique<TDocListF>();
        list->DataSource = source.get();
        list->DocCategory = TDocCategory::dcTemp;
        list->SetfrmDoc(&form);
        list->OnNeedDocViewSerialID = [this](TDocListF *, qint64 &serialID) { serialID = current; };
        list->OnSelectDoc = [this](TDocListF *, qint64 serialID, bool &allow) {
            picks << serialID;
            allow = allowPick;
            if (allow)
                current = serialID;
            else if (refreshOnRefusal) // as the page does after its message
                list->RefreshList(current);
        };
    }
    void TearDown() override
    {
        list.reset();
        AdminServerFixture::TearDown();
    }

    // Shows the list and lets its deferred refresh run.
    void Open()
    {
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        QCoreApplication::processEvents();
    }

    QList<qint64> ListedIDs() const
    {
        QList<qint64> ids;
        for (int row = 0; row < list->stgDocList->rowCount(); ++row)
            ids << list->stgDocList->item(row, 0)->text().toLongLong();
        return ids;
    }
    int RowOf(qint64 serialID) const { return int(ListedIDs().indexOf(serialID)); }
    void ClickRow(int row)
    {
        QTableWidget *grid = list->stgDocList;
        const QRect cell = grid->visualRect(grid->model()->index(row, 2));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    void ClickHeader(int column)
    {
        QHeaderView *header = list->stgDocList->horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    // Runs Act on the filter dialog once it is shown modally; it is closed
    // afterwards if Act left it open. A dialog that never opens fails the
    // test after a while.
    void WhenFilterOpens(std::function<void(TDocFilterF &)> Act)
    {
        auto *poll = new QTimer(list.get());
        auto *waited = new QElapsedTimer;
        waited->start();
        QObject::connect(poll, &QTimer::timeout, list.get(), [this, poll, waited, Act] {
            TDocFilterF *dialog = list->DocFilter();
            if (!dialog->isVisible() || QApplication::activeModalWidget() != dialog) {
                if (waited->elapsed() < 20000)
                    return;
                ADD_FAILURE() << "the filter dialog did not open";
            } else {
                Act(*dialog);
                if (dialog->isVisible())
                    dialog->done(QDialog::Rejected);
            }
            delete waited;
            poll->deleteLater();
            poll->stop();
        });
        poll->start(10);
    }

    std::unique_ptr<TClientDataSource> source;
    TFixtureDocForm form;
    std::unique_ptr<TDocListF> list;
    qint64 current = -1;
    QList<qint64> picks;
    bool allowPick = true;
    bool refreshOnRefusal = false;
};

TEST_F(DocListServerTest, NewCategoryListsNothingAndAsksNothing)
{
    // Any list asked of the server now would fail and show its error.
    auto channel = connect();
    setFault(*channel, QStringLiteral("GetDocList=exception"));
    list->DocCategory = TDocCategory::dcNew;
    Open();
    EXPECT_EQ(list->stgDocList->rowCount(), 0);
    list->DocCategory = TDocCategory::dcTemp;
    list->SetfrmDoc(nullptr);
    list->sbtRefresh->click();
    EXPECT_EQ(list->stgDocList->rowCount(), 0);
    EXPECT_TRUE(prompter.Calls().empty());
    // With a form, the failing list is shown as an error and the grid stays empty.
    list->SetfrmDoc(&form);
    prompter.Answer(mrOk);
    list->sbtRefresh->click();
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls().front().type, TMsgDlgType::mtError);
    EXPECT_EQ(list->stgDocList->rowCount(), 0);
}

TEST_F(DocListServerTest, FilterOnPartOfTheDescription)
{
    Open();
    const int all = list->stgDocList->rowCount();
    ASSERT_EQ(all, 50);
    EXPECT_EQ(list->stgDocList->item(0, 2)->text(), QStringLiteral("سند نمونه شماره 4"));
    EXPECT_EQ(list->stgDocList->item(0, 1)->text(), QStringLiteral("1402/10/15"));
    WhenFilterOpens([](TDocFilterF &filter) {
        auto *copy = qobject_cast<TFixtureDocForm *>(filter.frmDoc());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->Description->ForFilter);
        copy->Description->setText(QStringLiteral("%شماره 1_"));
        test::SaveScreenshot(&filter, QStringLiteral("doc-filter-dialog"));
        filter.btnOK->click();
    });
    list->sbtEditFilter->click();
    EXPECT_TRUE(list->sbFiltered->isChecked());
    EXPECT_EQ(ListedIDs(), (QList<qint64>{12, 16}));
    test::SaveScreenshot(list.get(), QStringLiteral("doc-list-filtered"));
    // Off and on again.
    list->sbFiltered->click();
    EXPECT_EQ(list->stgDocList->rowCount(), all);
    list->sbFiltered->click();
    EXPECT_EQ(list->stgDocList->rowCount(), 2);
}

TEST_F(DocListServerTest, PickingByClickAndByMovingTheRow)
{
    current = 5; // an archive document: not listed
    Open();
    test::SaveScreenshot(list.get(), QStringLiteral("doc-list"));
    EXPECT_FALSE(list->SelectionShown());
    EXPECT_EQ(list->CurrentSerialID(), -1);
    // The first click on a row picks it, also the row that is current.
    ClickRow(0);
    EXPECT_EQ(picks, (QList<qint64>{4}));
    EXPECT_TRUE(list->SelectionShown());
    EXPECT_EQ(list->CurrentSerialID(), 4);
    // Clicking the picked row again picks nothing; another row is a pick.
    ClickRow(0);
    ClickRow(2);
    EXPECT_EQ(picks, (QList<qint64>{4, 12}));
    // The keyboard moves and picks.
    QTest::keyClick(list->stgDocList, Qt::Key_Down);
    EXPECT_EQ(picks, (QList<qint64>{4, 12, 16}));
    EXPECT_EQ(list->CurrentSerialID(), 16);
    // A refused pick leaves the row where it was, and one click picks once.
    allowPick = false;
    ClickRow(5);
    EXPECT_EQ(picks, (QList<qint64>{4, 12, 16, 24}));
    EXPECT_EQ(list->stgDocList->currentRow(), 3);
    EXPECT_EQ(list->CurrentSerialID(), 16);
    // Refreshed while the pick is refused, the list shows the page's document.
    refreshOnRefusal = true;
    QTest::keyClick(list->stgDocList, Qt::Key_Up);
    EXPECT_EQ(picks.last(), 12);
    EXPECT_EQ(list->stgDocList->currentRow(), 3);
    EXPECT_EQ(list->CurrentSerialID(), 16);
    EXPECT_EQ(list->stgDocList->rowCount(), 50);
}

TEST_F(DocListServerTest, SortingKeepsTheCurrentDocument)
{
    current = 8;
    Open();
    ASSERT_EQ(list->CurrentSerialID(), 8);
    for (int column = 5; column >= 0; --column) {
        SCOPED_TRACE(column);
        ClickHeader(column);
        EXPECT_EQ(list->CurrentSerialID(), 8);
        EXPECT_EQ(list->stgDocList->item(list->stgDocList->currentRow(), 0)->text(), QStringLiteral("8"));
    }
    EXPECT_TRUE(picks.isEmpty());
    // The last sort was by SerialID: by number, 8 before 12.
    QList<qint64> ids = ListedIDs();
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    ClickHeader(0);
    ids = ListedIDs();
    EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend()));
    EXPECT_EQ(ids.first(), 200);
    EXPECT_EQ(list->CurrentSerialID(), 8);
}

TEST_F(DocListServerTest, TransparentListPicksNothing)
{
    current = 8;
    Open();
    list->sbtAlphaBlend->click();
    EXPECT_TRUE(list->Transparent());
    EXPECT_NEAR(list->windowOpacity(), 85.0 / 255.0, 0.01);
    const int row = list->stgDocList->currentRow();
    QTest::keyClick(list->stgDocList, Qt::Key_Down);
    EXPECT_EQ(list->stgDocList->currentRow(), row);
    // A click only makes it opaque again.
    ClickRow(6);
    EXPECT_TRUE(picks.isEmpty());
    EXPECT_FALSE(list->Transparent());
    EXPECT_DOUBLE_EQ(list->windowOpacity(), 1.0);
    EXPECT_EQ(list->stgDocList->currentRow(), row);
    ClickRow(6);
    EXPECT_EQ(picks, (QList<qint64>{28}));
}

TEST_F(DocListServerTest, CancellingAChangedFilterAsksOnce)
{
    TDocFilterF &filter = *list->DocFilter();
    filter.CreateFilter4(&form);
    filter.show();
    auto *copy = qobject_cast<TFixtureDocForm *>(filter.frmDoc());
    ASSERT_NE(copy, nullptr);
    // Unchanged, it closes without a question.
    filter.btnCancel->click();
    EXPECT_FALSE(filter.isVisible());
    EXPECT_TRUE(prompter.Calls().empty());

    filter.show();
    copy->DocNo->setText(QStringLiteral("12"));
    prompter.Answer(mrNo);
    filter.btnCancel->click();
    EXPECT_TRUE(filter.isVisible());
    EXPECT_EQ(copy->DocNo->text(), QStringLiteral("12"));
    prompter.Answer(mrYes);
    QTest::keyClick(&filter, Qt::Key_Escape);
    EXPECT_FALSE(filter.isVisible());
    EXPECT_TRUE(copy->DocNo->text().isEmpty());
    ASSERT_EQ(prompter.Calls().size(), 2u);
    EXPECT_EQ(prompter.Calls().back().message, DocFilterText::Changed);
    EXPECT_EQ(prompter.Calls().back().type, TMsgDlgType::mtWarning);
    // Clear empties the copy and keeps the image.
    filter.show();
    copy->DocNo->setText(QStringLiteral("12"));
    filter.btnOK->click();
    filter.show();
    filter.btnClear->click();
    EXPECT_TRUE(copy->DocNo->text().isEmpty());
    EXPECT_EQ(filter.FilterImage().Items(QStringLiteral("DocNo")), Variant(QStringLiteral("12")));
    prompter.Answer(mrYes);
    filter.btnCancel->click();
    EXPECT_EQ(copy->DocNo->text(), QStringLiteral("12"));
}

TEST_F(DocListServerTest, FilterCopyFollowsTheFormsClass)
{
    WhenFilterOpens([](TDocFilterF &filter) {
        qobject_cast<TFixtureDocForm *>(filter.frmDoc())->DocNo->setText(QStringLiteral("12"));
        filter.btnOK->click();
    });
    list->sbtEditFilter->click();
    ASSERT_TRUE(list->sbFiltered->isChecked());
    const QPointer<TfrmDoc> firstCopy = list->DocFilter()->frmDoc();
    // The same form again: the copy and its values stay.
    WhenFilterOpens([&](TDocFilterF &filter) {
        EXPECT_EQ(filter.frmDoc(), firstCopy.data());
        EXPECT_EQ(qobject_cast<TFixtureDocForm *>(filter.frmDoc())->DocNo->text(), QStringLiteral("12"));
    });
    list->sbtEditFilter->click();

    // A form of another class: the filter is cleared and rebuilt empty.
    TOtherDocForm other;
    list->SetfrmDoc(&other);
    EXPECT_FALSE(list->sbFiltered->isChecked());
    EXPECT_TRUE(firstCopy.isNull());
    WhenFilterOpens([](TDocFilterF &filter) {
        auto *copy = qobject_cast<TOtherDocForm *>(filter.frmDoc());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->DocNo->text().isEmpty());
    });
    list->sbtEditFilter->click();
    EXPECT_TRUE(list->sbtEditFilter->isEnabled());
    list->SetfrmDoc(nullptr);
    EXPECT_EQ(list->DocFilter()->frmDoc(), nullptr);
}

} // namespace

#include "DocListServerTest.moc"
