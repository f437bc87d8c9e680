/*
 * Hosts a filter copy of a document form in a scrolling dialog and records the copy's values as an
 * image when the copy is made and when OK is pressed. CreateFilter4 must run before the dialog is
 * useful; until then GetFilter, OK and Clear do nothing beyond closing, and closing never asks.
 * reject goes through MayCancel, which compares the copy with the image, and FAsking keeps a
 * second close from starting while that question is open.
 */
#include "documents/DocFilterU.h"

#include "core/Prompter.h"
#include "core/RunGuarded.h"
#include "documents/DocFrameU.h"
#include "widgets/CentreOnWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace harkel {

TDocFilterF::TDocFilterF(QWidget *AOwner)
    : QDialog(AOwner), sbDoc(new QScrollArea(this)), Panel1(new QWidget(this)),
      btnOK(new QPushButton(DocFilterText::OK, Panel1)), btnCancel(new QPushButton(DocFilterText::Cancel, Panel1)),
      btnClear(new QPushButton(DocFilterText::Clear, Panel1)), FHost(new QWidget)
{
    setObjectName(QStringLiteral("DocFilterF"));
    setWindowTitle(DocFilterText::Caption);
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    resize(521, 271);
    CentreOnWindow(this, AOwner);

    sbDoc->setObjectName(QStringLiteral("sbDoc"));
    sbDoc->setWidgetResizable(false);
    FHost->setObjectName(QStringLiteral("pnlFilterHost"));
    sbDoc->setWidget(FHost);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(37);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnOK->setDefault(true);
    // Right to left: Clear at the right edge, OK and Cancel at the left.
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(6, 4, 6, 4);
    buttons->addWidget(btnClear);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sbDoc, 1);
    layout->addWidget(Panel1);

    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &TDocFilterF::reject);
    connect(btnClear, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnClearClick(); }); });
}

TDocFilterF::~TDocFilterF() = default;

void TDocFilterF::CreateFilter4(TfrmDoc *AfrmDoc)
{
    // The old copy goes first; if its container already freed it, the QPointer is null and nothing
    // is deleted twice.
    delete FfrmDoc.data();
    FfrmDoc = nullptr;
    if (!AfrmDoc) {
        FFilterImage.Clear();
        return;
    }
    // Fits the dialog to the form, capped at 900 by 600: a 700 by 400 form gives 706 by min(600,
    // 37 + 400 + 34) = 471.
    resize(std::min(900, AfrmDoc->width() + 6), std::min(600, Panel1->height() + AfrmDoc->height() + 34));
    FFilterImage.Clear();
    FHost->resize(AfrmDoc->size());
    FfrmDoc = AfrmDoc->Clone4Filter(FHost);
    FfrmDoc->move(0, 0);
    // sbDoc does not resize its widget, so the host takes the copy's final size and the scroll
    // area scrolls over it.
    FHost->resize(FfrmDoc->size());
    // The image starts as the cleared copy's values, so an untouched copy closes without a
    // question.
    FfrmDoc->Save(FFilterImage);
}

void TDocFilterF::GetFilter(TDocFields &Fields)
{
    if (FfrmDoc)
        FfrmDoc->GetFilter(Fields);
}

void TDocFilterF::btnOKClick()
{
    if (FfrmDoc)
        FfrmDoc->Save(FFilterImage);
    accept();
}

void TDocFilterF::btnClearClick()
{
    if (FfrmDoc)
        FfrmDoc->Clear();
}

bool TDocFilterF::MayCancel()
{
    if (!FfrmDoc)
        return true;
    TDocFields current;
    FfrmDoc->Save(current);
    // Unchanged values close at once, with no question.
    if (current.IsSameAs(FFilterImage))
        return true;
    // While the modal question runs, reject returns at once, so Escape or the close button cannot
    // start a second question.
    FAsking = true;
    const int answer = Prompter().MessageDlg(DocFilterText::Changed, TMsgDlgType::mtWarning, mbYesNo);
    FAsking = false;
    if (answer != mrYes)
        return false;
    // The copy is checked again because the QPointer goes null if the copy was freed while the
    // question was open.
    if (FfrmDoc)
        FfrmDoc->Load(FFilterImage);
    return true;
}

void TDocFilterF::reject()
{
    // A close asked for while the question is open waits for its answer.
    if (FAsking)
        return;
    bool close = false;
    // A false result from RunGuarded resets FAsking, so later closes are not ignored.
    if (!RunGuarded([&] { close = MayCancel(); }))
        FAsking = false;
    if (close)
        QDialog::reject();
}

} // namespace harkel
