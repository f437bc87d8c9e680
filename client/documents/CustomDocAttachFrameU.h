#pragma once

// The attachment frame of a document: one file (PDF, JPG, TIF or PNG) held
// in memory with its extension, the tool strip that pages and zooms through
// it, replaces, clears, saves a copy of and prints it, the rights that govern
// those buttons, and the size limit of a new file. The frame never talks to
// the server: the page stores or deletes the attachment in its OnOpen and
// OnClear handlers and answers through Allow whether the change stands.
//
// This base class leaves showing, counting and printing the pages to the
// frame that holds a viewer.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QPrinter;
class QToolButton;

namespace harkel {

// An event that may refuse what happened: Allow comes in true.
using TOnAllowEvent = std::function<void(QObject *Sender, bool &Allow)>;
using TAttachNotifyEvent = std::function<void(QObject *Sender)>;

// The print dialog's range kinds.
enum class TPrintRange { prAllPages, prSelection, prPageNums };

namespace DocAttachText {
inline const QString LastPage = QStringLiteral("آخرین صفحه");
inline const QString NextPage = QStringLiteral("صفحه بعدی");
inline const QString PageNo = QStringLiteral("شماره صفحه مورد نظر");
inline const QString PeriorPage = QStringLiteral("صفحه قبلی");
inline const QString FirstPage = QStringLiteral("اولین صفحه");
inline const QString ZoomOut = QStringLiteral("کوچک نمایی");
inline const QString Zoom = QStringLiteral("بزرگنمایی دلخواه");
inline const QString ZoomIn = QStringLiteral("بزرگنمایی");
inline const QString Actual = QStringLiteral("بزرگنمایی ۱۰۰٪");
inline const QString PageWhole = QStringLiteral("بزرگنمایی به اندازه کل صفحه");
inline const QString PageWidth = QStringLiteral("بزرگنمایی به پهنای صفحه");
inline const QString Print = QStringLiteral("چاپ");
inline const QString Save = QStringLiteral("ذخیره");
inline const QString Clear = QStringLiteral("حذف");
inline const QString Open = QStringLiteral("بارگذاری");
inline const QString AllAllowed = QStringLiteral("همه فایلهای مجاز");
inline const QString ReplaceQuestion = QStringLiteral(
    "با بارگذاری این فایل، پیوست قبلی حذف خواهد شد و امکان بازیابی آن وجود نخواهد داشت، بارگذاری فایل جدید انجام "
    "شود؟");
inline const QString TooLarge = QStringLiteral("اندازه فایل پیوست خیلی بزرگ است.");
inline const QString EmptyFile =
    QStringLiteral("فایل انتخاب شده خالی است و به عنوان پیوست بارگذاری نمی شود. برای حذف پیوست از «حذف» استفاده کنید.");
inline const QString MaxSize = QStringLiteral("حداکثر اندازه مجاز: %d کیلوبایت می باشد.");
inline const QString ClearQuestion =
    QStringLiteral("با حذف پیوست امکان بازیابی آن وجود نخواهد داشت، آیا پیوست را حذف میکنید؟");
inline const QString ShowError =
    QStringLiteral("خطای نمایش پیوست. ممکن است ساختار پیوست نامناسب باشد یا به درستی بارگذاری نشده باشد!");
// The rights the frame knows.
inline const QString RightChange = QStringLiteral("Change");
inline const QString RightSave = QStringLiteral("Save");
inline const QString RightPrint = QStringLiteral("Print");
} // namespace DocAttachText

// One allowed file type: its filter entry's caption and the patterns of its
// files ("JPG (*.jpg)" for *.jpg and *.jpeg).
struct TDocAttachType {
    QString Name;
    QStringList Patterns;
};
// The allowed types in the order of their filter entries (2 to 5).
const QList<TDocAttachType> &DocAttachTypes();
// The dialogs' filter: entry 1 all allowed files, then one entry per type,
// each its caption followed by its patterns; the dialogs show the captions
// alone (FilterPatterns::Hidden).
QString DocAttachFilter();
// The 1-based filter entry of the extension (".tif", any letter case): 2 to 5
// for the allowed types, 6 when none matches.
int DocAttachFilterIndex(const QString &Extension);

class TfrmCustomDocAttach : public QWidget {
    Q_OBJECT
public:
    explicit TfrmCustomDocAttach(QWidget *AOwner = nullptr);
    ~TfrmCustomDocAttach() override;

    // With the buttons disabled: takes the bytes and the extension, shows
    // them, then fires Onchange. A failure to show reaches the caller, after
    // the buttons are enabled again.
    bool LoadFromStream(const QByteArray &Source, const QString &Extension);
    // The attachment's bytes and extension.
    bool SaveToStream(QByteArray &Target, QString &Extension) const;

    bool GetItemPermistion(const QString &ItemName) const;
    void SetItemPermistion(const QString &ItemName, bool Value);
    void UpdateButtons();

    // The size limit of a new file in kilobytes; 0 is no limit.
    qint64 MaxDocAttachSize() const { return FMaxDocAttachSize; }
    void SetMaxDocAttachSize(qint64 Value) { FMaxDocAttachSize = Value; }

    const QByteArray &Attachment() const { return FAttachment; }
    const QString &FileExtension() const { return FFileExtension; }
    bool ButtonsEnabled() const { return FButtonsEnabled; }

    // The tool strip's actions.
    void OpenAttachmentFile();
    void ClearAttachment();
    void SaveAttachmentToFile();
    void PrintAttachment();

    TAttachNotifyEvent Onchange;
    TOnAllowEvent OnOpen;
    TOnAllowEvent OnClear;

    QWidget *pnlTools;
    QToolButton *tbLastPage;
    QToolButton *tbNextPage;
    QLineEdit *edtPageNo;
    QToolButton *tbPeriorPage;
    QToolButton *tbFirstPage;
    QToolButton *tbZoomOut;
    QLineEdit *edtZoom;
    QToolButton *tbZoomIn;
    QToolButton *tbActual;
    QToolButton *tbPageWhole;
    QToolButton *tbPageWidth;
    QToolButton *tbPrint;
    QToolButton *tbSave;
    QToolButton *tbClear;
    QToolButton *tbOpen;

protected:
    // The number of pages of the shown attachment.
    virtual int AttachmentPageCount() = 0;
    // Prints the attachment: every page, or the pages From to To.
    virtual void PrintPages(TPrintRange PrintRange, int FromPage, int ToPage) = 0;
    // Shows the current bytes, or nothing when there are none; throws when
    // they cannot be shown.
    virtual void ShowAttachment() = 0;

    // The area above the tool strip where the attachment is shown.
    QWidget *ViewArea() const { return FViewArea; }
    void SetButtonsEnabled(bool Value);
    // The printer the print dialog sets up and PrintPages prints to.
    QPrinter &Printer();
    // Shows a failure to display the attachment and withdraws Save and Print.
    void ReportShowFailure(const QString &Message);

    QByteArray FAttachment;
    QString FFileExtension;
    QStringList FPermissions;
    qint64 FMaxDocAttachSize = 0;
    bool FButtonsEnabled = true;

private:
    QWidget *FViewArea;
    std::unique_ptr<QPrinter> FPrinter;
};

} // namespace harkel
