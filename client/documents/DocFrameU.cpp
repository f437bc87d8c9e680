/*
 * Implements the base document form: field binding through AutoForm1, copies of the form, filter
 * copies, placing the logo and title, and printing through frxReport1. The constructor builds a
 * two-page report whose datasets "Doc" and "ListsFields" and whose unknown variables all call back
 * into the form, so printed values pass through fudGetValue or frxReport1GetValue, which both read
 * FFieldPrintKind. RunPrint sets that kind, changes the report for one print and hands the
 * prepared pages to Print or MakeDocumentation; TPrintRestore takes a snapshot first and puts it
 * back when RunPrint leaves. Clone4Filter builds on CreateClone, and the logo and title setters
 * update both widgets and report objects found by name.
 */
#include "documents/DocFrameU.h"

#include "OrvelAutoForms.h"
#include "OrvelIntfAFComponents.h"
#include "report/ClientReportDataset.h"
#include "report/ReportExport.h"
#include "report/ReportPreview.h"
#include "variant/Error.h"
#include "widgets/PendingMessages.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPixmap>

#include <typeinfo>

Q_LOGGING_CATEGORY(lcDocFrame, "harkel.documents.form")

namespace harkel {

namespace {

const QString kStampResource = QStringLiteral(":/documents/RevokedStamp.png");
// Report variables of the reserved fields print as this many blanks in the
// empty and field-name prints.
constexpr int kReservedFieldBlanks = 18;
// Pixels of a millimetre at the screen's 96 dots per inch.
constexpr double kPixelsPerMm = 96 / 25.4;

// Calls f(object) for every object of every band of every page.
template <typename F>
void ForEachObject(Report &report, F f)
{
    for (ReportPage &page : report.pages)
        for (Band &band : page.bands)
            for (auto &object : band.objects)
                f(*object);
}

// Calls f(memo) for every text object.
template <typename F>
void ForEachMemo(Report &report, F f)
{
    ForEachObject(report, [&](ReportObject &object) {
        if (auto *memo = dynamic_cast<TextObject *>(&object))
            f(*memo);
    });
}

// What a print changes of the report, put back when the print ends, on every
// path: the whole definition (display formats, frame lines, the stamp's
// visibility) and the record limit of "Doc".
class TPrintRestore {
public:
    // Takes the snapshot when constructed, so it must exist before the first change it is to undo.
    TPrintRestore(Report &report, ReportDataset &doc)
        : m_report(report), m_doc(doc), m_definition(report.saveToBytes()), m_rangeEndCount(doc.rangeEndCount())
    {
    }
    ~TPrintRestore()
    {
        // The record limit is put back first; it does not depend on the definition loading.
        m_doc.setRangeEndCount(m_rangeEndCount);
        try {
            // A destructor must not throw, so a failed reload is logged and the print's changes
            // stay in the report.
            m_report.loadFromBytes(m_definition);
        } catch (const std::exception &e) {
            // The report wrote these bytes itself a moment ago.
            qCCritical(lcDocFrame) << "the report definition was not put back after a print:" << e.what();
        }
    }
    TPrintRestore(const TPrintRestore &) = delete;
    TPrintRestore &operator=(const TPrintRestore &) = delete;

private:
    Report &m_report;
    ReportDataset &m_doc;
    const QByteArray m_definition;
    const int m_rangeEndCount;
};

// The text between the first double quote and the next one (to the end
// without a second one); the whole name without a double quote.
QString QuotedName(const QString &name)
{
    const qsizetype open = name.indexOf(u'"');
    if (open < 0)
        return name;
    const qsizetype close = name.indexOf(u'"', open + 1);
    // For `Doc."Amount"`, open is 4 and close is 11, giving mid(5, 6) = `Amount`.
    return close < 0 ? name.mid(open + 1) : name.mid(open + 1, close - open - 1);
}

// The name without its trailing characters that are no digits; the whole
// name when nothing is left.
QString NameWithoutTrailingNonDigits(const QString &name)
{
    qsizetype end = name.size();
    // For "Field12ab" end stops after "2", giving "Field12"; "abc" has no digit, reaches 0 and
    // comes back whole.
    while (end > 0 && !name.at(end - 1).isDigit())
        --end;
    return end == 0 ? name : name.left(end);
}

} // namespace

QImage RevokedStampImage()
{
    // Loaded from the resource once, on the first call.
    static const QImage image(kStampResource);
    return image;
}

QImage ScaledLogo(const QImage &Logo, const QSizeF &Size)
{
    if (Logo.width() <= 0 || Logo.height() <= 0)
        return Logo;
    // The smaller ratio keeps the whole logo inside the box: a 200 by 100 logo in a 50 by 50 box
    // gets min(0.5, 0.25) = 0.25 and becomes 50 by 25.
    const double factor = std::min(Size.height() / Logo.height(), Size.width() / Logo.width());
    const QSize scaled(qRound(Logo.width() * factor), qRound(Logo.height() * factor));
    // A box too small to hold one pixel gives a null image rather than a scaled one.
    if (scaled.isEmpty())
        return QImage();
    return Logo.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TfrmDoc::TfrmDoc(QWidget *AOwner)
    : QWidget(AOwner), AutoForm1(new TAutoForm(this)), frxReport1(new Report(this)),
      fudDoc(std::make_unique<TfrxUserDataSet>(QStringLiteral("Doc"), QStringList())),
      fudListsFields(std::make_unique<TfrxUserDataSet>(
          QStringLiteral("ListsFields"),
          QStringList{QStringLiteral("AFCombo"), QStringLiteral("CodeType"), QStringLiteral("Authorized"),
                      QStringLiteral("Mask"), QStringLiteral("OnlyLevels"), QStringLiteral("OnlyActive"),
                      QStringLiteral("TitleMask"), QStringLiteral("KeyAFObj"), QStringLiteral("KeyCodeType"),
                      QStringLiteral("RelationID")}))
{
    setObjectName(QStringLiteral("frmDoc"));
    setLayoutDirection(Qt::RightToLeft);
    AutoForm1->setObjectName(QStringLiteral("AutoForm1"));
    frxReport1->setObjectName(QStringLiteral("frxReport1"));
    BuildReport();
}

TfrmDoc::~TfrmDoc() = default;

void TfrmDoc::BuildReport()
{
    Report &report = *frxReport1;
    report.reportName = QStringLiteral("frxReport1");
    // Both datasets get their values through fudGetValue; the row argument is ignored, so each
    // field has one value per print.
    fudDoc->onGetValue = [this](const QString &field, int) { return fudGetValue(field); };
    fudListsFields->onGetValue = [this](const QString &field, int) { return fudGetValue(field); };
    report.addDataset(fudDoc.get());
    report.addDataset(fudListsFields.get());
    // Names the datasets do not resolve reach frxReport1GetValue; its false result leaves them to
    // the engine.
    report.setValueHook([this](const QString &name, QVariant &value) { return frxReport1GetValue(name, value); });

    ReportPage &page1 = report.addPage(QStringLiteral("Page1")); // A4
    page1.paperWidth = 210;
    page1.paperHeight = 297;
    page1.addBand(BandType::PageHeader, QStringLiteral("PageHeader1"), 20).top = 10;
    Band &groupHeader = page1.addBand(BandType::GroupHeader, QStringLiteral("ghbDoc"), 10);
    groupHeader.top = 40;
    // This condition and "ListsFields."2"" name fields the datasets do not list;
    // frxReport1GetValue returns them empty.
    groupHeader.condition = QStringLiteral("Doc.\"1\"");
    Band &master = page1.addBand(BandType::MasterData, QStringLiteral("MasterData1"), 110);
    master.top = 60;
    master.dataset = QStringLiteral("Doc");
    // The stamp sits hidden in the master band; RunPrint shows it only for revoked prints, finding
    // it by name.
    auto *stamp = master.add<PictureObject>(QStringLiteral("picStamp"), QRectF(70, 5, 50, 50));
    stamp->image = RevokedStampImage();
    stamp->visible = false;
    page1.addBand(BandType::GroupFooter, QStringLiteral("gfbDoc"), 10).top = 180;
    page1.addBand(BandType::PageFooter, QStringLiteral("PageFooter1"), 15).top = 200;

    ReportPage &page2 = report.addPage(QStringLiteral("Page2")); // Letter
    page2.paperWidth = 215.9;
    page2.paperHeight = 279.4;
    page2.visible = false;
    page2.addBand(BandType::PageHeader, QStringLiteral("phbListsFields"), 15).top = 10;
    Band &listsHeader = page2.addBand(BandType::GroupHeader, QStringLiteral("ghbListsFields"), 10);
    listsHeader.top = 30;
    listsHeader.condition = QStringLiteral("ListsFields.\"2\"");
    Band &listsMaster = page2.addBand(BandType::MasterData, QStringLiteral("mdbListsFields"), 10);
    listsMaster.top = 50;
    listsMaster.dataset = QStringLiteral("ListsFields");
    page2.addBand(BandType::GroupFooter, QStringLiteral("gfbListsFields"), 10).top = 70;
    page2.addBand(BandType::PageFooter, QStringLiteral("pfbListsFields"), 15).top = 90;
}

TfrmDoc *TfrmDoc::CreateClone(QWidget *AOwner, const QMetaObject *AClass)
{
    const QMetaObject *meta = AClass ? AClass : metaObject();
    // newInstance gives null when the class has no Q_INVOKABLE constructor taking a QWidget
    // pointer.
    QObject *made = meta->newInstance(Q_ARG(QWidget *, AOwner));
    auto *clone = qobject_cast<TfrmDoc *>(made);
    if (!clone) {
        delete made;
        throw Error(DocFrameText::NoCloneConstructor.arg(QString::fromLatin1(meta->className())));
    }
    // Without Q_OBJECT a descendant reports TfrmDoc's meta-object, so newInstance builds a plain
    // base form; the typeid comparison catches that, and only when AClass was not given.
    if (!AClass && typeid(*clone) != typeid(*this)) {
        // The class of this form has no meta-object of its own.
        delete clone;
        throw Error(DocFrameText::CloneOfAnotherClass.arg(QString::fromLatin1(meta->className())));
    }
    // From here an exception in AFAssign deletes the half-built copy.
    std::unique_ptr<TfrmDoc> owned(clone);
    for (QObject *source : findChildren<QObject *>()) {
        // Only auto-form components with a name are copied, each into the copy's component found
        // by the same name, ignoring case; a name the copy lacks is skipped.
        if (!qobject_cast<IAFComponent *>(source) || source->objectName().isEmpty())
            continue;
        if (auto *target = qobject_cast<IAFComponent *>(clone->FindComponent(source->objectName())))
            target->AFAssign(source);
    }
    return owned.release();
}

void TfrmDoc::Load(TDocFields &Fields)
{
    // BeforeLoad runs once the binder has checked every value, so that a
    // value the form refuses leaves the form as it was, untouched by the
    // hook's preparation too.
    bool loading = false;
    // The flag tells whether the binder got as far as BeforeLoad; AfterLoad runs on failure only
    // in that case, so the hooks stay paired.
    try {
        AutoForm1->Load(Fields, [this, &loading] {
            BeforeLoad();
            loading = true;
        });
    } catch (...) {
        if (loading)
            AfterLoad();
        throw;
    }
    AfterLoad();
}

void TfrmDoc::Save(TDocFields &Fields)
{
    // BeforeSave runs before the binder and AfterSave after it on both paths, so the two hooks
    // always come as a pair.
    BeforeSave();
    try {
        AutoForm1->Save(Fields);
    } catch (...) {
        AfterSave();
        throw;
    }
    AfterSave();
}

void TfrmDoc::Clear()
{
    AutoForm1->ClearAFComponents();
}

void TfrmDoc::GetFilter(TDocFields &Fields)
{
    AutoForm1->GetFilter(Fields);
}

void TfrmDoc::GetFieldsNameAndType4Load(QStringList &NameAndType)
{
    AutoForm1->GetFieldsNameAndType4Load(NameAndType);
}

void TfrmDoc::GetFieldsNameAndType4Save(QStringList &NameAndType)
{
    AutoForm1->GetFieldsNameAndType4Save(NameAndType);
}

void TfrmDoc::GetFieldCaptions(QHash<QString, QString> &Captions)
{
    AutoForm1->GetFieldCaptions(Captions);
}

void TfrmDoc::ShowOn(QWidget *Container)
{
    setParent(Container);
    show();
    // Pending messages may delete the form; the QPointer shows that, and the hooks are then
    // skipped.
    const QPointer<TfrmDoc> self(this);
    LetPendingMessagesRun();
    if (!self)
        return;
    InitOnShow();
    AfterShow();
}

TfrmDoc *TfrmDoc::Clone4Filter(QWidget *Container)
{
    std::unique_ptr<TfrmDoc> clone(CreateClone(Container, nullptr));
    // Logo and title are set before the copy is shown, so its labels and report pictures start
    // with this form's values.
    clone->SetOrganizationLogo(FOrganizationLogo);
    clone->SetOrganizationTitle(FOrganizationTitle);
    clone->setParent(Container);
    clone->show();
    const QPointer<TfrmDoc> alive(clone.get());
    LetPendingMessagesRun();
    // The container freed the copy, so the unique_ptr lets go without deleting it again.
    if (!alive) {
        // Freed with its container meanwhile.
        (void)clone.release();
        throw Error(DocFrameText::CloneLost);
    }
    // Filter mode is set only after the pending messages ran, then Clear empties every control so
    // only what the user fills becomes the filter.
    clone->AutoForm1->SetAFComponentsAsFilter();
    clone->Clear();
    return clone.release();
}

QObject *TfrmDoc::FindComponent(const QString &Name) const
{
    // The first matching child in findChildren order wins, searching recursively.
    for (QObject *child : findChildren<QObject *>())
        if (child->objectName().compare(Name, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

void TfrmDoc::SetOrganizationLogo(const QImage &Value)
{
    FOrganizationLogo = Value;
    PlaceLogo();
}

void TfrmDoc::PlaceLogo()
{
    for (QObject *child : findChildren<QObject *>()) {
        // Only a component named exactly imOrganizationLogo, ignoring case, gets the logo;
        // anything else of that name but not a QLabel throws.
        if (child->objectName().compare(QLatin1String("imOrganizationLogo"), Qt::CaseInsensitive) != 0)
            continue;
        auto *image = qobject_cast<QLabel *>(child);
        if (!image)
            throw Error(DocFrameText::LogoNotImage.arg(child->objectName()));
        // Scaled to the label's current size, so a later resize of the label keeps the old scaling
        // until the next SetOrganizationLogo.
        image->setPixmap(QPixmap::fromImage(ScaledLogo(FOrganizationLogo, image->size())));
    }
    ForEachObject(*frxReport1, [&](ReportObject &object) {
        // Unlike the widget match, any report object whose name contains "Logo" in any case gets
        // the picture, and a non-picture throws.
        if (!object.name.contains(QLatin1String("Logo"), Qt::CaseInsensitive))
            return;
        auto *picture = dynamic_cast<PictureObject *>(&object);
        if (!picture)
            throw Error(DocFrameText::LogoNotPicture.arg(object.name));
        // The object's size is taken as millimetres and turned into screen pixels, about 3.78 per
        // millimetre, before scaling.
        picture->image = ScaledLogo(FOrganizationLogo, object.geometry.size() * kPixelsPerMm);
    });
}

void TfrmDoc::SetOrganizationTitle(const QString &Value)
{
    FOrganizationTitle = Value;
    for (QObject *child : findChildren<QObject *>()) {
        // Matches any component whose name contains ORGANIZATIONTITLE in any case; a match that is
        // no QLabel throws, possibly after earlier labels were already set.
        if (!child->objectName().toUpper().contains(QLatin1String("ORGANIZATIONTITLE")))
            continue;
        auto *label = qobject_cast<QLabel *>(child);
        if (!label)
            throw Error(DocFrameText::TitleNotLabel.arg(child->objectName()));
        label->setText(Value);
    }
}

bool TfrmDoc::frxReport1GetValue(const QString &VarName, QVariant &Value)
{
    // Names compare in upper case, so "Doc." and "DOC." are the same.
    const QString name = VarName.toUpper();
    if (name == QLatin1String("ORGANIZATIONTITLE")) {
        Value = FOrganizationTitle;
        return true;
    }
    const bool normal = FFieldPrintKind == TFieldPrintKind::tfpkNormal;
    // In empty and field-name prints the reserved fields print as 18 blanks rather than a value or
    // a name.
    if (!normal && (name.contains(QLatin1String("_SAVEDATE")) || name.contains(QLatin1String("_SERIALID")))) {
        Value = QString(kReservedFieldBlanks, u' ');
        return true;
    }
    if (!normal && name.contains(QLatin1String("DOC."))) {
        // In a field-name print `Doc."Amount"` prints as `Amount`; the quotes are found in the
        // original VarName.
        Value = FFieldPrintKind == TFieldPrintKind::tfpkEmpty ? QString() : QuotedName(VarName);
        return true;
    }
    // An empty print also blanks every other name, including the engine's own variables.
    if (FFieldPrintKind == TFieldPrintKind::tfpkEmpty) {
        Value = QString();
        return true;
    }
    // A field of the form's own datasets that they do not list (the base
    // design's group conditions Doc."1" and ListsFields."2" are such) is
    // empty; any other name is the report engine's.
    if (name.startsWith(QLatin1String("DOC.\"")) || name.startsWith(QLatin1String("LISTSFIELDS.\""))) {
        // These names come back as a null value, not as an empty string.
        Value = QVariant();
        return true;
    }
    return false;
}

QVariant TfrmDoc::fudGetValue(const QString &FieldName)
{
    switch (FFieldPrintKind) {
    case TFieldPrintKind::tfpkEmpty:
        return QString();
    case TFieldPrintKind::tfpkFieldName:
        // A field-name print shows the field's name without trailing non-digits, for instance
        // "Field12ab" as "Field12".
        return NameWithoutTrailingNonDigits(FieldName);
    case TFieldPrintKind::tfpkNormal:
        break;
    }
    // A normal print reads the value the form holds now from AutoForm1, so the current controls
    // are printed, not saved data.
    return ToReportValue(AutoForm1->GetAFFields(FieldName));
}

void TfrmDoc::RunPrint(TFieldPrintKind Kind, bool ShowPage2, bool DrawFrame, bool Revoked,
                       const std::function<void()> &Output)
{
    Report &report = *frxReport1;
    // Every print sets these two anew; they are not put back.
    if (ReportPage *page2 = report.findPage(QStringLiteral("Page2")))
        page2->visible = ShowPage2;
    if (Band *footer = report.findBand(QStringLiteral("PageFooter1")))
        footer->visible = ShowPage2;

    // Constructed after the page changes above and before every change below, so the formats,
    // frames, stamp and record limit come back on every exit, including the throw for a missing
    // stamp.
    const TPrintRestore restore(report, *fudDoc);
    if (Kind != TFieldPrintKind::tfpkNormal) {
        // Blanks and names print as text in memos that would show numbers.
        ForEachMemo(report, [](TextObject &memo) {
            if (memo.format == DisplayFormat::Numeric)
                memo.format = DisplayFormat::Text;
        });
    }
    // Set before prepare so the value callbacks read this print's kind; it stays after the print.
    FFieldPrintKind = Kind;
    // "Doc" holds the document as one record.
    fudDoc->setRangeEndCount(1);
    // The name is looked up as "PicStamp" while BuildReport creates "picStamp".
    ReportObject *stamp = report.findObject(QStringLiteral("PicStamp"));
    if (!stamp)
        throw Error(DocFrameText::NoStamp);
    stamp->visible = Revoked;
    if (DrawFrame) {
        ForEachMemo(report, [](TextObject &memo) {
            const QString text = memo.text.toUpper();
            // Only memos that show Doc fields get frames, and a memo tagged 1 is skipped.
            if ((text.contains(QLatin1String("[DOC.")) || text.contains(QLatin1String("<DOC."))) && memo.tag != 1)
                memo.frameSides = FrameAll;
        });
    }
    report.prepare(true);
    // Output runs while the prepared pages still exist; the restore object reloads the definition
    // only when RunPrint returns.
    Output();
}

void TfrmDoc::Print(TFieldPrintKind FieldPrintKind, bool DrawFrame, bool Revoked)
{
    // The second page and PageFooter1 appear only in the field-name print.
    RunPrint(FieldPrintKind, FieldPrintKind == TFieldPrintKind::tfpkFieldName, DrawFrame, Revoked,
             [this] { PrintReport(*frxReport1); });
}

void TfrmDoc::MakeDocumentation(QIODevice *AStream)
{
    RunPrint(TFieldPrintKind::tfpkFieldName, true, true, false, [&] {
        if (AStream) {
            frxReport1->savePrepared(AStream);
            // Rewound so the caller can read the prepared report from the start.
            AStream->seek(0);
            return;
        }
        // The preview keeps a copy of the pages: the report's own are
        // dropped when its definition is put back.
        auto *pages = new Report;
        pages->prepared() = frxReport1->prepared();
        auto *preview = new ReportPreviewDialog(pages, window());
        // The copy's owner becomes the preview, and WA_DeleteOnClose frees both when the window
        // closes.
        pages->setParent(preview);
        preview->setAttribute(Qt::WA_DeleteOnClose);
        preview->setWindowTitle(DocType());
        preview->show();
    });
}

} // namespace harkel
