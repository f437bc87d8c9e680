/*
 * Dialog that leads the user through a document import by driving the IFileImporter its data
 * source supplies. Five pages sit in a stacked widget, and the importer's current stage picks the
 * page shown. Every button action runs through RunStep, which blocks a second call while one runs,
 * shows any std::exception in a box, and then refreshes the buttons and the page. The importer's
 * six progress events, bound by BindImporter, fill in the counts and meters while a stage runs.
 * Each showing returns the importer to its first stage, and a close asked for during a stage is
 * put off until that stage's call returns.
 */
#include "documents/ImportWizardU.h"

#include "core/OrvelUtils.h"
#include "core/Prompter.h"
#include "documents/DataSources.h"
#include "variant/Error.h"
#include "widgets/BgrColor.h"
#include "widgets/CentreOnWindow.h"
#include "widgets/PendingMessages.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace harkel {

namespace {

// The wizard's texts.
namespace T {
// Also the title of the open dialog for the source file in ChooseSourceFile.
const QString Caption = QStringLiteral("دریافت اسناد");
const QString Next = QStringLiteral("بعدی >");
const QString NextHint = QStringLiteral("مرحله بعدی دریافت");
// ShowStagePage puts this caption on btnNext in place of Next only on the isFinish stage.
const QString Finish = QStringLiteral("پایان >|");
const QString Pre = QStringLiteral("< قبلی");
const QString PreHint = QStringLiteral("مرحله قبلی دریافت");
const QString Cancel = QStringLiteral("انصراف");
const QString CancelHint = QStringLiteral("انصراف از ادامه عملیات");
const QString Sample = QStringLiteral("ساخت نمونه");
const QString SampleHint = QStringLiteral("ساختن فایل نمونه برای دریافت اسناد - شامل سرنویس ستونها");

const QString Title1 = QStringLiteral("دریافت اسناد از فایل Excel");
const QString Text1 = QStringLiteral(
    "به کمک این قسمت میتوانید اسناد را از یک فایل Excel به نرم افزار وارد کنید. هر سند باید در یک سطر از این فایل "
    "درج شده باشد. چنانچه ساختار پیش فرض سند مورد نظر را در اختیار ندارید، میتوانید با استفاده از دکمه \"ساخت "
    "نمونه\" یک فایل نمونه ایجاد کنید. نام فایل باید کاملا لاتین باشد و استفاده از حروف فارسی مجاز نیست.");
const QString FileLabel = QStringLiteral("نام و مسیر فایل:");
const QString Title2 = QStringLiteral("بررسی اولیه اطلاعات اسناد");
const QString Text2 = QStringLiteral(
    "در این قسمت تک تک اسناد فایل ورودی بررسی شده و گزارش اولیهای از اسنادی که دریافت خواهند شد، ارائه میشود. تا "
    "پایان این قسمت هنوز هیچ یک از اطلاعات قبلی بانک اطلاعاتی تغییر داده نشده و هیچ سند جدیدی نیز افزوده نشده است. "
    "پس اگر به هر دلیلی دریافت اسناد با توجه به شرایط موجود، مورد تایید نیست، به سادگی انصراف دهید.");
const QString ExistedCount = QStringLiteral("تعداد اسنادی که رونویسی میشوند");
const QString NewCount = QStringLiteral("تعداد اسناد جدید");
const QString ErrorCount = QStringLiteral("تعداد اسنادی که به دلیل وجود خطا ذخیره نمیشوند");
const QString TotalCount = QStringLiteral("جمع کل (تعداد سطرهای شناسایی شده فایل Excel)");
// Shown until the read stage starts and StartNextImportStage replaces it with CategoryText.
const QString CategoryStart = QStringLiteral("این اسناد به عنوان \"تایید نشده\" ذخیره میشوند.");
// StartNextImportStage fills %1 with CategoryTemp when the importer's category is dcTemp, else
// with CategoryArchive.
const QString CategoryText = QStringLiteral("اسناد پس از دریافت در قسمت \"%1\" ذخیره میشوند.");
const QString CategoryTemp = QStringLiteral("تایید نشده");
const QString CategoryArchive = QStringLiteral("بایگانی");
const QString Title3 = QStringLiteral("ذخیره سازی اسناد");
const QString Text3 = QStringLiteral(
    "اسناد در حال ذخیره سازی میباشند. ممکن است برخی اسناد به دلایلی مانند ویرایش توسط سایر کابران یا اشکال در "
    "مقادیر برخی از فیلدها ذخیره نشوند. پس از پایان عملیات گزارش مشروحی از وضعیت دریافت اسناد ارائه میشود.");
const QString SavedCount = QStringLiteral("تعداد ذخیره موفق");
const QString NotSavedCount = QStringLiteral("تعداد ذخیره ناموفق");
const QString SavableCount = QStringLiteral("جمع کل (تعداد سطرهای قابل ذخیره فایل Excel)");
const QString Title4 = QStringLiteral("گزارش دریافت اسناد");
const QString Text4 = QStringLiteral(
    "دریافت اسناد پایان پذیرفته است. در این قسمت میتوانید فایل گزارش مشروح دریافت اسناد را که در قالب یک فایل "
    "Excel ارائه میشود، ذخیره کنید. هر چند که ذخیره این فایل اختیاری است. اما توصیه میشود به منظور مراجعات بعدی "
    "این فایل را ذخیره نمایید.");
const QString Progress = QStringLiteral("پیشرفت عملیات:");
const QString Title5 = QStringLiteral("پایان");
const QString Text5 = QStringLiteral("پایان عملیات دریافت اسناد.");

const QString ErrorWord = QStringLiteral("خطا");
const QString WarningWord = QStringLiteral("هشدار");
const QString ReportDialog = QStringLiteral("گزارش دریافت اسناد");
const QString SampleDialog = QStringLiteral("ذخیره فایل نمونه دریافت اسناد");
// Shared by the open, result and sample file dialogs; only the two save dialogs also get Suffix.
const QString Filter = QStringLiteral("Excel 2007 and later (*.xlsx)");
const QString Suffix = QStringLiteral("xlsx");
const QString SampleDone = QStringLiteral("عملیات با موفقیت به پایان رسید.");
const QString ExitQuestion = QStringLiteral("آیا از \"دریافت اسناد\" خارج میشوید؟");
} // namespace T

// $00BBGGRR colours of the form.
constexpr quint32 kMoneyGreen = 0x00C0DCC0;
// The text colour of mmoFileErrors after a failed Import: kErrorText when FileErrorLevel is 2 or
// more, else kWarningText.
constexpr quint32 kErrorText = 0x000000FF;
constexpr quint32 kWarningText = 0x00000000;
// Only the first range of each meter: ResetPages sets 0..100, and the start events then set the
// maximum the importer gives.
constexpr int kMeterMax = 1000;

// The text is top-aligned on the leading side, which is the right side in this right-to-left
// dialog.
QLabel *Wrapped(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    return label;
}

// No text on the bar; the object name lets a meter be found by name.
QProgressBar *Meter(const char *name, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(0, kMeterMax);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

// A page: a bold title, the text, then whatever the page adds.
QVBoxLayout *Page(QWidget *page, const char *name, const QString &title, const QString &text)
{
    // Returns the page's layout so the caller can add its own widgets below the text. The heading
    // is the page font in bold, at 1.2 times its size.
    page->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(page);
    auto *heading = new QLabel(title, page);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(Wrapped(text, page));
    return layout;
}

// A read-only file name with the button that opens its dialog: a name typed
// without the dialog could never reach the importer.
QLineEdit *FileEdit(const char *name, QWidget *parent, QVBoxLayout *layout, QPushButton *&button)
{
    layout->addWidget(new QLabel(T::FileLabel, parent));
    auto *row = new QHBoxLayout;
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    // Paths stay left-to-right inside the right-to-left dialog.
    edit->setLayoutDirection(Qt::LeftToRight);
    // Handed back through the reference so the constructor can connect it to its chooser.
    button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QString::fromLatin1(name) + QStringLiteral("Button"));
    button->setFixedWidth(32);
    row->addWidget(edit);
    row->addWidget(button);
    layout->addLayout(row);
    return edit;
}

// A caption and its count, "0" at start.
QLabel *Count(const char *name, const QString &caption, QWidget *parent, QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(caption, parent), 1);
    auto *count = new QLabel(QStringLiteral("0"), parent);
    count->setObjectName(QString::fromLatin1(name));
    // A fixed minimum width keeps the row stable as the counts grow.
    count->setMinimumWidth(60);
    count->setAlignment(Qt::AlignCenter);
    count->setFrameShape(QFrame::StyledPanel);
    row->addWidget(count);
    layout->addLayout(row);
    return count;
}

