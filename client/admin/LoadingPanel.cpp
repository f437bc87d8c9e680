/*
 * Builds the fixed-size loading panel: a centred caption over a progress bar. The bar is handed
 * back through Bar so the caller can advance it while the panel is shown.
 */
#include "admin/LoadingPanel.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace harkel {

QWidget *NewLoadingPanel(QWidget *Parent, const QString &Caption, QProgressBar *&Bar)
{
    auto *panel = new QWidget(Parent);
    panel->setObjectName(QStringLiteral("pnlProgress"));
    panel->setFixedSize(260, 64);
    // The panel fills its own background, so it paints opaque over whatever it covers.
    panel->setAutoFillBackground(true);
    auto *loading = new QLabel(Caption, panel);
    loading->setAlignment(Qt::AlignCenter);
    Bar = new QProgressBar(panel);
    Bar->setObjectName(QStringLiteral("pbTree"));
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(loading);
    layout->addWidget(Bar);
    panel->hide();
    return panel;
}

} // namespace harkel
