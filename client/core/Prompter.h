#pragma once

// The one seam through which the program asks the user anything modal:
// message boxes, the do-not-show-again question, file and folder choices and
// the print dialog. Pages call Prompter(); tests install a scripted fake so
// that nothing blocks on a real modal window.

#include "core/FarsiMessageBox.h"

#include <QString>

class QFileDialog;
class QPrinter;

namespace harkel {

// How a file dialog shows the entries of its filter: as written, or only
// the text before their patterns, for captions that already say what they
// hold ("JPG (*.jpg) (*.jpg *.jpeg)" shown as "JPG (*.jpg)").
enum class FilterPatterns { Shown, Hidden };

// Sets the dialog to show its filter's entries so.
void ShowFilterPatterns(QFileDialog &Dialog, FilterPatterns Patterns);

class IPrompter {
public:
    virtual ~IPrompter() = default;

    // The message box: the modal result of the button pressed.
    virtual int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) = 0;
    // A plain message: the program's title, no icon, OK only.
    virtual void ShowMessage(const QString &Msg) = 0;
    // The do-not-show-again question: mrYes at once when NotShowAgain is
    // set; otherwise the answer, with NotShowAgain set to the check box.
    int AskWithNotShowAgain(const QString &Msg, bool &NotShowAgain);

    // The chosen file or folder; empty when the user cancels.
    virtual QString GetOpenFileName(const QString &Caption, const QString &Dir, const QString &Filter,
                                    FilterPatterns Patterns = FilterPatterns::Shown) = 0;
    virtual QString GetSaveFileName(const QString &Caption, const QString &Dir, const QString &Filter) = 0;
    // The save dialog for a file that is written with a suffix of its own
    // ("pdf", without the dot): the chosen name gets that suffix in place of
    // its own before anything is asked about it, so that the overwrite
    // question, when the file exists, names the file that is written; No
    // shows the dialog again. Empty when the user cancels.
    QString GetSaveFileName(const QString &Caption, const QString &Dir, const QString &Filter,
                            const QString &ForcedSuffix);
    // The same with the filter's entry SelectedFilter (from 1) chosen when the
    // dialog opens; 0, or an entry the filter does not have, chooses the first.
    QString GetSaveFileName(const QString &Caption, const QString &Dir, const QString &Filter,
                            const QString &ForcedSuffix, int SelectedFilter,
                            FilterPatterns Patterns = FilterPatterns::Shown);
    virtual QString GetExistingDirectory(const QString &Caption, const QString &Dir) = 0;
    // The print dialog for the printer; true when the user confirms.
    virtual bool ExecPrintDialog(QPrinter &Printer) = 0;
    // The print dialog offering the page range MinPage to MaxPage, with From
    // and To preset from the printer's; the chosen range is the printer's.
    virtual bool ExecPrintDialog(QPrinter &Printer, int MinPage, int MaxPage) = 0;

protected:
    // Asks the question (NotShowAgain is false on entry).
    virtual int AskNotShowAgain(const QString &Msg, bool &NotShowAgain) = 0;
    // The save dialog without an overwrite question of its own.
    virtual QString AskSaveFileName(const QString &Caption, const QString &Dir, const QString &Filter,
                                    const QString &ForcedSuffix, int SelectedFilter, FilterPatterns Patterns) = 0;
};

// The overwrite question of the save dialog with a forced suffix.
inline const QString OverwriteQuestion = QStringLiteral("فایل «%1» از قبل وجود دارد. آیا آن را جایگزین می کنید؟");

// The name with its suffix (after the last dot of the file's name) replaced
// by the given one; an empty one leaves the name without a suffix.
QString WithSuffix(const QString &FileName, const QString &Suffix);

// The prompter that shows the program's real dialogs.
class TDialogPrompter : public IPrompter {
public:
    using IPrompter::GetSaveFileName;
    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) override;
    void ShowMessage(const QString &Msg) override;
    QString GetOpenFileName(const QString &Caption, const QString &Dir, const QString &Filter,
                            FilterPatterns Patterns = FilterPatterns::Shown) override;
    QString GetSaveFileName(const QString &Caption, const QString &Dir, const QString &Filter) override;
    QString GetExistingDirectory(const QString &Caption, const QString &Dir) override;
    bool ExecPrintDialog(QPrinter &Printer) override;
    bool ExecPrintDialog(QPrinter &Printer, int MinPage, int MaxPage) override;

protected:
    int AskNotShowAgain(const QString &Msg, bool &NotShowAgain) override;
    QString AskSaveFileName(const QString &Caption, const QString &Dir, const QString &Filter,
                            const QString &ForcedSuffix, int SelectedFilter, FilterPatterns Patterns) override;
};

// The current prompter: the real dialogs unless another is installed.
IPrompter &Prompter();

// Installs a prompter (nullptr: the real dialogs again) and returns the one
// it replaces. The caller keeps ownership.
IPrompter *SetPrompter(IPrompter *prompter);

// Installs a prompter for the life of the object.
class ScopedPrompter {
public:
    explicit ScopedPrompter(IPrompter &prompter) : m_previous(SetPrompter(&prompter)) {}
    ~ScopedPrompter() { SetPrompter(m_previous); }
    ScopedPrompter(const ScopedPrompter &) = delete;
    ScopedPrompter &operator=(const ScopedPrompter &) = delete;

private:
    IPrompter *m_previous;
};

} // namespace harkel
