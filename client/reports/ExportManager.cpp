/*
 * Exports the previewed report to files and e-mail, and exports a dataset as a spreadsheet. Each
 * operation holds a Running guard that counts nested calls, resets the cancel state at the
 * outermost start and signals exportingChanged around it. Parted exports and e-mails first check
 * every comma list, stopping with a message at the first bad item, and then export one page range
 * at a time through the shared filters. Cancel only sets flags that Terminated reads, and the
 * loops check them between parts. Guard objects pair each progress start with its stop, whatever
 * way the work ends.
 */
#include "reports/ExportManager.h"

#include "core/FarsiMessageSplash.h"
#include "core/Prompter.h"
#include "dataset/ClientDataSet.h"
#include "report/Report.h"
#include "report/ReportPreview.h"
#include "reports/ExportLists.h"
#include "text/FarsiText.h"
#include "variant/Error.h"
#include "widgets/PendingMessages.h"
#include "widgets/WaitCursor.h"
#include "xlsx/DataSetTableSource.h"
#include "xlsx/TableWriter.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>

namespace harkel {

namespace {

Q_LOGGING_CATEGORY(lcExport, "harkel.reports.export")

const QString LF = QStringLiteral("\n");

// A private folder for one e-mail's attachment, readable by its owner only
// and removed with everything in it when the e-mail is over, however it
// ends. Removal that fails is logged.
class AttachmentFolder {
public:
    // QTemporaryDir fills in the XXXXXX with a unique suffix; auto-removal is off so the
    // destructor removes the folder itself and can log a failure.
    AttachmentFolder() : m_dir(QDir::temp().filePath(QStringLiteral("harkel-mail-XXXXXX")))
    {
        m_dir.setAutoRemove(false);
    }
    ~AttachmentFolder()
    {
        // An invalid folder was never created, so there is nothing to remove or report.
        if (m_dir.isValid() && !m_dir.remove())
            qCWarning(lcExport) << "The e-mail attachment's folder" << m_dir.path() << "could not be removed.";
    }
    AttachmentFolder(const AttachmentFolder &) = delete;
    AttachmentFolder &operator=(const AttachmentFolder &) = delete;
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The wait cursor and the wait splash together, both taken down however the
// work ends.
class SendingSplash {
public:
    explicit SendingSplash(const QString &message) { ShowMessageSplash(message, true); }
    ~SendingSplash() { Hide(); }
    // Hide may run more than once: m_shown keeps HideMessageSplash to a single call, so a caller
    // can take the splash down before a message box and still leave the destructor to run.
    void Hide()
    {
        m_cursor.Restore();
        if (m_shown)
            HideMessageSplash();
        m_shown = false;
    }

private:
    WaitCursor m_cursor;
    bool m_shown = true;
};

// Thrown out of the plain export's progress when it is cancelled.
struct PlainExportCancelled {};

QString MessageOf(const std::exception &e)
{
    // A harkel::Error gives its own message; any other exception's what() is read as UTF-8.
    if (auto *error = dynamic_cast<const harkel::Error *>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// Each %d or %s takes the next value, both alike, and a missing value gives an empty text: "%s of
// %d" with {"3","7"} gives "3 of 7". Any other % is copied unchanged.
QString FormatMessage(const QString &format, const QStringList &values)
{
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && (format[i + 1] == u'd' || format[i + 1] == u's')) {
            out += values.value(next++);
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// One operation of the manager, from its start until everything it made
// is gone. The outermost one starts afresh (no cancel left from before) and
// tells the listeners when an export starts and when it has ended.
class TExportManager::Running {
public:
    explicit Running(TExportManager &manager) : m_manager(manager)
    {
        // Only the outermost operation resets the cancel state, so the ExportWhole called from
        // ExportToEmail does not clear a cancel made during the e-mail.
        if (m_manager.FExporting++ > 0)
            return;
        m_manager.FCancelled = false;
        if (Report *report = m_manager.CurrentReport())
            report->setTerminated(false);
        emit m_manager.exportingChanged(true);
    }
    ~Running()
    {
        // exportingChanged(false) comes only when the count falls back to zero, however the
        // outermost operation ends.
        if (--m_manager.FExporting == 0)
            emit m_manager.exportingChanged(false);
    }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

private:
    TExportManager &m_manager;
};

TExportManager::TExportManager(QObject *parent) : QObject(parent)
{
}

TExportManager::~TExportManager() = default;

void TExportManager::SetDataset4PlainExport(dataset::ClientDataSet *Value)
{
    FDataset4PlainExport = Value;
}

Report *TExportManager::CurrentReport() const
{
    // Without a preview there is no report and PageCount is 0, so every first page fails the range
    // check of a parted export.
    return FPreview ? FPreview->report() : nullptr;
}

int TExportManager::PageCount() const
{
    return FPreview ? FPreview->pageCount() : 0;
}

void TExportManager::ProgressStart(int Min, int Max)
{
    if (OnExportProgressStart)
        OnExportProgressStart(this, Min, Max);
}

void TExportManager::ProgressStop(int Min, int Max)
{
    if (OnExportProgressStop)
        OnExportProgressStop(this, Min, Max);
}

void TExportManager::Cancel()
{
    // Outside an export there is nothing to cancel, and the next operation's start would clear the
    // flag anyway.
    if (!Exporting())
        return;
    FCancelled = true;
    if (Report *report = CurrentReport())
        report->setTerminated(true);
}

bool TExportManager::Terminated() const
{
    const Report *report = CurrentReport();
    // A report that has been terminated counts as cancelled even when Cancel was not called.
    return FCancelled || (report && report->terminated());
}

void TExportManager::Error(const QString &Message)
{
    Prompter().MessageDlg(Message, TMsgDlgType::mtError, mbOKOnly);
}

// ---- whole reports

void TExportManager::ExportWhole(ReportExportFilter &Filter, const QString &FileName, const QString &Label)
{
    const Running running(*this);
    Filter.fileName = FileName;
    Filter.pageRange.clear(); // a range left by a parted export does not carry over
    // A whole export stops as soon as it is cancelled, whereas a part is always finished first.
    Filter.stopsWhenCancelled = true;
    const int pages = PageCount();
    ProgressStart(0, pages);
    FCurrentExportLabel = Label;
    try {
        if (FPreview)
            FPreview->exportTo(Filter);
    } catch (...) {
        // Progress is stopped before rethrowing so start and stop stay paired; the caller still
        // gets the exception.
        ProgressStop(0, pages);
        throw;
    }
    ProgressStop(0, pages);
}

void TExportManager::ExportToPDF(const QString &FileName, bool EmbeddedFont)
{
    // The option stays on the shared PDF filter and carries into later PDF exports until it is set
    // again.
    FfrxPDFExport.embeddedFonts = EmbeddedFont;
    ExportWhole(FfrxPDFExport, FileName, FileName);
}

void TExportManager::ExportToXLSX(const QString &FileName)
{
    ExportWhole(FfrxXLSXExport, FileName, FileName);
}

void TExportManager::ExportToDOCX(const QString &FileName)
{
    ExportWhole(FfrxDOCXExport, FileName, FileName);
}

void TExportManager::ExportToJPG(const QString &FileName)
{
    ExportWhole(FfrxJPGExport, FileName, FileName);
}

// ---- parts

void TExportManager::ExportToPDF(const QString &PagesNo, const QString &FilesName, const QString &FilesPath,
                                 const QString &MainPath, bool EmbeddedFont)
{
    FfrxPDFExport.embeddedFonts = EmbeddedFont;
    ExportParts(FfrxPDFExport, PagesNo, FilesName, FilesPath, MainPath);
}

void TExportManager::ExportToXLSX(const QString &PagesNo, const QString &FilesName, const QString &FilesPath,
                                  const QString &MainPath)
{
    ExportParts(FfrxXLSXExport, PagesNo, FilesName, FilesPath, MainPath);
}

void TExportManager::ExportToDOCX(const QString &PagesNo, const QString &FilesName, const QString &FilesPath,
                                  const QString &MainPath)
{
    ExportParts(FfrxDOCXExport, PagesNo, FilesName, FilesPath, MainPath);
}

void TExportManager::ExportToJPG(const QString &PagesNo, const QString &FilesName, const QString &FilesPath,
                                 const QString &MainPath)
{
    ExportParts(FfrxJPGExport, PagesNo, FilesName, FilesPath, MainPath);
}

void TExportManager::ExportParts(ReportExportFilter &Filter, const QString &PagesNo, const QString &FilesName,
                                 const QString &FilesPath, const QString &MainPath)
{
    const Running running(*this);
    const QStringList pages = SplitCommaList(PagesNo);
    const QStringList paths = SplitCommaList(FilesPath);
    const QStringList names = SplitCommaList(FilesName);
    // The lists need one item per part: with PagesNo "1,5" there must be two names and two
    // folders, blanks included.
    if (pages.size() != names.size() || pages.size() != paths.size()) {
        Error(FormatMessage(ExportText::CountMismatch,
                            {LF, QString::number(pages.size()), LF, QString::number(names.size()), LF,
                             QString::number(paths.size()), LF}));
        return;
    }
    const int pageCount = PageCount();
    // The checks run in a fixed order (counts, first pages, folders, names, clashing targets, main
    // folder), and the first failure ends the call before anything is written.
    if (const int bad = FirstInvalidFirstPage(pages, pageCount); bad >= 0) {
        Error(FormatMessage(ExportText::BadFirstPage, {QString::number(bad + 1), LF + u'"' + pages[bad] + u'"', LF}));
        return;
    }
    if (const int bad = FirstInvalidPath(paths); bad >= 0) {
        Error(FormatMessage(ExportText::BadPath, {QString::number(bad + 1), LF + LeftToRightIsolate(paths[bad]) + LF}));
        return;
    }
    if (const int bad = FirstInvalidFileName(names); bad >= 0) {
        Error(FormatMessage(ExportText::BadFileName,
                            {QString::number(bad + 1), LF + LeftToRightIsolate(names[bad]) + LF}));
        return;
    }
    // Where each part goes: a blank folder item keeps the previous folder.
    // Two parts may not land on one file (the later would replace the
    // earlier), compared without regard to case.
    const QString extension = Filter.extension();
    QStringList targets;
    QString folder;
    for (int i = 0; i < pages.size(); ++i) {
        if (!paths[i].trimmed().isEmpty())
            folder = FolderOf(paths[i]);
        const QString target = QDir::cleanPath(folder + u'/' + WithExtension(names[i].trimmed(), extension));
        // Targets are compared after cleanPath, so the folders "a/./x" and "A/x" with one name
        // clash, and the later part is the one reported.
        if (targets.contains(target, Qt::CaseInsensitive)) {
            Error(FormatMessage(ExportText::BadFileName,
                                {QString::number(i + 1), LF + LeftToRightIsolate(names[i]) + LF}));
            return;
        }
        targets << target;
    }
    const QString main = MainPath.trimmed();
    // mkpath also succeeds when the folder already exists; an empty main folder is refused before
    // any part is made.
    if (main.isEmpty() || !QDir().mkpath(main)) {
        Error(ExportText::MainPathFailed);
        return;
    }

    ProgressStart(0, pageCount);
    // Finally shows the preview again, stops progress and clears the label on every exit,
    // including the error returns inside the loop.
    if (FPreview)
        FPreview->hide();
    struct Finally {
        TExportManager *self;
        int pageCount;
        ~Finally()
        {
            if (self->FPreview)
                self->FPreview->show();
            self->ProgressStop(0, pageCount);
            self->FCurrentExportLabel.clear();
        }
    } finally{this, pageCount};

    QString subFolder;
    // subFolder carries over, as in the check above: a blank folder item writes into the last
    // non-blank folder, or into the main folder when none came before.
    for (int i = 0; i < pages.size(); ++i) {
        Filter.pageRange = PartPageRange(pages, i);
        if (!paths[i].trimmed().isEmpty()) {
            subFolder = FolderOf(paths[i]) + u'/';
            // A failure here, or a failed part export below, ends the whole run; the parts already
            // written stay in place.
            if (!QDir().mkpath(QDir(main).filePath(subFolder))) {
                Error(FormatMessage(ExportText::PartPathFailed,
                                    {QString::number(i + 1), LF, LeftToRightIsolate(subFolder), LF}));
                return;
            }
        }
        const QString name = WithExtension(names[i].trimmed(), extension);
        Filter.fileName = QDir::cleanPath(QDir(main).filePath(subFolder + name));
        Filter.stopsWhenCancelled = false; // a part is finished; the cancel stops after it
        FCurrentExportLabel = subFolder + name;
        try {
            if (FPreview)
                FPreview->exportTo(Filter);
        } catch (const std::exception &e) {
            Error(FormatMessage(ExportText::PartExportFailed,
                                {QString::number(i + 1), LF, MessageOf(e), LF, ExportText::PartExportAbandoned}));
            return;
        }
        // The cancel is noticed only after a part has been fully written, so the next part is
        // never started.
        if (Terminated()) {
            Prompter().MessageDlg(ExportText::Cancelled, TMsgDlgType::mtInformation, mbOKOnly);
            return;
        }
    }
}

// ---- e-mail

void TExportManager::ApplyPdfOptions(const QString &Subject, const QString &FileName)
{
    // These settings stay on the shared PDF filter after the e-mail and carry into later PDF
    // exports.
    FfrxPDFExport.embeddedFonts = true;
    FfrxPDFExport.options.subject = Subject;
    FfrxPDFExport.options.author = FMailSender.FromAddr;
    FfrxPDFExport.fileName = FileName;
}

void TExportManager::ExportToEmail(const QString &Emails, const QString &PagesNo, const QString &AttachName,
                                   const QString &Subject, const QString &Body, bool AddSignature)
{
    const Running running(*this);
    // The name is checked before any folder is made, so a bad name leaves nothing behind.
    if (!IsValidFileName(AttachName)) {
        Error(ExportText::BadAttachName);
        return;
    }
    AttachmentFolder folder;
    FLastAttachmentFolder = folder.path();
    if (!folder.isValid()) {
        Error(ExportText::SendFailed);
        return;
    }
    // Every part of this run is written to this one file, each export replacing the last, so each
    // address gets only its own range.
    const QString attachment = folder.filePath(AttachName.trimmed() + QStringLiteral(".pdf"));
    ApplyPdfOptions(Subject, attachment);
    const QStringList pages = SplitCommaList(PagesNo);
    const QStringList emails = SplitCommaList(Emails);
    // One address per first page; a blank address still counts as an item and is rejected inside
    // the loop.
    if (pages.size() != emails.size()) {
        Error(FormatMessage(ExportText::EmailCountMismatch,
                            {LF, QString::number(pages.size()), LF, QString::number(emails.size()), LF}));
        return;
    }
    const int pageCount = PageCount();
    if (const int bad = FirstInvalidFirstPage(pages, pageCount); bad >= 0) {
        Error(FormatMessage(ExportText::BadFirstPage, {QString::number(bad + 1), LF + u'"' + pages[bad] + u'"', LF}));
        return;
    }
    ProgressStart(0, pageCount);
    struct Finally {
        TExportManager *self;
        int pageCount;
        ~Finally()
        {
            self->ProgressStop(0, pageCount);
            self->FCurrentExportLabel.clear();
        }
    } finally{this, pageCount};

    for (int i = 0; i < pages.size(); ++i) {
        // A blank is never part of an address.
        const QString address = emails[i].trimmed();
        // An invalid address is reported and skipped; the remaining addresses are still served.
        if (!FMailSender.IsValidEmail(address)) {
            Prompter().ShowMessage(ExportText::BadAddress);
            continue;
        }
        FfrxPDFExport.pageRange = PartPageRange(pages, i);
        FfrxPDFExport.stopsWhenCancelled = false;
        FCurrentExportLabel = address;
        try {
            if (FPreview)
                FPreview->exportTo(FfrxPDFExport);
            // A cancel during this part's export stops before it is sent and leaves every later
            // part unsent.
            if (Terminated()) {
                Prompter().MessageDlg(ExportText::Cancelled, TMsgDlgType::mtInformation, mbOKOnly);
                break;
            }
            SendingSplash splash(ExportText::Sending);
            try {
                FMailSender.Send(address, Subject, Body, {attachment}, AddSignature);
            } catch (const std::exception &e) {
                // The splash comes down before the message box; the failure is logged with the
                // address and the loop goes on.
                splash.Hide();
                qCWarning(lcExport).noquote() << address << MessageOf(e);
                Prompter().ShowMessage(ExportText::PartSendFailed);
            }
        } catch (const std::exception &e) {
            // An export failure for one address is logged and reported, and the next address is
            // still tried.
            qCWarning(lcExport).noquote() << address << MessageOf(e);
            Prompter().ShowMessage(ExportText::PartAttachFailed);
        }
    }
}

bool TExportManager::ExportToEmail(const QString &Email, const QString &AttachName, const QString &Subject,
                                   const QString &Body, bool AddSignature)
{
    const Running running(*this);
    if (!IsValidFileName(AttachName)) {
        Error(ExportText::BadAttachName);
        return false;
    }
    AttachmentFolder folder;
    FLastAttachmentFolder = folder.path();
    if (!folder.isValid()) {
        Error(ExportText::SendFailed);
        return false;
    }
    const QString attachment = folder.filePath(AttachName.trimmed() + QStringLiteral(".pdf"));
    ApplyPdfOptions(Subject, attachment);
    LetPendingMessagesRun();
    // This runs nested inside this call's Running, so the cancel state is not reset; the address
    // is the label shown while exporting.
    ExportWhole(FfrxPDFExport, attachment, Email);
    // A cancelled export returns false with no message and sends nothing.
    if (Terminated())
        return false;

    SendingSplash splash(ExportText::Sending);
    LetPendingMessagesRun();
    try {
        FMailSender.Send(Email, Subject, Body, {attachment}, AddSignature);
    } catch (const std::exception &e) {
        splash.Hide();
        Error(ExportText::SendFailed + LF + MessageOf(e) + LF + ExportText::NotSent);
        return false;
    }
    // true is returned only when the send did not throw; the splash comes down before the
    // confirmation.
    splash.Hide();
    Prompter().MessageDlg(ExportText::Sent, TMsgDlgType::mtInformation, mbOKOnly);
    return true;
}

// ---- plain data

void TExportManager::ExportToPlain(const QString &FileName, const QStringList *Fields)
{
    dataset::ClientDataSet *data = FDataset4PlainExport;
    // With no dataset this returns before Running, so no exportingChanged is emitted.
    if (!data)
        return;
    const Running running(*this);
    xlsx::TableWriterOptions options;
    options.fileName = FileName;
    options.sheetName = QStringLiteral("Sheet1");
    if (Fields)
        options.exportedFields = *Fields;
    options.captionRow = true;
    options.rightToLeft = true;
    options.fitColumnWidths = true;
    options.progress = [this](qint64 recordNo) {
        if (OnExportProgress)
            OnExportProgress(this, int(recordNo));
        // Stopped between two records, by Cancel or the preview's cancel;
        // the writer then removes its temporary file and leaves the target
        // as it was.
        if (Terminated())
            throw PlainExportCancelled();
    };

    // Whether the dataset was already open decides whether Finally closes it again.
    const bool wasOpen = data->Active();
    {
        const WaitCursor sqlWait;
        data->Open();
    }
    // The QPointer lets Finally skip closing a dataset that was destroyed while the export ran.
    const QPointer<dataset::ClientDataSet> guarded(data);
    SendingSplash splash(ExportText::PlainExporting);
    const int records = data->RecordCount();
    // Declared after splash, Finally is destroyed first: it hides the splash, stops progress with
    // the same record count that started it, and closes a dataset only if this call opened it.
    struct Finally {
        TExportManager *self;
        SendingSplash &splash;
        const QPointer<dataset::ClientDataSet> &data;
        bool wasOpen;
        int records;
        ~Finally()
        {
            splash.Hide();
            self->ProgressStop(0, records);
            if (data && !wasOpen)
                data->Close();
        }
    } finally{this, splash, guarded, wasOpen, records};
    ProgressStart(0, records);
    FCurrentExportLabel = FileName;
    xlsx::DataSetTableSource source(*data);
    // A cancel ends the write without a message; any other error from the writer leaves this call.
    try {
        xlsx::TableWriter(options).write(source);
    } catch (const PlainExportCancelled &) {
    }
}

// ---- e-mail settings

void TExportManager::InitEMailServer(const QString &Host, int Port, const QString &UserName, const QString &Password,
                                     const QString &FromAddr, const QString &FromName,
                                     TEncryptionOfConnection Encryption, const QString &Signature, int Timeout,
                                     const QString &CharSet)
{
    // Only stores the settings; nothing connects to the server here.
    FMailSender.Host = Host;
    FMailSender.Port = Port;
    FMailSender.UserName = UserName;
    FMailSender.Password = Password;
    FMailSender.FromAddr = FromAddr;
    FMailSender.FromName = FromName;
    FMailSender.Encryption = Encryption;
    FMailSender.Signature = Signature;
    FMailSender.Timeout = Timeout;
    FMailSender.CharSet = CharSet;
}

void TExportManager::GetEmailServerParam(QString &Host, int &Port, QString &UserName, QString &Password,
                                         QString &FromAddr, QString &FromName, TEncryptionOfConnection &Encryption,
                                         QString &Signature, int &Timeout, QString &CharSet) const
{
    // Gives back what InitEMailServer stored, in the same order.
    Host = FMailSender.Host;
    Port = FMailSender.Port;
    UserName = FMailSender.UserName;
    Password = FMailSender.Password;
    FromAddr = FMailSender.FromAddr;
    FromName = FMailSender.FromName;
    Encryption = FMailSender.Encryption;
    Signature = FMailSender.Signature;
    Timeout = FMailSender.Timeout;
    CharSet = FMailSender.CharSet;
}

} // namespace harkel