// Progress events repeat the same counts many times, so the label is set only when its text
// changes.
void SetTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

// The pages must be added in TImportStage order: ShowStagePage uses int(stage) as the stacked
// widget's index.
TImportWizardF::TImportWizardF(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportWizardF"));
    setWindowTitle(T::Caption);
    setLayoutDirection(Qt::RightToLeft);
    // A fixed size, because the layout is built around the side image.
    setFixedSize(524, 475);
    // Centred on the main window that owns it.
    CentreOnWindow(this, parent);

    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);

    imgStrip = new QLabel(this);
    imgStrip->setObjectName(QStringLiteral("imgStrip"));
    imgStrip->setPixmap(QPixmap(QStringLiteral(":/documents/ImportWizardStrip.png")));
    imgStrip->setAlignment(Qt::AlignTop);
    body->addWidget(imgStrip);

    pcWizard = new QStackedWidget(this);
    pcWizard->setObjectName(QStringLiteral("pcWizard"));
    body->addWidget(pcWizard, 1);

    // 1. The source file and its check.
    ts1SetSourceFile = new QWidget(pcWizard);
    QVBoxLayout *l1 = Page(ts1SetSourceFile, "ts1SetSourceFile", T::Title1, T::Text1);
    edtSourceFile = FileEdit("edtSourceFile", ts1SetSourceFile, l1, btnSourceFile);
    // Hidden until an Import fails; it then shows the level, the icon and the importer's messages.
    pnlCheckStruct = new QFrame(ts1SetSourceFile);
    pnlCheckStruct->setObjectName(QStringLiteral("pnlCheckStruct"));
    auto *check = new QVBoxLayout(pnlCheckStruct);
    check->setContentsMargins(0, 0, 0, 0);
    auto *levelRow = new QHBoxLayout;
    imgErrorIcon = new QLabel(pnlCheckStruct);
    imgErrorIcon->setObjectName(QStringLiteral("imgErrorIcon"));
    imgErrorIcon->setFixedSize(32, 32);
    lblFileErrorLevel = new QLabel(pnlCheckStruct);
    lblFileErrorLevel->setObjectName(QStringLiteral("lblFileErrorLevel"));
    levelRow->addWidget(imgErrorIcon);
    levelRow->addWidget(lblFileErrorLevel, 1);
    check->addLayout(levelRow);
    mmoFileErrors = new QPlainTextEdit(pnlCheckStruct);
    mmoFileErrors->setObjectName(QStringLiteral("mmoFileErrors"));
    SetRightToLeftLayout(mmoFileErrors); // Persian lines start at the right
    mmoFileErrors->setReadOnly(true);
    check->addWidget(mmoFileErrors, 1);
    l1->addWidget(pnlCheckStruct, 1);
    l1->addStretch();
    // Index 0, the isImSourceFile page.
    pcWizard->addWidget(ts1SetSourceFile);

    // 2. The rows read into memory.
    ts2ImportToMemory = new QWidget(pcWizard);
    QVBoxLayout *l2 = Page(ts2ImportToMemory, "ts2ImportToMemory", T::Title2, T::Text2);
    lblExistedDocCount = Count("lblExistedDocCount", T::ExistedCount, ts2ImportToMemory, l2);
    lblNewDocCount = Count("lblNewDocCount", T::NewCount, ts2ImportToMemory, l2);
    lblErrorDocCount = Count("lblErrorDocCount", T::ErrorCount, ts2ImportToMemory, l2);
    lblTotalDocCount = Count("lblTotalDocCount", T::TotalCount, ts2ImportToMemory, l2);
    pnlDocCategory = new QLabel(T::CategoryStart, ts2ImportToMemory);
    pnlDocCategory->setObjectName(QStringLiteral("pnlDocCategory"));
    pnlDocCategory->setAlignment(Qt::AlignCenter);
    // Without auto-fill the Window colour of the palette would not be painted behind the text.
    pnlDocCategory->setAutoFillBackground(true);
    pnlDocCategory->setMinimumHeight(32);
    QPalette green = pnlDocCategory->palette();
    green.setColor(QPalette::Window, BgrColor(kMoneyGreen));
    pnlDocCategory->setPalette(green);
    l2->addWidget(pnlDocCategory);
    pbImportToMemory = Meter("pbImportToMemory", ts2ImportToMemory);
    l2->addWidget(pbImportToMemory);
    l2->addStretch();
    pcWizard->addWidget(ts2ImportToMemory);

    // 3. The save.
    ts3Save = new QWidget(pcWizard);
    QVBoxLayout *l3 = Page(ts3Save, "ts3Save", T::Title3, T::Text3);
    lblSavedDocCount = Count("lblSavedDocCount", T::SavedCount, ts3Save, l3);
    lblNotSavedCount = Count("lblNotSavedCount", T::NotSavedCount, ts3Save, l3);
    lblTotalSavableCount = Count("lblTotalSavableCount", T::SavableCount, ts3Save, l3);
    pbSave = Meter("pbSave", ts3Save);
    l3->addWidget(pbSave);
    l3->addStretch();
    pcWizard->addWidget(ts3Save);

    // 4. The result workbook.
    ts4SaveReport = new QWidget(pcWizard);
    QVBoxLayout *l4 = Page(ts4SaveReport, "ts4SaveReport", T::Title4, T::Text4);
    edtReportFile = FileEdit("edtReportFile", ts4SaveReport, l4, btnReportFile);
    l4->addWidget(new QLabel(T::Progress, ts4SaveReport));
    pbSaveReport = Meter("pbSaveReport", ts4SaveReport);
    l4->addWidget(pbSaveReport);
    l4->addStretch();
    pcWizard->addWidget(ts4SaveReport);

    // 5. The end.
    ts5Finish = new QWidget(pcWizard);
    QVBoxLayout *l5 = Page(ts5Finish, "ts5Finish", T::Title5, T::Text5);
    l5->addStretch();
    pcWizard->addWidget(ts5Finish);

    auto *buttons = new QHBoxLayout;
    // autoDefault is off, so Enter does not press whichever button has the focus.
    auto button = [&](QPushButton *&b, const char *name, const QString &caption, const QString &hint) {
        b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);
    };
    button(btnSampleFile, "btnSampleFile", T::Sample, T::SampleHint);
    button(btnPre, "btnPre", T::Pre, T::PreHint);
    button(btnNext, "btnNext", T::Next, T::NextHint);
    button(btnCancel, "btnCancel", T::Cancel, T::CancelHint);
    buttons->addWidget(btnSampleFile);
    buttons->addStretch();
    buttons->addWidget(btnPre);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);

    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnPre, &QPushButton::clicked, this, [this] { btnPreClick(); });
    // Cancel, Esc (reject) and the window's close box all go through RequestClose.
    connect(btnCancel, &QPushButton::clicked, this, [this] { RequestClose(); });
    connect(btnSampleFile, &QPushButton::clicked, this, [this] { btnSampleFileClick(); });
    connect(btnSourceFile, &QPushButton::clicked, this, [this] { ChooseSourceFile(); });
    connect(btnReportFile, &QPushButton::clicked, this, [this] { ChooseReportFile(); });

    // Stage 0 clears every page, the chosen source file included.
    ResetPages(0);
}

