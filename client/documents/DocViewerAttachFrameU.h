#pragma once

// The attachment frame on the program's document viewer: the viewer fills
// the frame above the tool strip, whose page and zoom buttons drive it, and
// the document printer prints the attachment.

#include "documents/CustomDocAttachFrameU.h"

namespace harkel::docviewer {
class DocumentViewer;
}

namespace harkel {

namespace DocViewerAttachText {
inline const QString Print = QStringLiteral("چاپ پیوست");
inline const QString Save = QStringLiteral("ذخیره پیوست روی کامپیوتر محلی");
inline const QString Clear = QStringLiteral("حذف پیوست");
inline const QString Open = QStringLiteral("بارگذاری پیوست روی سرور");
// The print job's name.
inline const QString JobName = QStringLiteral("پیوست");
} // namespace DocViewerAttachText

class TfrmDocViewerAttach : public TfrmCustomDocAttach {
    Q_OBJECT
public:
    explicit TfrmDocViewerAttach(QWidget *AOwner = nullptr);
    ~TfrmDocViewerAttach() override;

    docviewer::DocumentViewer *DocumentViewer1;

protected:
    int AttachmentPageCount() override;
    void PrintPages(TPrintRange PrintRange, int FromPage, int ToPage) override;
    void ShowAttachment() override;

private:
    // Shows the viewer's page and zoom in the edits.
    void ShowPosition();
    void edtPageNoReturn();
    void edtZoomReturn();
};

} // namespace harkel
