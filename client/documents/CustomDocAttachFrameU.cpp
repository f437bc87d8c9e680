/*
 * Builds the attachment frame's tool strip and runs its four actions over an in-memory attachment
 * of bytes plus extension. Opening and clearing disable the buttons while they run and change
 * FAttachment first. They then let the page's OnOpen or OnClear handler accept or refuse, and
 * either fire Onchange and redraw or put the previous bytes back. Button states are recomputed
 * from the enabled flag, the presence of an attachment and the upper-cased rights in FPermissions.
 * Drawing, page counting and printing are left to the viewer subclass.
 */
#include "documents/CustomDocAttachFrameU.h"

#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "text/FarsiText.h"
#include "variant/Error.h"
#include "widgets/WaitCursor.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPrinter>
#include <QSaveFile>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <limits>

namespace harkel {

namespace {

// In both texts %1 is the file name, wrapped in LeftToRightIsolate so a Latin path keeps its order
// inside the right-to-left sentence, and %2 is the device's error string.
const QString ReadFailed = QStringLiteral("خواندن فایل «%1» انجام نشد: %2");
const QString WriteFailed = QStringLiteral("نوشتن فایل «%1» انجام نشد: %2");

// Disables the frame's buttons for the life of the object.
class TButtonsDisabled {
public:
    // The enabling runs in the destructor, so the buttons come back on every exit, including an
    // exception; copying is deleted so that it runs exactly once.
    TButtonsDisabled(std::function<void(bool)> SetEnabled) : FSetEnabled(std::move(SetEnabled)) { FSetEnabled(false); }
    ~TButtonsDisabled() { FSetEnabled(true); }
    TButtonsDisabled(const TButtonsDisabled &) = delete;
    TButtonsDisabled &operator=(const TButtonsDisabled &) = delete;

private:
    std::function<void(bool)> FSetEnabled;
};

// When Text is given the icon is not set at all, so tbPrint shows only its text.
QToolButton *NewButton(QWidget *Parent, const QString &Name, const QString &Hint, QStyle::StandardPixmap Icon,
                       const QString &Text = {})
{
    auto *button = new QToolButton(Parent);
    button->setObjectName(Name);
    button->setToolTip(Hint);
    button->setAutoRaise(true);
    if (Text.isEmpty())
        button->setIcon(Parent->style()->standardIcon(Icon));
    else
        button->setText(Text);
    return button;
}

QLineEdit *NewDigitsEdit(QWidget *Parent, const QString &Name, const QString &Hint)
{
    auto *edit = new QLineEdit(Parent);
    edit->setObjectName(Name);
    edit->setToolTip(Hint);
    edit->setValidator(new QIntValidator(0, 99999, edit));
    edit->setMaximumWidth(48);
    edit->setAlignment(Qt::AlignCenter);
    return edit;
}

} // namespace

const QList<TDocAttachType> &DocAttachTypes()
{
    static const QList<TDocAttachType> types{
        {QStringLiteral("PDF (*.pdf)"), {QStringLiteral("*.pdf")}},
        {QStringLiteral("JPG (*.jpg)"), {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}},
        {QStringLiteral("TIF (*.tif)"), {QStringLiteral("*.tif"), QStringLiteral("*.tiff")}},
        {QStringLiteral("PNG (*.png)"), {QStringLiteral("*.png")}},
    };
    return types;
}

QString DocAttachFilter()
{
    // Qt reads an entry's patterns from its last parentheses.
    const auto entry = [](const QString &Caption, const QStringList &Patterns) {
        // For example the JPG type gives "JPG (*.jpg) (*.jpg *.jpeg)": the caption's own
        // parentheses are shown, and the last ones supply the patterns.
        return Caption + QStringLiteral(" (") + Patterns.join(u' ') + u')';
    };
    QStringList all;
    QStringList entries;
    for (const TDocAttachType &type : DocAttachTypes()) {
        all.append(type.Patterns);
        entries.append(entry(type.Name, type.Patterns));
    }
    // Prepended after the loop so the all-types entry, whose patterns are the union of every
    // type's, is entry 1 and the types keep 2 to 5.
    entries.prepend(entry(DocAttachText::AllAllowed, all));
    return entries.join(QStringLiteral(";;"));
}

int DocAttachFilterIndex(const QString &Extension)
{
    const QList<TDocAttachType> &types = DocAttachTypes();
    for (qsizetype i = 0; i < types.size(); ++i)
        if (types.at(i).Patterns.contains(u'*' + Extension, Qt::CaseInsensitive))
            return int(i) + 2;
    return int(types.size()) + 2;
}

TfrmCustomDocAttach::TfrmCustomDocAttach(QWidget *AOwner) : QWidget(AOwner), FViewArea(new QWidget(this))
{
    setObjectName(QStringLiteral("frmCustomDocAttach"));
    setLayoutDirection(Qt::RightToLeft);
    // A subclass reaches this area through ViewArea(); its layout has no margins, so a widget
    // added there fills it.
    FViewArea->setObjectName(QStringLiteral("pnlView"));
    auto *viewLayout = new QVBoxLayout(FViewArea);
    viewLayout->setContentsMargins(0, 0, 0, 0);

    pnlTools = new QWidget(this);
    pnlTools->setObjectName(QStringLiteral("pnlTools"));
    using P = QStyle::StandardPixmap;
    tbLastPage = NewButton(pnlTools, QStringLiteral("tbLastPage"), DocAttachText::LastPage, P::SP_MediaSkipBackward);
    tbNextPage = NewButton(pnlTools, QStringLiteral("tbNextPage"), DocAttachText::NextPage, P::SP_MediaSeekBackward);
    edtPageNo = NewDigitsEdit(pnlTools, QStringLiteral("edtPageNo"), DocAttachText::PageNo);
    tbPeriorPage =
        NewButton(pnlTools, QStringLiteral("tbPeriorPage"), DocAttachText::PeriorPage, P::SP_MediaSeekForward);
    tbFirstPage = NewButton(pnlTools, QStringLiteral("tbFirstPage"), DocAttachText::FirstPage, P::SP_MediaSkipForward);
    tbZoomOut = NewButton(pnlTools, QStringLiteral("tbZoomOut"), DocAttachText::ZoomOut, {}, QStringLiteral("−"));
    edtZoom = NewDigitsEdit(pnlTools, QStringLiteral("edtZoom"), DocAttachText::Zoom);
    tbZoomIn = NewButton(pnlTools, QStringLiteral("tbZoomIn"), DocAttachText::ZoomIn, {}, QStringLiteral("+"));
    tbActual = NewButton(pnlTools, QStringLiteral("tbActual"), DocAttachText::Actual, {}, QStringLiteral("۱۰۰٪"));
    tbPageWhole = NewButton(pnlTools, QStringLiteral("tbPageWhole"), DocAttachText::PageWhole, {}, QStringLiteral("↕"));
    tbPageWidth = NewButton(pnlTools, QStringLiteral("tbPageWidth"), DocAttachText::PageWidth, {}, QStringLiteral("↔"));
    tbPrint = NewButton(pnlTools, QStringLiteral("tbPrint"), DocAttachText::Print, P::SP_FileDialogDetailedView,
                        QStringLiteral("چاپ"));
    tbSave = NewButton(pnlTools, QStringLiteral("tbSave"), DocAttachText::Save, P::SP_DialogSaveButton);
    tbClear = NewButton(pnlTools, QStringLiteral("tbClear"), DocAttachText::Clear, P::SP_TrashIcon);
    tbOpen = NewButton(pnlTools, QStringLiteral("tbOpen"), DocAttachText::Open, P::SP_DialogOpenButton);

    // Right to left: the first button added stands at the right edge.
    auto *tools = new QHBoxLayout(pnlTools);
    tools->setContentsMargins(4, 2, 4, 2);
    tools->setSpacing(2);
    for (QWidget *w : std::initializer_list<QWidget *>{tbOpen, tbClear, tbSave, tbPrint, tbPageWidth, tbPageWhole,
                                                       tbActual, tbZoomIn, edtZoom, tbZoomOut, tbFirstPage,
                                                       tbPeriorPage, edtPageNo, tbNextPage, tbLastPage})
        tools->addWidget(w);
    tools->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FViewArea, 1);
    layout->addWidget(pnlTools);