// The one wizard instance made by CreateImportWizardForm; the destructor clears it.
TImportWizardF *ImportWizardF = nullptr;

// Makes the wizard only once; later calls keep the existing one and ignore their Owner.
void CreateImportWizardForm(QWidget *Owner)
{
    if (!ImportWizardF)
        ImportWizardF = new TImportWizardF(Owner);
}

TImportWizardF::~TImportWizardF()
{
    // Cleared only when it points at this wizard, so another instance is left in place.
    if (ImportWizardF == this)
        ImportWizardF = nullptr;
}

// Null while no data source is set; every caller checks for this before use.
IFileImporter *TImportWizardF::GetImporter() const
{
    return FDataSource ? FDataSource->FileImporter() : nullptr;
}

void TImportWizardF::BindImporter(IFileImporter &Importer)
{
    // The importer can outlive the wizard. Each handler holds a guarded pointer, so an event
    // raised after the wizard is destroyed does nothing.
    QPointer<TImportWizardF> self(this);
    Importer.SetOnStartNextImportStage([self](QObject *s, qint32 m) {
        if (self)
            self->StartNextImportStage(s, m);
    });
    Importer.SetOnProgressNextImportStage([self](QObject *s, qint32 p) {
        if (self)
            self->ProgressNextImportStage(s, p);
    });
    Importer.SetOnFinishNextImportStage([self](QObject *s) {
        if (self)
            self->FinishNextImportStage(s);
    });
    Importer.SetOnStartSaveReport([self](QObject *s, qint32 m) {
        if (self)
            self->StartSaveReport(s, m);
    });
    Importer.SetOnProgressSaveReport([self](QObject *s, qint32 p) {
        if (self)
            self->ProgressSaveReport(s, p);
    });
    Importer.SetOnFinishSaveReport([self](QObject *s) {
        if (self)
            self->FinishSaveReport(s);
    });
}

