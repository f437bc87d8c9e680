/*
 * Builds the about dialog and reads the program's version. ParseExeVersion turns a dotted text
 * into four 16-bit numbers, and the static version getters feed it the version string of the
 * running program file. Plug-in rows arrive through AddPlugin while the dialog may still be
 * hidden. FormShow runs on each program-initiated show and sets the column widths and the
 * organisation and version labels. The destructor clears the global frmAbout only when it points
 * at this dialog.
 */
#include "AboutU.h"

#include "core/RunGuarded.h"
#include "core/dmMain.h"
#include "uStartPageUpdate.h"

#include <QCoreApplication>

#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace harkel {
namespace {

const QString kCaption = QStringLiteral("درباره ...");
constexpr int kWidth = 631;
constexpr int kHeight = 371;

} // namespace

TfrmAbout *frmAbout = nullptr;

// Splits the trimmed text on dots and fills the numbers left to right, so "1.2" gives 1.2.0.0. Any
// failure yields four zeros, never a partial result: "1..2" fails on its empty part, "1.70000"
// fails because 70000 exceeds 0xFFFF, and "1.2.3.4.5" fails because it has five parts.
TExeVersion ParseExeVersion(const QString &Text)
{
    const QStringList parts = Text.trimmed().split(QLatin1Char('.'));
    if (Text.trimmed().isEmpty() || parts.size() > 4)
        return {};
    quint16 numbers[4] = {0, 0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const uint value = parts.at(i).toUInt(&ok);
        if (!ok || value > 0xFFFF)
            return {};
        numbers[i] = quint16(value);
    }
    return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent), lblVersion(new QLabel(this)), lblOwner(new QLabel(this)), sgReps(new QTableWidget(this))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(kCaption);
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(kWidth, kHeight);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblOwner->setObjectName(QStringLiteral("lblOwner"));
    for (QLabel *label : {lblVersion, lblOwner}) {
        label->setTextFormat(Qt::PlainText);
        // At the right whatever the text: the version reads left to right.
        label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    }
    QFont ownerFont = lblOwner->font();
    ownerFont.setPointSizeF(ownerFont.pointSizeF() * 1.4);
    ownerFont.setBold(true);
    lblOwner->setFont(ownerFont);

    sgReps->setObjectName(QStringLiteral("sgReps"));
    sgReps->setColumnCount(4);
    sgReps->setHorizontalHeaderLabels(
        {QStringLiteral("نام"), QStringLiteral("نسخه"), QStringLiteral("تاريخ"), QStringLiteral("شناسه")});
    sgReps->verticalHeader()->hide();
    sgReps->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    sgReps->setSelectionMode(QAbstractItemView::NoSelection);
    sgReps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgReps->setFocusPolicy(Qt::NoFocus);
    // One empty row at first, so the first AddPlugin fills it instead of appending below a blank
    // line.
    sgReps->setRowCount(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(lblOwner);
    layout->addWidget(lblVersion);
    layout->addSpacing(8);
    layout->addWidget(sgReps, 1);
}

TfrmAbout::~TfrmAbout()
{
    if (frmAbout == this)
        frmAbout = nullptr;
}

void TfrmAbout::AddPlugin(TCustomPlugInClass PlugIn)
{
    if (!PlugIn)
        return;
    // The texts are read before the row is touched, so a package whose
    // description cannot be read leaves the grid as it was.
    const QString texts[4] = {PlugIn->Caption(), PlugIn->Version(), PlugIn->PublishDate(), PlugIn->PlugInName()};
    // The last row is reused when its name cell (column 3) is missing or empty, and a new row is
    // appended otherwise. With zero rows, row starts at -1 and becomes 0. So the constructor's
    // blank row takes the first plug-in, and the second one goes to row 1.
    int row = sgReps->rowCount() - 1;
    const QTableWidgetItem *name = sgReps->item(row, 3);
    if (row < 0 || (name && !name->text().isEmpty())) {
        ++row;
        sgReps->setRowCount(row + 1);
    }
    for (int column = 0; column < 4; ++column)
        sgReps->setItem(row, column, new QTableWidgetItem(texts[column]));
}

void TfrmAbout::FormShow()
{
    // Column 0 stretches to fill whatever these three fixed widths leave.
    for (int column = 1; column < 4; ++column)
        sgReps->setColumnWidth(column, 100);
    lblOwner->setText(dmMain && dmMain->ClientSettings ? dmMain->ClientSettings->OrganizationTitle() : QString());
    lblVersion->setText(GetExeVersionText());
}

void TfrmAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only program-initiated shows, such as show or exec, refresh the labels; a spontaneous show
    // from the window system does not.
    if (!event->spontaneous())
        RunGuarded([this] { FormShow(); });
}

void TfrmAbout::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter p(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(0xf5, 0xf8, 0xfc));
    background.setColorAt(1, QColor(0xbf, 0xd3, 0xee));
    p.fillRect(rect(), background);
}

TExeVersion TfrmAbout::GetExeVersionNumbers()
{
    // The build's version compiled into the program file, as the update
    // check reads it from every file of the program.
    return ParseExeVersion(GetFileVersionString(QCoreApplication::applicationFilePath()));
}

QString TfrmAbout::GetExeVersionText()
{
    const TExeVersion v = GetExeVersionNumbers();
    return QStringLiteral("%1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build);
}

} // namespace harkel