    // Each action runs inside RunGuarded, so an exception it lets out goes up to RunGuarded.
    // Examples are the Error of an unopenable file or one rethrown from OnClear.
    connect(tbOpen, &QToolButton::clicked, this, [this] { RunGuarded([this] { OpenAttachmentFile(); }); });
    connect(tbClear, &QToolButton::clicked, this, [this] { RunGuarded([this] { ClearAttachment(); }); });
    connect(tbSave, &QToolButton::clicked, this, [this] { RunGuarded([this] { SaveAttachmentToFile(); }); });
    connect(tbPrint, &QToolButton::clicked, this, [this] { RunGuarded([this] { PrintAttachment(); }); });

    // No rights are held yet and there is no attachment, so all four action buttons start
    // disabled.
    UpdateButtons();
}

TfrmCustomDocAttach::~TfrmCustomDocAttach() = default;

bool TfrmCustomDocAttach::LoadFromStream(const QByteArray &Source, const QString &Extension)
{
    {
        // The braces end the disabling before Onchange runs, so the handler sees the buttons
        // enabled again.
        TButtonsDisabled disabled([this](bool Value) { SetButtonsEnabled(Value); });
        FAttachment = Source;
        FFileExtension = Extension;
        ShowAttachment();
    }
    if (Onchange)
        Onchange(this);
    return true;
}