void TImportWizardF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A new showing starts clean: no pending close, the importer back at its first stage, and
    // every page cleared.
    FCloseRequested = false;
    if (IFileImporter *importer = GetImporter())
        importer->GoToFirstStage();
    ResetPages(0);
    ShowStagePage();
    UpdateButtons();
}

void TImportWizardF::ShowStagePage()
{
    IFileImporter *importer = GetImporter();
    // With no importer the first page is shown.
    const TImportStage stage = importer ? importer->ImportStage() : TImportStage::isImSourceFile;
    const QString caption = stage == TImportStage::isFinish ? T::Finish : T::Next;
    if (btnNext->text() != caption)
        btnNext->setText(caption);
    pcWizard->setCurrentIndex(int(stage));
}

void TImportWizardF::SetButtonsEnabled(bool Enabled)
{
    for (QPushButton *b : {btnNext, btnPre, btnCancel, btnSampleFile, btnSourceFile, btnReportFile})
        b->setEnabled(Enabled);
}

void TImportWizardF::UpdateButtons()
{
    IFileImporter *importer = GetImporter();
    const TImportStage stage = importer ? importer->ImportStage() : TImportStage::isImSourceFile;
    // Everything is enabled first, then Pre is limited: not on the source stage, which has nothing
    // before it, and not on the save stage.
    SetButtonsEnabled(true);
    btnPre->setEnabled(stage == TImportStage::isImToMemory || stage == TImportStage::isImReport ||
                       stage == TImportStage::isFinish);
}

