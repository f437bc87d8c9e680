/*
 * Provides the real modal dialogs and the global choice of prompter. g_dialogs is always
 * available, and g_current holds a prompter installed through SetPrompter; Prompter() returns the
 * installed one if there is one. The non-virtual IPrompter helpers, the do-not-show-again short
 * cut and the save loop with a forced suffix, are built on the protected hooks. A fake prompter
 * therefore gets the same short cut and overwrite loop. Every dialog is parented to the active
 * modal widget, else the active window.
 */
#include "core/Prompter.h"

#include "core/FarsiDlgNotShow.h"
#include "text/FarsiText.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

namespace harkel {

namespace {

// Handed out whenever nothing is installed, and returned as the "previous" prompter in that case.
TDialogPrompter g_dialogs;
IPrompter *g_current = nullptr;

QWidget *DialogParent()
{
    // A modal widget comes first, so a dialog opened from inside another modal box stays above it;
    // the active window can also be null.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

} // namespace

void ShowFilterPatterns(QFileDialog &Dialog, FilterPatterns Patterns)
{
    Dialog.setOption(QFileDialog::HideNameFilterDetails, Patterns == FilterPatterns::Hidden);
}

int IPrompter::AskWithNotShowAgain(const QString &Msg, bool &NotShowAgain)
{
    // The hook is never called while NotShowAgain is set, so it always sees false on entry.
    if (NotShowAgain)
        return mrYes;
    return AskNotShowAgain(Msg, NotShowAgain);
}

int TDialogPrompter::MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    return FarsiMessageDlg(Msg, DlgType, Buttons);
}

void TDialogPrompter::ShowMessage(const QString &Msg)
{
    FarsiMessageDlg(Msg, TMsgDlgType::mtCustom, mbOKOnly);
}

int TDialogPrompter::AskNotShowAgain(const QString &Msg, bool &NotShowAgain)
{
    // The namespace qualification selects the free function. The inherited member would call back
    // into this method without end.
    return harkel::AskWithNotShowAgain(Msg, NotShowAgain);
}

QString TDialogPrompter::GetOpenFileName(const QString &Caption, const QString &Dir, const QString &Filter,
                                         FilterPatterns Patterns)
{
    QFileDialog dialog(DialogParent(), Caption, Dir, Filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    ShowFilterPatterns(dialog, Patterns);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty string when nothing was selected.
    return dialog.selectedFiles().value(0);
}

QString TDialogPrompter::GetSaveFileName(const QString &Caption, const QString &Dir, const QString &Filter)
{
    return QFileDialog::getSaveFileName(DialogParent(), Caption, Dir, Filter);
}

QString WithSuffix(const QString &FileName, const QString &Suffix)
{
    const qsizetype slash = FileName.lastIndexOf(u'/');
    const qsizetype dot = FileName.lastIndexOf(u'.');
    // The dot counts only when at least one character follows the last slash before it. For
    // "C:/a/report.txt" with "pdf", slash is 4 and dot is 11, giving "C:/a/report.pdf". For
    // "/a/.profile", dot 3 is not past slash+1, so the whole name is kept.
    const QString base = dot > slash + 1 ? FileName.left(dot) : FileName;
    return Suffix.isEmpty() ? base : base + u'.' + Suffix;
}

QString IPrompter::GetSaveFileName(const QString &Caption, const QString &Dir, const QString &Filter,
                                   const QString &ForcedSuffix)
{
    // Filter 0 is outside 1..size, so AskSaveFileName leaves the first entry chosen.
    return GetSaveFileName(Caption, Dir, Filter, ForcedSuffix, 0);
}

QString IPrompter::GetSaveFileName(const QString &Caption, const QString &Dir, const QString &Filter,
                                   const QString &ForcedSuffix, int SelectedFilter, FilterPatterns Patterns)
{
    QString dir = Dir;
    // Repeats until the user cancels, picks a name that does not exist, or agrees to overwrite.
    while (true) {
        const QString chosen = AskSaveFileName(Caption, dir, Filter, ForcedSuffix, SelectedFilter, Patterns);
        if (chosen.isEmpty())
            return {};
        const QString file = WithSuffix(chosen, ForcedSuffix);
        // The existence test and the question both use the suffixed name, the file that will
        // actually be written.
        if (!QFileInfo::exists(file) || MessageDlg(QString(OverwriteQuestion).arg(LeftToRightIsolate(file)),
                                                   TMsgDlgType::mtWarning, mbYesNo) == mrYes)
            return file;
        // After No, the next dialog is asked to open at the rejected name.
        dir = file;
    }
}

QString TDialogPrompter::AskSaveFileName(const QString &Caption, const QString &Dir, const QString &Filter,
                                         const QString &ForcedSuffix, int SelectedFilter, FilterPatterns Patterns)
{
    QFileDialog dialog(DialogParent(), Caption, Dir, Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    ShowFilterPatterns(dialog, Patterns);
    const QStringList entries = Filter.split(QStringLiteral(";;"));
    // SelectedFilter counts from 1; a value outside the filter's entries leaves the dialog's own
    // default.
    if (SelectedFilter >= 1 && SelectedFilter <= entries.size())
        dialog.selectNameFilter(entries.at(SelectedFilter - 1));
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // asked about the file with its suffix instead
    // The default suffix is added only to a typed name that has none; WithSuffix in the caller
    // replaces any other suffix.
    dialog.setDefaultSuffix(ForcedSuffix);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString TDialogPrompter::GetExistingDirectory(const QString &Caption, const QString &Dir)
{
    return QFileDialog::getExistingDirectory(DialogParent(), Caption, Dir);
}

bool TDialogPrompter::ExecPrintDialog(QPrinter &Printer)
{
    QPrintDialog dialog(&Printer, DialogParent());
    // The print dialog is mirrored for right-to-left reading.
    dialog.setLayoutDirection(Qt::RightToLeft);
    return dialog.exec() == QDialog::Accepted;
}

bool TDialogPrompter::ExecPrintDialog(QPrinter &Printer, int MinPage, int MaxPage)
{
    QPrintDialog dialog(&Printer, DialogParent());
    dialog.setLayoutDirection(Qt::RightToLeft);
    // Page-range choice must be enabled before the From/To bounds mean anything in the dialog.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(MinPage, MaxPage);
    return dialog.exec() == QDialog::Accepted;
}

IPrompter &Prompter()
{
    return g_current ? *g_current : g_dialogs;
}

IPrompter *SetPrompter(IPrompter *prompter)
{
    // The previous prompter is never null: with nothing installed it is &g_dialogs. Passing it
    // back installs the real dialogs through g_current.
    IPrompter *previous = g_current ? g_current : &g_dialogs;
    g_current = prompter;
    return previous;
}

} // namespace harkel
