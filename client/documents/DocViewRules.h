#pragma once

// The rules of the document page that need no widget: the granted items,
// which action is enabled for the current document and category, how the
// id edits read and write a SerialID, and where the attachment viewer goes.

#include "records/DocContent.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace harkel {

// The items the main window grants the document page before each run of a
// document plug-in. "Navigation" needs no grant.
namespace DocViewItem {
inline const QString NewDoc = QStringLiteral("NewDoc");
inline const QString TempSave = QStringLiteral("TempSave");
inline const QString Save = QStringLiteral("Save");
inline const QString Print = QStringLiteral("Print");
inline const QString Search = QStringLiteral("Search");
inline const QString Import = QStringLiteral("Import");
inline const QString Export = QStringLiteral("Export");
inline const QString Delete = QStringLiteral("Delete");
inline const QString Clone = QStringLiteral("Clone");
inline const QString Revoke = QStringLiteral("Revoke");
inline const QString Attach = QStringLiteral("Attach");
inline const QString AttachChange = QStringLiteral("AttachChange");
inline const QString AttachSave = QStringLiteral("AttachSave");
inline const QString AttachPrint = QStringLiteral("AttachPrint");
inline const QString Navigation = QStringLiteral("Navigation");
// The fourteen granted items, in the order the main window grants them.
QStringList GrantedItems();
} // namespace DocViewItem

// Granted item names, kept upper-cased and without duplicates; names compare
// without regard to case.
class TItemPermissions {
public:
    bool Get(const QString &ItemName) const;
    // True when the list changed.
    bool Set(const QString &ItemName, bool Permission);
    const QStringList &Items() const { return FItems; }

private:
    QStringList FItems;
};

// What the enable rules look at.
struct TDocViewState {
    // A document form is installed.
    bool FormSet = false;
    // The document manager's current SerialID (-1: none).
    qint64 CurrentSerialID = -1;
    // The content frame's state of the shown document.
    TDocState DocState = TDocState::dsNormal;
    // The document manager's category.
    TDocCategory Category = TDocCategory::dcNew;
    // The category tab set shows the New category.
    bool NewTab = true;
    // The form holds the shown document whole: what is saved, cloned or
    // printed from the form is the document.
    bool DocWhole = true;
};

// The enable rule of one item, compared without regard to case; an unknown
// item is never enabled.
bool IsItemEnabled(const TItemPermissions &Permissions, const TDocViewState &State, const QString &Item);

// The Enabled of every action of the page for one state.
struct TDocViewActionStates {
    bool Clone = false;
    bool Delete = false;
    bool Export = false;
    bool Import = false;
    bool Print = false;
    bool Revoke = false;
    bool Attach = false;
    bool Search = false;
    bool TempSave = false;
    bool Save = false;
    // First, Prior, Next, Last and both id edits.
    bool Navigation = false;
    // The New action follows TempSave in the New category; elsewhere it is
    // left as it is.
    std::optional<bool> New;
};

TDocViewActionStates ActionStates(const TItemPermissions &Permissions, const TDocViewState &State);

// The id edit's text of a SerialID: its decimal text, empty for -1.
QString SerialIDText(qint64 SerialID);

// The SerialID typed in an id edit: decimal digits (Latin, Persian or
// Arabic-Indic) of a 64-bit number, blanks around them ignored. Nothing for
// an empty or unreadable text.
std::optional<qint64> ReadSerialID(const QString &Text);

// The remembered size and position of the attachment viewer; -1 for a size
// not computed yet.
struct TViewerBounds {
    int Height = -1;
    int Width = -1;
    int Left = 0;
    int Top = 0;
};

// The viewer's bounds on a form of the size given: a size not computed yet
// becomes nine tenths of the form's height (top at a twentieth) and three
// quarters of its width (left at a sixteenth), each rounded half to even.
TViewerBounds ViewerBoundsOn(const TViewerBounds &Remembered, const QSize &FormSize);

} // namespace harkel