// Clears the page of Stage and every later page. For example, ResetPages(2) zeroes the save counts
// and clears the result page but keeps the read counts. Only 0 clears the source file and its
// check panel.
void TImportWizardF::ResetPages(int Stage)
{
    if (Stage == 0) {
        edtSourceFile->clear();
        imgErrorIcon->clear();
        lblFileErrorLevel->clear();
        mmoFileErrors->clear();
        pnlCheckStruct->setVisible(false);
    }
    auto resetMeter = [](QProgressBar *bar) {
        bar->setRange(0, 100);
        bar->setValue(0);
    };
    if (Stage <= 1) {
        resetMeter(pbImportToMemory);
        for (QLabel *count : {lblExistedDocCount, lblNewDocCount, lblErrorDocCount, lblTotalDocCount})
            count->setText(QStringLiteral("0"));
    }
    if (Stage <= 2) {
        resetMeter(pbSave);
        for (QLabel *count : {lblSavedDocCount, lblNotSavedCount, lblTotalSavableCount})
            count->setText(QStringLiteral("0"));
    }
    if (Stage <= 3) {
        edtReportFile->clear();
        resetMeter(pbSaveReport);
    }
}

// Called as a stage begins. By then the importer already reports the stage being entered, so that
// stage's page is reset, its meter maximum set (a negative Max becomes 0), and the page shown.
void TImportWizardF::StartNextImportStage(QObject *, qint32 Max)
{
    IFileImporter *importer = GetImporter();
    if (!importer)
        return;
    // The buttons stay off until RunStep's UpdateButtons runs after the stage call returns.
    SetButtonsEnabled(false);
    const TImportStage stage = importer->ImportStage();
    ResetPages(int(stage));
    if (stage == TImportStage::isImToMemory) {
        pbImportToMemory->setMaximum(std::max(Max, 0));
        pnlDocCategory->setText(T::CategoryText.arg(
            importer->DocCategory() == TDocCategory::dcTemp ? T::CategoryTemp : T::CategoryArchive));
    } else if (stage == TImportStage::isImSave) {
        pbSave->setMaximum(std::max(Max, 0));
    }
    ShowStagePage();
    // Lets queued events run while the stage's call is still running, so the page can update.
    LetPendingMessagesRun();
}

