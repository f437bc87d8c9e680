/*
 * Makes the grey images that disabled buttons show, fills image lists with masked images, and
 * keeps the form's actions. DisabledImage lightens each pixel by its grey level.
 * IconWithDisabledImages pairs each normal 16 and 32 pixel image with its disabled version.
 * TImageList scales each image to its size and masks it. TActionManager holds its actions through
 * guarded pointers, so an action that has been destroyed drops out of Actions.
 */
#include "ribbon/ActionManager.h"

#include <QBitmap>

namespace harkel {

QImage DisabledImage(const QImage &image)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        // grey = 255 - (255 - g) * 35 / 100: black (0) gives 255 - 89 = 166, mid grey 128 gives
        // 255 - 44 = 211, white stays 255.
        for (int x = 0; x < result.width(); ++x) {
            // Black becomes a light grey, white stays white.
            const int grey = 255 - (255 - qGray(line[x])) * 35 / 100;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    return result;
}

QIcon IconWithDisabledImages(const QIcon &icon)
{
    QIcon result;
    for (const int size : {16, 32}) {
        const QPixmap normal = icon.pixmap(QSize(size, size));
        // A size the icon cannot give is skipped, so the result may hold one size or none.
        if (normal.isNull())
            continue;
        result.addPixmap(normal, QIcon::Normal);
        result.addPixmap(QPixmap::fromImage(DisabledImage(normal.toImage())), QIcon::Disabled);
    }
    return result;
}

int TImageList::AddMasked(const QImage &image)
{
    QImage sized = image.size() == QSize(m_size, m_size)
                       ? image
                       : image.scaled(m_size, m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(sized);
    // A null image has no bottom-left pixel to read, so it is stored without a mask.
    if (!sized.isNull())
        pixmap.setMask(pixmap.createMaskFromColor(QColor(sized.pixel(0, sized.height() - 1)), Qt::MaskInColor));
    m_images.append(pixmap);
    // The new pixmap is always appended last, so its index is the count less one.
    return Count() - 1;
}

QList<QAction *> TActionManager::Actions() const
{
    QList<QAction *> actions;
    // A QPointer turns null once its action is destroyed, so destroyed actions are left out.
    for (const QPointer<QAction> &a : m_actions) {
        if (a)
            actions.append(a);
    }
    return actions;
}

void TActionManager::AddAction(QAction *action)
{
    // Null actions and duplicates are ignored.
    if (action && !m_actions.contains(action))
        m_actions.append(action);
}

} // namespace harkel
