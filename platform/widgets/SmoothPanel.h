#pragma once

#include "widgets/SmoothFill.h"

#include <QWidget>

namespace harkel {

// A panel painted with a smooth gradient fill and a rounded border. Its
// children are placed by the caller (or a layout); the inner margins are
// the widget's contents margins.
class TSmoothPanel : public QWidget {
    Q_OBJECT
public:
    explicit TSmoothPanel(QWidget *parent = nullptr);

    const TSmoothFill &Fill() const { return FFill; }
    void SetFill(const TSmoothFill &Value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TSmoothFill FFill;
};

} // namespace harkel
