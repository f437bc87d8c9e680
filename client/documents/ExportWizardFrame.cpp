/*
 * Builds the dialog both export wizards share: a stacked widget whose pages subclasses add with
 * AddPage, plus Next, Previous and Cancel buttons. Next asks the subclass's CanLeavePage, accepts
 * on the last page, and otherwise shows the next page and calls PageEnteredByNext. Every close
 * goes through reject. While an export call runs, reject only records the request and asks the
 * subclass to stop, and EndExportCall closes once the outermost call returns. Free helpers build
 * right-to-left progress meters and buddy captions.
 */
#include "documents/ExportWizardFrame.h"

#include "core/Prompter.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace harkel {

TExportWizardFrame::TExportWizardFrame(QWidget *Parent) : QDialog(Parent)
{
    setLayoutDirection(Qt::RightToLeft);
    resize(524, 400);
    pcWizard = new QStackedWidget(this);
    pcWizard->setObjectName(QStringLiteral("pcWizard"));

    btnNext = new QPushButton(ExportWizardText::Next, this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    // As the default button, Next answers Enter.
    btnNext->setDefault(true);
    btnPre = new QPushButton(ExportWizardText::Previous, this);
    btnPre->setObjectName(QStringLiteral("btnPre"));
    btnCancel = new QPushButton(ExportWizardText::Cancel, this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnPre, &QPushButton::clicked, this, [this] { btnPreClick(); });
    // Routed through the reject override, which QDialog also calls on Escape and on closing the
    // window.
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnPre);
    buttons->addWidget(btnNext);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcWizard, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);
}

QVBoxLayout *TExportWizardFrame::AddPage(const char *Name, const QString &Title)
{
    // Pages are appended in the order AddPage is called, so that order must match the ts1Welcome
    // to ts4Finish indices.
    auto *page = new QWidget(pcWizard);
    page->setObjectName(QString::fromLatin1(Name));
    auto *title = new QLabel(Title, page);
    title->setObjectName(QString::fromLatin1(Name) + QStringLiteral("Title"));
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(title);
    auto *rule = new QFrame(page);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);
    pcWizard->addWidget(page);
    return layout;
}

int TExportWizardFrame::CurrentPage() const
{
    return pcWizard->currentIndex();
}

void TExportWizardFrame::ShowPage(int Index)
{
    pcWizard->setCurrentIndex(Index);
}

void TExportWizardFrame::UpdateButtons()
{
    // On the last page the Next button reads Finish.
    btnNext->setText(CurrentPage() == PageCount - 1 ? ExportWizardText::Finish : ExportWizardText::Next);
    btnPre->setEnabled(CurrentPage() > 0);
    // Re-enables everything DisableButtons turned off, including the subclass's browse button.
    btnNext->setEnabled(true);
    btnCancel->setEnabled(true);
    SetBrowseEnabled(true);
}

void TExportWizardFrame::DisableButtons()
{
    btnNext->setEnabled(false);
    btnPre->setEnabled(false);
    btnCancel->setEnabled(false);
    SetBrowseEnabled(false);
}

void TExportWizardFrame::btnNextClick()
{
    const int page = CurrentPage();
    // A page that refuses to be left keeps the wizard where it is.
    if (!CanLeavePage(page))
        return;
    if (page == PageCount - 1) {
        accept();
        return;
    }
    ShowPage(page + 1);
    UpdateButtons();
    // Runs after the page and buttons are updated.
    PageEnteredByNext(page + 1);
}

void TExportWizardFrame::btnPreClick()
{
    if (CurrentPage() > 0)
        ShowPage(CurrentPage() - 1);
    UpdateButtons();
}

void TExportWizardFrame::reject()
{
    // FAsking stops a second Escape from stacking another question while one is open.
    // FCloseAfterExport ignores further closes once a deferred close is pending.
    if (FAsking || FCloseAfterExport)
        return;
    if (CurrentPage() != PageCount - 1) {
        FAsking = true;
        const int answer = Prompter().MessageDlg(ExportWizardText::ExitQuestion, TMsgDlgType::mtWarning, mbYesNo);
        FAsking = false;
        if (answer != mrYes)
            return;
    }
    // With an export running, the dialog is not closed here; EndExportCall closes it once the
    // export call returns.
    if (ExportRunning()) {
        FCloseAfterExport = true;
        StopExport();
        return;
    }
    QDialog::reject();
}

int TExportWizardFrame::ShowModal()
{
    return ExecModal ? ExecModal(*this) : exec();
}

void TExportWizardFrame::BeginExportCall()
{
    // A counter rather than a flag, so nested calls close only when the outermost one ends.
    ++FExportCalls;
}

bool TExportWizardFrame::EndExportCall()
{
    --FExportCalls;
    if (FExportCalls > 0 || !FCloseAfterExport)
        return false;
    // The flag is cleared before closing so the next showing starts clean, and the buttons
    // disabled during the export are enabled again.
    FCloseAfterExport = false;
    UpdateButtons();
    QDialog::reject();
    return true;
}

void TExportWizardFrame::ErrorBox(const QString &Text)
{
    Prompter().MessageDlg(Text, TMsgDlgType::mtError, mbOKOnly);
}

QProgressBar *MakeExportMeter(QWidget *Parent, const char *Name)
{
    auto *meter = new QProgressBar(Parent);
    meter->setObjectName(QString::fromLatin1(Name));
    meter->setLayoutDirection(Qt::RightToLeft); // fills from the right
    meter->setTextVisible(true);
    SetMeter(meter, 0, 0);
    return meter;
}

void SetMeter(QProgressBar *Meter, int Max, int Position)
{
    // Qt shows a busy bar for a maximum of 0: an empty meter stays still.
    Meter->setRange(0, qMax(Max, 1));
    // The position is clamped to the range: SetMeter(m, 100, 150) shows 100, and SetMeter(m, 0, 0)
    // gives range 0..1 at 0, an empty bar.
    Meter->setValue(qBound(0, Position, Meter->maximum()));
}

QLabel *MakeCaption(const QString &Text, QWidget *Buddy)
{
    // The label takes the buddy's parent, so the buddy must already have one.
    auto *label = new QLabel(Text, Buddy->parentWidget());
    label->setBuddy(Buddy);
    return label;
}

} // namespace harkel
