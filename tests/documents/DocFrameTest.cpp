// The base document form: the copy of a form and its filter copy, the hooks
// around loading and saving, the logo and title, and the three prints on a
// PDF printer through the prompter's print dialog, read back from the file.

#include "FakePrompter.h"
#include "FixtureDocForm.h"
#include "TempDir.h"

#include "OrvelAutoForms.h"
#include "report/PreparedReport.h"

#include <QBuffer>
#include <QPdfDocument>

#include <gtest/gtest.h>

#include <optional>

using namespace harkel;
using harkel::test::TFixtureDocForm;
using harkel::test::TFixtureEdit;

namespace {

const QString kBlanks(18, u' ');

// A descendant without a constructor the meta-object can call.
class TNoInvokableForm : public TfrmDoc {
    Q_OBJECT
public:
    explicit TNoInvokableForm(QWidget *AOwner = nullptr) : TfrmDoc(AOwner) {}
};

// A descendant without a meta-object of its own.
class TNoMetaObjectForm : public TfrmDoc {
public:
    using TfrmDoc::TfrmDoc;
};

class DocFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // What a descendant adds: a field whose name ends in letters, a
        // reference to a field the dataset does not list, the reserved
        // serial number, a code-list field on the second page and a logo.
        auto *code = new TFixtureEdit(&form, QStringLiteral("1205abc"), TFixtureEdit::Kind::Number);
        (void)code;
        form.fudDoc->Fields << QStringLiteral("1205abc");
        Band *master = form.frxReport1->findBand(QStringLiteral("MasterData1"));
        auto add = [](Band *band, const char *name, const char *text, double top) {
            band->add<TextObject>(QString::fromLatin1(name), QRectF(10, top, 120, 8))->text = QString::fromUtf8(text);
        };
        add(master, "mem1205", "[Doc.\"1205abc\"]", 0);
        add(master, "memQuoted", "[Doc.\"1205\"]", 10);
        add(master, "memSerial", "[Doc.\"_SerialID\"]", 20);
        add(master, "memPlain", "ثابت", 30);
        add(form.frxReport1->findBand(QStringLiteral("mdbListsFields")), "memMask", "[ListsFields.\"Mask\"]", 0);
        master->add<PictureObject>(QStringLiteral("picLogo"), QRectF(140, 0, 20, 40));
        QObject::connect(form.frxReport1, &Report::endDoc, [this] { built = form.frxReport1->prepared(); });
    }

    void Fill()
    {
        TDocFields fields = test::VoucherFields(QStringLiteral("Rent"), 12345, 12345);
        fields.Add(QStringLiteral("1205abc"), Variant(qint64(4321)));
        form.Load(fields);
    }

    // The text of the named item on the built pages; nullopt when it did not print.
    std::optional<QString> Printed(const QString &name) const
    {
        for (const PreparedPage &page : built.pages)
            for (const PreparedItem &item : page.items)
                if (item.name == name)
                    return item.text;
        return std::nullopt;
    }
    int Frame(const QString &name) const
    {
        for (const PreparedPage &page : built.pages)
            for (const PreparedItem &item : page.items)
                if (item.name == name)
                    return item.frameSides;
        return -1;
    }

    // Prints to a PDF file through the print dialog; the file's text.
    QString PrintToPdf(TFieldPrintKind kind, bool drawFrame, bool revoked)
    {
        const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
        QFile::remove(pdf);
        prompter.AnswerPrint(true, pdf);
        form.Print(kind, drawFrame, revoked);
        QPdfDocument document;
        EXPECT_EQ(document.load(pdf), QPdfDocument::Error::None);
        QString text;
        for (int page = 0; page < document.pageCount(); ++page)
            text += document.getAllText(page).text() + u'\n';
        return text;
    }

    test::FakePrompter prompter;
    ScopedPrompter scoped{prompter};
    test::TempDir dir;
    TFixtureDocForm form;
    PreparedReport built;
};

