#pragma once

#include "report/Report.h"

#include <QList>
#include <QString>

#include <memory>

namespace harkel::test {

// Large figures, one per row, in cells the size of the balance report's
// amount columns (27 × 7 mm, 9 pt bold, framed, right to left): a numeric
// object ("Amount", "#,##0") and a text object with shrinkToFit set that
// shows the figure as text ("Written", longer ones too).
struct FigureReport {
    static constexpr double kCellWidth = 27;
    static constexpr double kCellHeight = 7;

    FigureReport();
    std::unique_ptr<Report> report;

    static const QList<qint64> &amounts();
    static const QStringList &written();
    // The figures the page shows, each as its item's text, with the cell
    // it is drawn in (millimetres on the page).
    struct Shown {
        QString text;
        QRectF cell;
        bool numeric; // shown by the numeric object
    };
    QList<Shown> shown() const;
};

} // namespace harkel::test