void TImportWizardF::ProgressNextImportStage(QObject *, qint32 Position)
{
    IFileImporter *importer = GetImporter();
    if (!importer)
        return;
    switch (importer->ImportStage()) {
    case TImportStage::isImToMemory: {
        // Position is capped at the meter's maximum.
        pbImportToMemory->setValue(std::min(Position, pbImportToMemory->maximum()));
        const TCheckResultCount c = importer->CheckDocsResultCount();
        SetTextIfChanged(lblErrorDocCount, QString::number(c.ErrorDocs));
        SetTextIfChanged(lblExistedDocCount, QString::number(c.ExistedDocs));
        SetTextIfChanged(lblNewDocCount, QString::number(c.NewDocs));
        // The total is the sum of the three counts: 3 errors, 5 existing and 10 new give 18.
        SetTextIfChanged(lblTotalDocCount, QString::number(c.ErrorDocs + c.ExistedDocs + c.NewDocs));
        break;
    }
    case TImportStage::isImSave: {
        pbSave->setValue(std::min(Position, pbSave->maximum()));
        const TSaveResultCount c = importer->SaveResultCount();
        SetTextIfChanged(lblSavedDocCount, QString::number(c.SavedDocs));
        SetTextIfChanged(lblNotSavedCount, QString::number(c.NotSavedDocs));
        // Only the rows sent for save are counted, so rows with errors are left out of this total.
        SetTextIfChanged(lblTotalSavableCount, QString::number(c.SavedDocs + c.NotSavedDocs));
        break;
    }
    default:
        break;
    }
    LetPendingMessagesRun();
}

void TImportWizardF::FinishNextImportStage(QObject *)
{
    // The buttons come back when the stage call has returned (RunStep): a
    // click now would start another call inside this one.
    LetPendingMessagesRun();
}

// The result workbook has its own meter, started over on each save.
void TImportWizardF::StartSaveReport(QObject *, qint32 Max)
{
    pbSaveReport->setValue(0);
    pbSaveReport->setMaximum(std::max(Max, 0));
}

void TImportWizardF::ProgressSaveReport(QObject *, qint32 Position)
{
    pbSaveReport->setValue(std::min(Position, pbSaveReport->maximum()));
}

// Nothing to do: the buttons come back through RunStep.
void TImportWizardF::FinishSaveReport(QObject *)
{
}

template <typename Body>
void TImportWizardF::RunStep(Body &&body)
{
    IFileImporter *importer = GetImporter();
    // FRunning keeps a second step from starting inside one whose events are still being
    // processed.
    if (!importer || FRunning)
        return;
    // The body may let events run that close and destroy the wizard; after that nothing below
    // touches its members.
    QPointer<TImportWizardF> self(this);
    FRunning = true;
    try {
        body(*importer);
    } catch (const std::exception &) {
        // Only std::exception is caught; its text comes from CurrentExceptionText.
        Prompter().MessageDlg(CurrentExceptionText(), TMsgDlgType::mtError, mbOKOnly);
    }
    if (!self)
        return;
    FRunning = false;
    UpdateButtons();
    ShowStagePage();
    // A close asked for while the stage ran happens now that it is over.
    if (FCloseRequested)
        done(QDialog::Rejected);
}

void TImportWizardF::btnNextClick()
{
    // On the last stage Next closes the dialog as accepted and makes no importer call.
    if (IFileImporter *importer = GetImporter(); importer && importer->ImportStage() == TImportStage::isFinish) {
        done(QDialog::Accepted);
        return;
    }
    RunStep([this](IFileImporter &importer) {
        // A stage stopped because the user closes the wizard needs no box.
        if (!importer.GoNextStage() && !FCloseRequested)
            Prompter().MessageDlg(importer.Mess(), TMsgDlgType::mtError, mbOKOnly);
    });
}

