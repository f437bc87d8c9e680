#include "core/Prompter.h"

#include "core/FarsiDlgNotShow.h"

#include <QApplication>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace harkel {

namespace {

TDialogPrompter g_dialogs;
IPrompter *g_current = nullptr;

QWidget *DialogParent()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

} // namespace

int IPrompter::AskWithNotShowAgain(const QString &Msg, bool &NotShowAgain)
{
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
    return harkel::AskWithNotShowAgain(Msg, NotShowAgain);
}

QString TDialogPrompter::GetOpenFileName(const QString &Caption, const QString &Dir, const QString &Filter)
{
    return QFileDialog::getOpenFileName(DialogParent(), Caption, Dir, Filter);
}

QString TDialogPrompter::GetSaveFileName(const QString &Caption, const QString &Dir, const QString &Filter)
{
    return QFileDialog::getSaveFileName(DialogParent(), Caption, Dir, Filter);
}

QString TDialogPrompter::GetExistingDirectory(const QString &Caption, const QString &Dir)
{
    return QFileDialog::getExistingDirectory(DialogParent(), Caption, Dir);
}

bool TDialogPrompter::ExecPrintDialog(QPrinter &Printer)
{
    QPrintDialog dialog(&Printer, DialogParent());
    dialog.setLayoutDirection(Qt::RightToLeft);
    return dialog.exec() == QDialog::Accepted;
}

IPrompter &Prompter()
{
    return g_current ? *g_current : g_dialogs;
}

IPrompter *SetPrompter(IPrompter *prompter)
{
    IPrompter *previous = g_current ? g_current : &g_dialogs;
    g_current = prompter;
    return previous;
}

} // namespace harkel