bool TfrmCustomDocAttach::SaveToStream(QByteArray &Target, QString &Extension) const
{
    Target = FAttachment;
    Extension = FFileExtension;
    return true;
}

bool TfrmCustomDocAttach::GetItemPermistion(const QString &ItemName) const
{
    // Rights are stored upper-cased, so "save" and "Save" name the same right.
    return FPermissions.contains(ItemName.toUpper());
}

void TfrmCustomDocAttach::SetItemPermistion(const QString &ItemName, bool Value)
{
    const QString name = ItemName.toUpper();
    if (Value) {
        if (!FPermissions.contains(name))
            FPermissions.append(name);
    } else {
        FPermissions.removeAll(name);
    }
    UpdateButtons();
}

void TfrmCustomDocAttach::SetButtonsEnabled(bool Value)
{
    FButtonsEnabled = Value;
    UpdateButtons();
}

void TfrmCustomDocAttach::UpdateButtons()
{
    // Open needs only the Change right, since it works on an empty frame; Clear, Save and Print
    // also need bytes to act on.
    const bool has = !FAttachment.isEmpty();
    tbOpen->setEnabled(FButtonsEnabled && GetItemPermistion(DocAttachText::RightChange));
    tbClear->setEnabled(FButtonsEnabled && has && GetItemPermistion(DocAttachText::RightChange));
    tbSave->setEnabled(FButtonsEnabled && has && GetItemPermistion(DocAttachText::RightSave));
    tbPrint->setEnabled(FButtonsEnabled && has && GetItemPermistion(DocAttachText::RightPrint));
}

void TfrmCustomDocAttach::ReportShowFailure(const QString &Message)
{
    Prompter().MessageDlg(DocAttachText::ShowError + QStringLiteral("\r\n") + Message, TMsgDlgType::mtError, mbOKOnly);
    // The rights themselves are removed from FPermissions, so Save and Print stay off until the
    // page grants them again, even after a later attachment shows.
    SetItemPermistion(DocAttachText::RightSave, false);
    SetItemPermistion(DocAttachText::RightPrint, false);
}

void TfrmCustomDocAttach::OpenAttachmentFile()
{
    const QString FileName =
        Prompter().GetOpenFileName(DocAttachText::Open, QString(), DocAttachFilter(), FilterPatterns::Hidden);
    if (FileName.isEmpty())
        return;
    // The warning is asked only when an attachment would be replaced; answering No leaves
    // everything untouched.
    if (!FAttachment.isEmpty() &&
        Prompter().MessageDlg(DocAttachText::ReplaceQuestion, TMsgDlgType::mtWarning, mbYesNo) != mrYes)
        return;

    TButtonsDisabled disabled([this](bool Value) { SetButtonsEnabled(Value); });
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(ReadFailed.arg(LeftToRightIsolate(FileName), file.errorString()));
    // A limit too large to count in bytes admits every file.
    const qint64 limit = FMaxDocAttachSize;
    // FMaxDocAttachSize is in kilobytes. With 2048, a file of 2,097,152 bytes or more is refused,
    // so a file exactly at the limit is refused too; 0 skips the check.
    if (limit != 0 && limit <= std::numeric_limits<qint64>::max() / 1024 && file.size() >= limit * 1024) {
        // MaxSize's %d is replaced as plain text, since QString::arg does not read that marker.
        Prompter().MessageDlg(DocAttachText::TooLarge + QStringLiteral("\r\n") +
                                  QString(DocAttachText::MaxSize).replace(QStringLiteral("%d"), QString::number(limit)),
                              TMsgDlgType::mtError, mbOKOnly);
        return;
    }
    // Everything is read before anything changes: a failed read leaves the
    // attachment as it was.
    const QByteArray bytes = file.readAll();
    // A short read is caught by comparing the byte count with the file's size, not only by the
    // device error.
    if (file.error() != QFileDevice::NoError || bytes.size() != file.size()) {
        Prompter().ShowMessage(ReadFailed.arg(LeftToRightIsolate(FileName), file.errorString()));
        return;
    }
    // Empty bytes stored would delete the attachment: only Clear does that.
    if (bytes.isEmpty()) {
        Prompter().MessageDlg(DocAttachText::EmptyFile, TMsgDlgType::mtError, mbOKOnly);
        return;
    }

    // Kept so that a refusal or a failing OnOpen can restore the attachment exactly.
    const QByteArray keptAttachment = FAttachment;
    const QString keptExtension = FFileExtension;
    FAttachment = bytes;
    const QString suffix = QFileInfo(FileName).suffix();
    // QFileInfo::suffix takes the text after the last dot: "scan.JPG" becomes ".JPG", and a name
    // with no dot gives an empty extension.
    FFileExtension = suffix.isEmpty() ? QString() : u'.' + suffix;

    bool Allow = true;
    if (OnOpen) {
        try {
            // The handler sees the new bytes through Attachment() and FileExtension() and clears
            // Allow to refuse them.
            OnOpen(this, Allow);
        } catch (...) {
            // The store may not have happened: the new file does not count.
            Prompter().ShowMessage(CurrentExceptionText());
            Allow = false;
        }
    }
    if (Allow) {
        // Once accepted, the new file stands even if Onchange throws: that exception is only
        // shown.
        if (Onchange) {
            try {
                Onchange(this);
            } catch (...) {
                Prompter().ShowMessage(CurrentExceptionText());
            }
        }
        try {
            // A file the viewer cannot show stays as the attachment; ReportShowFailure withdraws
            // Save and Print instead.
            ShowAttachment();
        } catch (...) {
            ReportShowFailure(CurrentExceptionText());
        }
    } else {
        FAttachment = keptAttachment;
        FFileExtension = keptExtension;
    }
}