TEST_F(DocFrameTest, ThreePrintsToAPdfPrinter)
{
    Fill();
    form.SetOrganizationTitle(QStringLiteral("Sample Co"));
    const struct {
        TFieldPrintKind kind;
        bool revoked;
        int pages;
        QString docNo, debit, credit, code, quoted, serial, mask;
    } cases[] = {
        {TFieldPrintKind::tfpkEmpty, false, 1, QStringLiteral("شماره: "), {}, {}, {}, {}, kBlanks, {}},
        {TFieldPrintKind::tfpkFieldName, true, 2, QStringLiteral("شماره: DocNo"), QStringLiteral("Debit"),
         QStringLiteral("Credit"), QStringLiteral("1205"), QStringLiteral("1205"), kBlanks, QStringLiteral("Mask")},
        {TFieldPrintKind::tfpkNormal,
         true,
         1,
         QStringLiteral("شماره: 77"),
         QStringLiteral("12345"),
         QStringLiteral("12345"),
         QStringLiteral("4321"),
         {},
         {},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        const QString pdf = PrintToPdf(c.kind, false, c.revoked);
        EXPECT_EQ(built.pageCount(), c.pages);
        EXPECT_EQ(Printed(QStringLiteral("memDocNo")), c.docNo);
        EXPECT_EQ(Printed(QStringLiteral("memDebit")), c.debit);
        EXPECT_EQ(Printed(QStringLiteral("memCredit")), c.credit);
        EXPECT_EQ(Printed(QStringLiteral("mem1205")), c.code);
        EXPECT_EQ(Printed(QStringLiteral("memQuoted")), c.quoted);
        EXPECT_EQ(Printed(QStringLiteral("memSerial")), c.serial);
        EXPECT_EQ(Printed(QStringLiteral("memMask")).value_or(QString()), c.mask);
        EXPECT_EQ(Printed(QStringLiteral("memTitle")), QStringLiteral("Sample Co"));
        EXPECT_EQ(Printed(QStringLiteral("picStamp")).has_value(), c.revoked);
        // What the printer wrote.
        EXPECT_TRUE(pdf.contains(QStringLiteral("Sample Co"))) << pdf.toStdString();
        for (const QString &value : {c.debit, c.code, c.mask})
            if (!value.isEmpty()) {
                EXPECT_TRUE(pdf.contains(value)) << value.toStdString() << " in " << pdf.toStdString();
            }
        if (c.kind == TFieldPrintKind::tfpkEmpty) {
            EXPECT_FALSE(pdf.contains(QStringLiteral("12345"))) << pdf.toStdString();
        }
    }
    // A cancelled print dialog prints nothing and changes nothing.
    prompter.AnswerPrint(false);
    const QByteArray definition = form.frxReport1->saveToBytes();
    form.Print(TFieldPrintKind::tfpkNormal, false, false);
    EXPECT_EQ(form.frxReport1->saveToBytes(), definition);
}

TEST_F(DocFrameTest, FramesOnlyOnDocumentMemosWithoutTagOne)
{
    Fill();
    for (const bool drawFrame : {false, true}) {
        prompter.AnswerPrint(true, dir.filePath(QStringLiteral("frames.pdf")));
        form.Print(TFieldPrintKind::tfpkNormal, drawFrame, false);
        const int framed = drawFrame ? FrameAll : FrameNone;
        for (const char *name : {"memDocNo", "memDescription", "memDebit", "mem1205", "memQuoted", "memSerial"})
            EXPECT_EQ(Frame(QString::fromLatin1(name)), framed) << name;
        for (const char *name : {"memCredit", "memTitle", "memPlain"})
            EXPECT_EQ(Frame(QString::fromLatin1(name)), FrameNone) << name;
    }
    // "[doc." in any case is a document memo.
    form.frxReport1->findObjectAs<TextObject>(QStringLiteral("memPlain"))->text = QStringLiteral("<dOc.\"DocNo\">");
    prompter.AnswerPrint(true, dir.filePath(QStringLiteral("frames.pdf")));
    form.Print(TFieldPrintKind::tfpkEmpty, true, false);
    EXPECT_EQ(Frame(QStringLiteral("memPlain")), FrameAll);
}

// Whatever a print changes of the report is put back, also when the print
// fails before the report is prepared or while it is prepared.
TEST_F(DocFrameTest, ThePrintPutsTheReportBackOnEveryPath)
{
    Fill();
    form.fudDoc->setRangeEndCount(3); // a descendant's own range
    prompter.AnswerPrint(true, dir.filePath(QStringLiteral("first.pdf")));
    form.Print(TFieldPrintKind::tfpkEmpty, true, true);
    const QByteArray definition = form.frxReport1->saveToBytes();
    EXPECT_EQ(form.fudDoc->rangeEndCount(), 3);
    EXPECT_EQ(form.frxReport1->findObjectAs<TextObject>(QStringLiteral("memDebit"))->format, DisplayFormat::Numeric);
    EXPECT_EQ(form.frxReport1->findObjectAs<TextObject>(QStringLiteral("memDocNo"))->frameSides, FrameNone);
    EXPECT_FALSE(form.frxReport1->findObject(QStringLiteral("picStamp"))->visible);

    // Preparing fails on a memo the form cannot answer.
    TextObject *broken = form.frxReport1->findBand(QStringLiteral("MasterData1"))
                             ->add<TextObject>(QStringLiteral("memBroken"), QRectF(0, 40, 10, 5));
    broken->text = QStringLiteral("[(]");
    const QByteArray withBroken = form.frxReport1->saveToBytes();
    EXPECT_THROW(form.Print(TFieldPrintKind::tfpkEmpty, true, true), Error);
    EXPECT_EQ(form.frxReport1->saveToBytes(), withBroken);
    EXPECT_EQ(form.fudDoc->rangeEndCount(), 3);

    // A report without the stamp fails before it is prepared.
    form.frxReport1->loadFromBytes(definition);
    auto &objects = form.frxReport1->findBand(QStringLiteral("MasterData1"))->objects;
    std::erase_if(objects, [](const auto &object) { return object->name == QLatin1String("picStamp"); });
    const QByteArray withoutStamp = form.frxReport1->saveToBytes();
    try {
        form.Print(TFieldPrintKind::tfpkEmpty, true, false);
        ADD_FAILURE() << "a report without PicStamp printed";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), DocFrameText::NoStamp);
    }
    EXPECT_EQ(form.frxReport1->saveToBytes(), withoutStamp);
    EXPECT_EQ(form.fudDoc->rangeEndCount(), 3);
}

