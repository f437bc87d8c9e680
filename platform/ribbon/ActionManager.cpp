#include "ribbon/ActionManager.h"

#include <QBitmap>

namespace harkel {

int TImageList::AddMasked(const QImage &image)
{
    QImage sized = image.size() == QSize(m_size, m_size)
                       ? image
                       : image.scaled(m_size, m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(sized);
    if (!sized.isNull())
        pixmap.setMask(pixmap.createMaskFromColor(QColor(sized.pixel(0, sized.height() - 1)), Qt::MaskInColor));
    m_images.append(pixmap);
    return Count() - 1;
}

QList<QAction *> TActionManager::Actions() const
{
    QList<QAction *> actions;
    for (const QPointer<QAction> &a : m_actions) {
        if (a)
            actions.append(a);
    }
    return actions;
}

void TActionManager::AddAction(QAction *action)
{
    if (action && !m_actions.contains(action))
        m_actions.append(action);
}

} // namespace harkel
