#pragma once

// The dashboard pane's content: the server's dashboard values in a grid that
// can be rolled up to a picture. It raises events for roll, unroll, update
// all, and update or chart one value; the main window decides what they do.

#include "records/Types.h"

#include <QIcon>
#include <QWidget>

#include <functional>

class QLabel;
class QTableWidget;
class QToolButton;

namespace harkel {

using TNotifyEvent = std::function<void(QObject *Sender)>;
using TRepDashboardEvent = std::function<void(QObject *Sender, const QString &RepCode, const QString &ParamName)>;

class TfrmDashboard : public QWidget {
    Q_OBJECT
public:
    // Grid columns.
    enum Column { colRepCode, colName, colCaption, colValue, colDate, colUpdate, colChart, ColumnCount };

    explicit TfrmDashboard(QWidget *parent = nullptr);
    ~TfrmDashboard() override;

    // Fills the grid with one row per value. The frame counts as filled
    // afterwards, even when the filling fails part-way.
    void FillParams(const TDashboardParams &Params);
    bool Filled() const { return FFilled; }

    bool Rolled() const { return FRolled; }
    void SetRolled(bool Value);

    void SetOnRollClicked(TNotifyEvent Value) { FOnRollClicked = std::move(Value); }
    void SetOnUnRollClicked(TNotifyEvent Value) { FOnUnRollClicked = std::move(Value); }
    void SetOnUpdateRequest(TNotifyEvent Value) { FOnUpdateRequest = std::move(Value); }
    void SetOnUpdate4RepRequest(TRepDashboardEvent Value) { FOnUpdate4RepRequest = std::move(Value); }
    void SetOnChart4RepRequest(TRepDashboardEvent Value) { FOnChart4RepRequest = std::move(Value); }

    // The value as the grid shows it: thousands grouped, no decimals.
    static QString FormatValue(qint64 Value);

    // Grid and button handlers.
    void FrameResize();
    void sbtToggleClick();
    void sbtUpdateClick();
    void sgDashboardButtonClick(int ACol, int ARow);
    bool sgDashboardCanEditCell(int ARow, int ACol) const;
    QString sgDashboardGridHint(int ARow, int ACol) const;

    QTableWidget *Grid() const { return sgDashboard; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString CellText(int ARow, int ACol) const;

    QTableWidget *sgDashboard;
    QLabel *imgDashboard;
    QWidget *pnlTools;
    QToolButton *sbtToggle;
    QWidget *pnlLeft;
    QToolButton *sbtUpdate;
    // Toggle glyph unrolled, toggle glyph rolled, chart, update.
    QIcon ImageList1[4];
    QIcon UpdateGlyph;
    QIcon ChartGlyph;

    bool FRolled = false;
    bool FFilled = false;
    TNotifyEvent FOnRollClicked;
    TNotifyEvent FOnUnRollClicked;
    TNotifyEvent FOnUpdateRequest;
    TRepDashboardEvent FOnUpdate4RepRequest;
    TRepDashboardEvent FOnChart4RepRequest;
};

} // namespace harkel
