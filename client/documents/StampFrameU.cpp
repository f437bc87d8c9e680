#include "documents/StampFrameU.h"

#include "documents/DocFrameU.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace harkel {

namespace {

// The stamp's picture, drawn as it is: a stamp over a read-only or revoked
// form (a disabled panel) is not greyed with it.
class TStampPicture : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), pixmap());
    }
};

} // namespace

TfrmStamp::TfrmStamp(QWidget *parent)
    : QWidget(parent), pnlRevokeStamp(new QFrame(this)), imBackground(new QLabel(pnlRevokeStamp)),
      imStamp(new TStampPicture(pnlRevokeStamp))
{
    setObjectName(QStringLiteral("frmStamp"));
    resize(192, 162);
    // Mouse clicks go through to the form beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    pnlRevokeStamp->setObjectName(QStringLiteral("pnlRevokeStamp"));
    pnlRevokeStamp->setFrameShape(QFrame::NoFrame);
    pnlRevokeStamp->setGeometry(0, 0, 192, 162);
    imBackground->setObjectName(QStringLiteral("imBackground"));
    imBackground->setGeometry(0, 0, 192, 162);
    imStamp->setObjectName(QStringLiteral("imStamp"));
    imStamp->setGeometry(0, 0, 191, 162);
    imStamp->setScaledContents(true);
    imStamp->setPixmap(QPixmap::fromImage(RevokedStampImage()));
}

void TfrmStamp::RefreshBackground()
{
    update();
}

} // namespace harkel
