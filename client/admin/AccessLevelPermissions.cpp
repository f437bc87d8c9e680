/*
 * Keeps the own and parent permission entries of one role or user and answers the grid's questions
 * about single cells. Every lookup goes through IndexOf, a linear case-insensitive scan that stops
 * at the first match, so a second entry for the same cell is never read by these methods.
 * SetOwnPermission edits Self in place and reads LoadedSelf for the version of a new entry, so
 * LoadedSelf must keep the entries as loaded while Self changes.
 */
#include "admin/AccessLevelPermissions.h"

#include "core/dmMain.h"
#include "text/FarsiText.h"

namespace harkel {

namespace {

// The position of the first entry of the cell in the list, or -1.
qsizetype IndexOf(const TPermissionAry &List, const QString &Kind, const QString &Action, const QString &Item)
{
    for (qsizetype i = 0; i < List.size(); ++i) {
        const TPermission &p = List.at(i);
        // All three parts must match. The order of the checks does not change the result.
        if (SameText(p.Kind, Kind) && SameText(p.ItemName, Item) && SameText(p.ActionName, Action))
            return i;
    }
    return -1;
}

// The first entry of the cell in the list, or nullptr.
const TPermission *Find(const TPermissionAry &List, const QString &Kind, const QString &Action, const QString &Item)
{
    const qsizetype i = IndexOf(List, Kind, Action, Item);
    // The pointer points into List, so it is good only until List changes; the callers here copy
    // or read it at once.
    return i >= 0 ? &List.at(i) : nullptr;
}

} // namespace

QStringList PermissionTexts()
{
    return {AccessLevelText::Hidden, AccessLevelText::Disabled, AccessLevelText::Enabled, AccessLevelText::Inherited};
}

QString PermissionText(qint32 Value)
{
    // For example, 1 gives the second text, while 3 or -1 give the inherited text.
    return Value >= 0 && Value <= 2 ? PermissionTexts().at(Value) : AccessLevelText::Inherited;
}

qint32 PermissionOfChoice(int Index)
{
    // Index 3 is the position of the inherited text. It and any other index outside 0..2, such as
    // -1, map to -1.
    return Index >= 0 && Index <= 2 ? Index : -1;
}

qint32 TAccessLevelPermissions::OwnPermissionValue(const QString &Kind, const QString &Action,
                                                   const QString &Item) const
{
    const TPermission *own = Find(Self, Kind, Action, Item);
    return own ? own->Permission : -1;
}

TPermission TAccessLevelPermissions::GetEffectivePermission(const QString &Kind, const QString &Action,
                                                            const QString &Item) const
{
    // The own entry wins even when its Permission equals the parent's.
    if (const TPermission *own = Find(Self, Kind, Action, Item))
        return *own;
    if (const TPermission *inherited = Find(Parent, Kind, Action, Item))
        return *inherited;
    // Neither list has the cell, so a fresh entry stands for the base level with value 0.
    TPermission base;
    base.Kind = Kind;
    base.ActionName = Action;
    base.ItemName = Item;
    base.EffectiveOwner = GuidText(QUuid());
    base.EffectiveOwnerTitle = AccessLevelText::Base;
    base.Permission = 0;
    return base;
}

void TAccessLevelPermissions::SetOwnPermission(const QString &Kind, const QString &Action, const QString &Item,
                                               qint32 Value, const QString &OwnerTitle)
{
    const qsizetype own = IndexOf(Self, Kind, Action, Item);
    // Dropping the own entry lets GetEffectivePermission fall back to the parent's entry or the
    // base.
    if (Value == -1) {
        if (own >= 0)
            Self.removeAt(own);
        return;
    }
    if (own >= 0) {
        // An existing entry keeps its owner, title and version; only the value changes.
        Self[own].Permission = Value;
        return;
    }
    TPermission entry;
    entry.Kind = Kind;
    entry.ActionName = Action;
    entry.ItemName = Item;
    entry.EffectiveOwner = OwnerID;
    entry.EffectiveOwnerTitle = OwnerTitle;
    entry.Permission = Value;
    // An entry that is removed and then set again gets back the version it was loaded with. A cell
    // that was never loaded gets an empty version.
    entry.Version = LoadedVersionOf(Kind, Action, Item);
    Self.append(entry);
}

QString TAccessLevelPermissions::LoadedVersionOf(const QString &Kind, const QString &Action, const QString &Item) const
{
    const TPermission *loaded = Find(LoadedSelf, Kind, Action, Item);
    return loaded ? loaded->Version : QString();
}

} // namespace harkel