void TfrmCustomDocAttach::ClearAttachment()
{
    // With nothing attached the question is skipped and OnClear is still called.
    if (!FAttachment.isEmpty() &&
        Prompter().MessageDlg(DocAttachText::ClearQuestion, TMsgDlgType::mtWarning, mbYesNo) != mrYes)
        return;

    TButtonsDisabled disabled([this](bool Value) { SetButtonsEnabled(Value); });
    const QByteArray keptAttachment = FAttachment;
    const QString keptExtension = FFileExtension;
    // Cleared before OnClear so the handler sees the frame already empty.
    FAttachment.clear();
    FFileExtension.clear();

    bool Allow = true;
    if (OnClear) {
        try {
            OnClear(this, Allow);
        } catch (...) {
            // The server may still hold the attachment: keep showing it.
            FAttachment = keptAttachment;
            FFileExtension = keptExtension;
            throw;
        }
    }
    if (Allow) {
        // Unlike opening, an exception from Onchange here leaves the method with the attachment
        // already cleared.
        if (Onchange)
            Onchange(this);
        try {
            ShowAttachment();
        } catch (...) {
            ReportShowFailure(CurrentExceptionText());
        }
    } else {
        FAttachment = keptAttachment;
        FFileExtension = keptExtension;
    }
}

void TfrmCustomDocAttach::SaveAttachmentToFile()
{
    // With nothing attached it returns without a dialog.
    if (FAttachment.isEmpty())
        return;
    // The extension is given before the dialog asks about an existing file,
    // so that its question names the file that is written.
    const QString suffix = FFileExtension.startsWith(u'.') ? FFileExtension.mid(1) : FFileExtension;
    const QString FileName = Prompter().GetSaveFileName(DocAttachText::Save, QString(), DocAttachFilter(), suffix,
                                                        DocAttachFilterIndex(FFileExtension), FilterPatterns::Hidden);
    if (FileName.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(FileName);
    // The checks short-circuit: commit runs only after the whole attachment is written, and
    // errorString describes the step that failed.
    if (!file.open(QIODevice::WriteOnly) || file.write(FAttachment) != FAttachment.size() || !file.commit())
        Prompter().ShowMessage(WriteFailed.arg(LeftToRightIsolate(FileName), file.errorString()));
}

void TfrmCustomDocAttach::PrintAttachment()
{
    const int count = AttachmentPageCount();
    QPrinter &printer = Printer();
    bool confirmed;
    // With fewer than two pages no page range is set; with five pages the range is preset to 1 to
    // 5 and those bounds are passed to the dialog.
    if (count < 2) {
        printer.setPrintRange(QPrinter::AllPages);
        confirmed = Prompter().ExecPrintDialog(printer);
    } else {
        printer.setFromTo(1, count);
        confirmed = Prompter().ExecPrintDialog(printer, 1, count);
    }
    if (!confirmed)
        return;
    // Any other range, such as the current page, is printed as all pages.
    TPrintRange range = TPrintRange::prAllPages;
    if (printer.printRange() == QPrinter::PageRange)
        range = TPrintRange::prPageNums;
    else if (printer.printRange() == QPrinter::Selection)
        range = TPrintRange::prSelection;
    // A large picture takes seconds to read and send; the cursor is back
    // before any error is shown.
    const WaitCursor wait;
    PrintPages(range, printer.fromPage(), printer.toPage());
}

QPrinter &TfrmCustomDocAttach::Printer()
{
    // Created on first use and kept, so the settings chosen in one print dialog are offered again
    // the next time.
    if (!FPrinter)
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *FPrinter;
}

} // namespace harkel