void TImportWizardF::btnPreClick()
{
    // The result is not checked; the refresh in RunStep shows whichever stage the importer is on.
    RunStep([](IFileImporter &importer) { importer.GoPreStage(); });
}

void TImportWizardF::ChooseSourceFile()
{
    // The dialog opens at the file chosen before, if there is one.
    const QString file = Prompter().GetOpenFileName(T::Caption, edtSourceFile->text(), T::Filter);
    if (file.isEmpty())
        return;
    edtSourceFile->setText(file);
    RunStep([&](IFileImporter &importer) {
        // The captions go in before Import, so its messages can use them.
        importer.SetFieldCaptions(FFieldCaptions);
        // Import runs the structure check of the chosen file; on success any panel left by an
        // earlier failure is hidden.
        if (importer.Import(FFormType, FDocCategory, FFieldsNameAndType, file, FCurrentZTDocID)) {
            pnlCheckStruct->setVisible(false);
            imgErrorIcon->clear();
            lblFileErrorLevel->clear();
            return;
        }
        // A level of 2 or more counts as an error; a lower level counts as a warning.
        const bool error = importer.FileErrorLevel() >= 2;
        const int size = imgErrorIcon->width();
        imgErrorIcon->setPixmap(
            style()->standardIcon(error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning).pixmap(size));
        QPalette palette = mmoFileErrors->palette();
        palette.setColor(QPalette::Text, BgrColor(error ? kErrorText : kWarningText));
        mmoFileErrors->setPalette(palette);
        lblFileErrorLevel->setText(error ? T::ErrorWord : T::WarningWord);
        mmoFileErrors->setPlainText(importer.Mess());
        pnlCheckStruct->setVisible(true);
    });
}

void TImportWizardF::ChooseReportFile()
{
    const QString file = Prompter().GetSaveFileName(T::ReportDialog, edtReportFile->text(), T::Filter, T::Suffix);
    if (file.isEmpty())
        return;
    edtReportFile->setText(file);
    RunStep([&](IFileImporter &importer) {
        // The result workbook is written through the importer; a failure shows the importer's
        // message.
        if (!importer.SaveReports(file))
            Prompter().MessageDlg(importer.Mess(), TMsgDlgType::mtError, mbOKOnly);
    });
}

void TImportWizardF::btnSampleFileClick()
{
    // The save dialog starts with no name, unlike the other two choosers.
    const QString file = Prompter().GetSaveFileName(T::SampleDialog, QString(), T::Filter, T::Suffix);
    if (file.isEmpty())
        return;
    RunStep([&](IFileImporter &importer) {
        // The sample is written from the wizard's form type and field list and needs no chosen
        // source file.
        if (importer.SaveSampleFile(FFormType, FFieldsNameAndType, file))
            Prompter().MessageDlg(T::SampleDone, TMsgDlgType::mtConfirmation, mbOKOnly);
        else
            Prompter().MessageDlg(importer.Mess(), TMsgDlgType::mtError, mbOKOnly);
    });
}

// The single path for every close. When nothing runs it asks first, except on the finish stage,
// then closes as rejected.
void TImportWizardF::RequestClose()
{
    // Once a close is pending, more requests are ignored.
    if (FCloseRequested)
        return;
    IFileImporter *importer = GetImporter();
    // On the finish stage, with no step running, the dialog closes without the question.
    const bool last = importer && importer->ImportStage() == TImportStage::isFinish && !FRunning;
    if (!last && Prompter().MessageDlg(T::ExitQuestion, TMsgDlgType::mtWarning, mbYesNo) != mrYes)
        return;
    if (FRunning) {
        // The running stage ends after the row in hand; the wizard closes
        // when its call has returned, not inside its own handler.
        FCloseRequested = true;
        if (importer)
            importer->Stop();
        return;
    }
    // Nothing runs, so the dialog can close at once.
    done(QDialog::Rejected);
}

void TImportWizardF::reject()
{
    // Esc takes the same path as Cancel, question and deferral included.
    RequestClose();
}

void TImportWizardF::closeEvent(QCloseEvent *event)
{
    // Ignored here; the dialog closes only through done, which RequestClose calls now or RunStep
    // calls later.
    event->ignore();
    RequestClose();
}

} // namespace harkel
