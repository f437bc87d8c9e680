#pragma once

// The document list of the document page: the stored documents of the active
// category (temporary or archive) of the installed document type. Picking a
// row asks the page to make that document current; a filter made in the
// filter dialog narrows the list.
//
// A pick happens when the user moves the current row (by mouse or keyboard)
// or clicks a row while no selection is shown; the page answers whether the
// document became current, and a refused pick leaves the row where it was.
// One user action picks at most once, and no pick starts while another is
// handled. While the window is transparent nothing can be picked; a click
// makes it opaque again.

#include "records/DocContent.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QTableWidget;
class QToolButton;

namespace harkel {

class TCurrentRowGuard;
class TDataSource;
class TDocFilterF;
class TDocListF;
class TfrmDoc;

namespace DocListText {
inline const QString Caption = QStringLiteral("فهرست اسناد");
inline const QString Filtered = QStringLiteral("فیلتر");
inline const QString EditFilter = QStringLiteral("ویرایش فیلتر");
inline const QString Refresh = QStringLiteral("تازه سازی فهرست");
inline const QString AlphaBlend = QStringLiteral("شفاف کردن فرم");
inline const QString ReadOnly = QStringLiteral("فقط خواندنی");
inline const QString Revoked = QStringLiteral("باطله");
} // namespace DocListText

// The user picked a document; Allow tells whether it became current.
using TOnSelectDocEvent = std::function<void(TDocListF *Sender, qint64 SerialID, bool &Allow)>;
// The SerialID of the document the page shows.
using TOnNeedDocViewSerialIDEvent = std::function<void(TDocListF *Sender, qint64 &SerialID)>;

class TDocListF : public QDialog {
    Q_OBJECT
public:
    explicit TDocListF(QWidget *AOwner = nullptr);
    ~TDocListF() override;

    // Not owned; set by the page.
    TDataSource *DataSource = nullptr;
    // The manager's category, set by the page on every change.
    TDocCategory DocCategory = TDocCategory::dcNew;
    TOnSelectDocEvent OnSelectDoc;
    TOnNeedDocViewSerialIDEvent OnNeedDocViewSerialID;

    TfrmDoc *frmDoc() const { return FfrmDoc; }
    // Another form (or none) clears the filter and turns it off.
    void SetfrmDoc(TfrmDoc *Value);
    TDocFilterF *DocFilter() const { return FDocFilter; }

    // Shows the list modally.
    int Exec();
    // Fetches and fills the list, then selects the SerialID when it is listed.
    void RefreshList(qint64 SelectedSerialID);

    // The SerialID of the current row while a selection is shown, else -1.
    qint64 CurrentSerialID() const;
    bool SelectionShown() const { return FSelectionShown; }
    bool Transparent() const { return FTransparent; }

    QWidget *pnlTools;
    QToolButton *sbFiltered;
    QToolButton *sbtEditFilter;
    QToolButton *sbtRefresh;
    QToolButton *sbtAlphaBlend;
    QTableWidget *stgDocList;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The row-change question of the grid.
    bool AllowRowChange(int OldRow, int NewRow);
    // Asks the page to make the row's document current.
    bool Pick(int Row);
    void stgDocListClick(int Row);
    void stgDocListHeaderClick(int Column);
    void sbtRefreshClick();
    void sbtEditFilterClick();
    void sbtAlphaBlendClick();
    void DeferredRefresh();
    // The page's SerialID, -1 without the event.
    qint64 NeedDocViewSerialID();
    void SelectSerialID(qint64 SerialID);
    qint64 SerialIDOfRow(int Row) const;
    // Moves the current row without asking.
    void SetCurrentRow(int Row);
    void ShowSelection(bool Shown);
    void ApplySelection();
    void SetTransparent(bool Value);

    QPointer<TfrmDoc> FfrmDoc;
    TDocFilterF *FDocFilter;
    TCurrentRowGuard *FRowGuard;
    bool FonChangeProcess = false;
    qint64 SavedSerialID = -1;
    bool FSelectionShown = false;
    bool FTransparent = false;
    // Within one mouse or key action: whether it picked, and whether the
    // window was transparent when it began.
    bool FPickedThisAction = false;
    bool FTransparentAtPress = false;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};

} // namespace harkel
