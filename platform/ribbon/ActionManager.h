#pragma once

// The actions of a form and the image lists their buttons draw from. The
// form owns the actions; the image lists belong to whoever hands them in.

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>

namespace harkel {

class TImageList {
public:
    explicit TImageList(int size) : m_size(size) {}
    int Size() const { return m_size; }
    int Count() const { return int(m_images.size()); }
    QPixmap Image(int index) const { return m_images.value(index); }
    // Adds the image scaled to the list's size, with the colour of its
    // bottom-left pixel made transparent; returns its index.
    int AddMasked(const QImage &image);

private:
    int m_size;
    QList<QPixmap> m_images;
};

// The image as a disabled button shows it: grey, and light enough that an
// image in black and white also reads as disabled (the style's own disabled
// mode keeps such an image dark). Transparency is kept.
QImage DisabledImage(const QImage &image);

// The icon with its images of the small and the large buttons (16 and 32
// pixels), each with its disabled image.
QIcon IconWithDisabledImages(const QIcon &icon);

class TActionManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QList<QAction *> Actions() const;
    void AddAction(QAction *action);

    // Not owned; any may be unset.
    TImageList *Images = nullptr;
    TImageList *DisabledImages = nullptr;
    TImageList *LargeImages = nullptr;
    TImageList *LargeDisabledImages = nullptr;

private:
    QList<QPointer<QAction>> m_actions;
};

} // namespace harkel
