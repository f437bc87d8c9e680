#pragma once

// The revoked stamp over a document form: a stamp picture with its alpha,
// drawn over what lies beneath it, so that it shows as if printed on the
// form.

#include <QWidget>

class QFrame;
class QLabel;

namespace harkel {

class TfrmStamp : public QWidget {
    Q_OBJECT
public:
    explicit TfrmStamp(QWidget *parent = nullptr);

    // Draws the stamp again over what now lies beneath it. The stamp is a
    // child widget that paints only its picture, so Qt composes it over the
    // form; nothing needs to be captured (imBackground stays empty).
    void RefreshBackground();

    QFrame *pnlRevokeStamp;
    QLabel *imBackground;
    QLabel *imStamp;
};

} // namespace harkel