TEST_F(DocFrameTest, DocumentationIsTheFieldNamePrintWithFramesAndNoStamp)
{
    Fill();
    const QByteArray definition = form.frxReport1->saveToBytes();
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    form.MakeDocumentation(&stream);
    EXPECT_EQ(stream.pos(), 0);
    PreparedReport pages;
    pages.load(&stream);
    ASSERT_EQ(pages.pageCount(), 2);
    EXPECT_TRUE(pages.pageText(0).contains(QStringLiteral("1205")));
    EXPECT_TRUE(pages.pageText(1).contains(QStringLiteral("Mask")));
    EXPECT_EQ(Frame(QStringLiteral("memDocNo")), FrameAll);
    EXPECT_FALSE(Printed(QStringLiteral("picStamp")).has_value());
    // The definition is the one before, but for the second page shown.
    form.frxReport1->findPage(QStringLiteral("Page2"))->visible = false;
    EXPECT_EQ(form.frxReport1->saveToBytes(), definition);
    EXPECT_TRUE(prompter.Calls().empty());
}

TEST_F(DocFrameTest, CloneForFilterIsClearedWithTheSameLogoTitleAndItems)
{
    form.Kind->addItems({QStringLiteral("نقدی"), QStringLiteral("نسیه")});
    form.SetOrganizationLogo(QImage(QSize(400, 100), QImage::Format_ARGB32));
    form.SetOrganizationTitle(QStringLiteral("شرکت نمونه"));
    Fill();
    QWidget container;
    TfrmDoc *clone = form.Clone4Filter(&container);
    ASSERT_NE(clone, nullptr);
    auto *copy = qobject_cast<TFixtureDocForm *>(clone);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), &container);
    for (TFixtureEdit *edit : {copy->DocNo, copy->DocDate, copy->Description, copy->Debit, copy->Credit}) {
        EXPECT_TRUE(edit->AFIsEmpty()) << edit->objectName().toStdString();
        EXPECT_TRUE(edit->ForFilter) << edit->objectName().toStdString();
    }
    ASSERT_EQ(copy->Kind->count(), 2);
    EXPECT_EQ(copy->Kind->itemText(1), QStringLiteral("نسیه"));
    EXPECT_EQ(copy->Kind->currentIndex(), -1);
    EXPECT_EQ(copy->OrganizationLogo(), form.OrganizationLogo());
    EXPECT_EQ(copy->imOrganizationLogo->pixmap().size(), QSize(200, 50));
    EXPECT_EQ(copy->lblOrganizationTitle->text(), QStringLiteral("شرکت نمونه"));
    EXPECT_EQ(copy->DocType(), QStringLiteral("Voucher"));
    // The source keeps its values.
    EXPECT_EQ(form.Debit->text(), QStringLiteral("12345"));

    // A form class the copy cannot be made of fails with a clear message.
    TNoInvokableForm noConstructor;
    EXPECT_THROW(noConstructor.CreateClone(nullptr, nullptr), Error);
    TNoMetaObjectForm noMetaObject;
    EXPECT_THROW(noMetaObject.CreateClone(nullptr, nullptr), Error);
    // A copy of another class on request.
    std::unique_ptr<TfrmDoc> base(form.CreateClone(nullptr, &TfrmDoc::staticMetaObject));
    EXPECT_EQ(base->metaObject(), &TfrmDoc::staticMetaObject);
}

