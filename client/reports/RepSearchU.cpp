/*
 * Builds the find dialog and turns its search button into the search event. btnOKClick ignores
 * blank text, marks a search as new only when the text differs from the one before, hands the
 * text, the from-start choice and that flag to OnSearchClick if one is set, and then clears the
 * from-start box. Cancel only hides the dialog, so the last text and both flags survive until it
 * is shown again.
 */
#include "reports/RepSearchU.h"

#include "core/RunGuarded.h"
#include "widgets/CentreOnWindow.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace harkel {

namespace {
// Opacity of the dialog while another window is active, on Qt's 0 to 1 scale: 85/255 is about
// 0.33.
constexpr double kInactiveOpacity = 85.0 / 255.0;
}

// CustomizeWindowHint with only WindowTitleHint leaves a title bar without the default window
// buttons.
TfrmRepSearch::TfrmRepSearch(QWidget *AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      edSearchText(new QLineEdit(this)), chbFromStart(new QCheckBox(RepSearchText::FromStart, this)),
      btnOK(new QPushButton(RepSearchText::Search, this)), btnCancel(new QPushButton(RepSearchText::Cancel, this))
{
    setObjectName(QStringLiteral("frmRepSearch"));
    setWindowTitle(RepSearchText::Caption);
    setLayoutDirection(Qt::RightToLeft);
    setModal(false);
    edSearchText->setObjectName(QStringLiteral("edSearchText"));
    chbFromStart->setObjectName(QStringLiteral("chbFromStart"));
    // Checked at first, so the first search begins at the top of the report.
    chbFromStart->setChecked(true);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Default button, so Enter in the text box starts the search.
    btnOK->setDefault(true);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(RepSearchText::Prompt, this));
    layout->addWidget(edSearchText);
    layout->addWidget(chbFromStart);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    resize(320, sizeHint().height());
    // Centred on the main window that holds the preview.
    CentreOnWindow(this, AOwner);

    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    // Hides rather than rejects, so the object and the last search text are kept.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::hide);
}

QString TfrmRepSearch::TextToSearch() const
{
    return edSearchText->text();
}

void TfrmRepSearch::btnOKClick()
{
    const QString text = edSearchText->text();
    // Text that is empty or only spaces is ignored, and no flag changes.
    if (text.trimmed().isEmpty())
        return;
    // The comparison uses the untrimmed text, so searching "x" and then "x" again gives false the
    // second time, while "x " after "x" counts as new.
    FIsNewSearch = text != FLast_SearchText;
    FLast_SearchText = text;
    FFromStart = chbFromStart->isChecked();
    if (OnSearchClick)
        OnSearchClick(this, text, FFromStart, FIsNewSearch);
    // A repeated search goes on from the place found.
    chbFromStart->setChecked(false);
}

void TfrmRepSearch::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        setWindowOpacity(isActiveWindow() ? 1.0 : kInactiveOpacity);
}

} // namespace harkel
