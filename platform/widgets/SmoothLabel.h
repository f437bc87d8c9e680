#pragma once

#include "widgets/SmoothFill.h"

#include <QLabel>

namespace harkel {

// A label drawn over a smooth gradient fill; without fill colours it is
// transparent and shows what lies beneath.
class TSmoothLabel : public QLabel {
    Q_OBJECT
public:
    explicit TSmoothLabel(QWidget *parent = nullptr);

    const TSmoothFill &Fill() const { return FFill; }
    void SetFill(const TSmoothFill &Value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TSmoothFill FFill;
};

} // namespace harkel