TEST_F(DocFrameTest, LogoAndTitlePlacement)
{
    const struct {
        const char *name;
        QSize logo;
        QSize label;
        QSize placed; // empty: the logo unscaled
    } cases[] = {
        {"wide into a square halves", {400, 100}, {200, 200}, {200, 50}},
        {"tall into a wide one", {100, 400}, {300, 100}, {25, 100}},
        {"small grows", {50, 50}, {200, 100}, {100, 100}},
        {"empty is copied", {0, 0}, {200, 200}, {0, 0}},
        {"no height is copied", {40, 0}, {200, 200}, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        form.imOrganizationLogo->resize(c.label);
        QImage logo(c.logo, QImage::Format_ARGB32);
        if (!logo.isNull())
            logo.fill(Qt::blue);
        form.SetOrganizationLogo(logo);
        EXPECT_EQ(form.imOrganizationLogo->pixmap().size(), c.placed);
    }
    // The report's logo picture is scaled into its own size (20 x 40 mm).
    form.SetOrganizationLogo(QImage(QSize(400, 100), QImage::Format_ARGB32));
    const QImage placed = form.frxReport1->findObjectAs<PictureObject>(QStringLiteral("picLogo"))->image;
    EXPECT_EQ(placed.width(), qRound(20 * 96 / 25.4));
    EXPECT_EQ(placed.height(), qRound(placed.width() / 4.0));

    // Components that break the form's contract fail the placing.
    auto *notALabel = new QWidget(&form);
    notALabel->setObjectName(QStringLiteral("pnlORGANIZATIONTITLE"));
    EXPECT_THROW(form.SetOrganizationTitle(QStringLiteral("x")), Error);
    delete notALabel;
    form.SetOrganizationTitle(QStringLiteral("عنوان"));
    EXPECT_EQ(form.lblOrganizationTitle->text(), QStringLiteral("عنوان"));
    form.frxReport1->findBand(QStringLiteral("PageHeader1"))
        ->add<TextObject>(QStringLiteral("memLogoCaption"), QRectF(0, 0, 10, 5));
    EXPECT_THROW(form.SetOrganizationLogo(QImage()), Error);
}

// A control that fails while it is set, though it could not tell before: a
// failure of the loading itself, past every check.
class TFailingEdit : public QLineEdit, public TAFComponentBase {
    Q_OBJECT
    Q_INTERFACES(harkel::IAFComponent)
    HARKEL_AF_PROPERTIES
public:
    explicit TFailingEdit(QWidget *parent) : QLineEdit(parent) { setObjectName(QStringLiteral("Failing")); }
    void AFAssign(QObject *) override {}
    void AFClear() override { clear(); }
    bool AFIsEmpty() override { return text().isEmpty(); }
    QString GetAFName() const override { return objectName(); }
    Variant GetAFValue() override { return Variant(text()); }
    void SetAFValue(const Variant &) override { throw Error(QStringLiteral("set failed")); }
    void SetForFilter() override {}
};

// A value the form refuses runs no hook: a form's preparation for a load
// (lists that choose nothing, say) must not touch a form that keeps what it
// held. A load that goes ahead runs both hooks, the after-hook also when
// the loading fails.
TEST_F(DocFrameTest, LoadHooksRunOnlyForALoadThatGoesAheadAndAfterHooksAlsoWhenItFails)
{
    QWidget container;
    struct GiveBack {
        QWidget &form;
        ~GiveBack() { form.setParent(nullptr); }
    } giveBack{form};
    form.ShowOn(&container);
    EXPECT_EQ(form.parent(), &container);
    EXPECT_EQ(form.Hooks, (QStringList{QStringLiteral("InitOnShow"), QStringLiteral("AfterShow")}));
    Fill();
    TDocFields held;
    form.Save(held);

    for (const char *refused : {"abc", "99999999999999999999"}) {
        SCOPED_TRACE(refused);
        form.Hooks.clear();
        TDocFields bad = test::VoucherFields(QStringLiteral("x"), 7, 7);
        bad.AddOrSetValue(QStringLiteral("Credit"), Variant(QString::fromLatin1(refused)));
        EXPECT_THROW(form.Load(bad), Error);
        EXPECT_TRUE(form.Hooks.isEmpty()) << form.Hooks.join(u' ').toStdString();
        TDocFields after;
        form.Save(after);
        EXPECT_EQ(after, held);
    }

    auto *failing = new TFailingEdit(&form);
    form.Hooks.clear();
    TDocFields fields = held;
    fields.AddOrSetValue(QStringLiteral("Failing"), Variant(QStringLiteral("x")));
    EXPECT_THROW(form.Load(fields), Error);
    EXPECT_EQ(form.Hooks, (QStringList{QStringLiteral("BeforeLoad"), QStringLiteral("AfterLoad")}));
    delete failing;

    form.Hooks.clear();
    form.DocDate->setText(QStringLiteral("not a date"));
    TDocFields saved;
    EXPECT_THROW(form.Save(saved), Error);
    EXPECT_EQ(form.Hooks, (QStringList{QStringLiteral("BeforeSave"), QStringLiteral("AfterSave")}));

    form.DocDate->clear();
    Fill();
    form.Save(saved);
    EXPECT_EQ(saved.Items(QStringLiteral("DocDate")), Variant::fromDateTime(45500));
    EXPECT_EQ(saved.Items(QStringLiteral("Debit")), Variant(qint64(12345)));
    QStringList types;
    form.GetFieldsNameAndType4Save(types);
    EXPECT_TRUE(types.contains(QStringLiteral("Debit=int64"))) << types.join(u' ').toStdString();
    EXPECT_TRUE(types.contains(QStringLiteral("DocDate=datetime"))) << types.join(u' ').toStdString();
}

} // namespace

#include "DocFrameTest.moc"
