/*
 * Holds the document page's rules that need no widget. TItemPermissions stores granted names
 * upper-cased. IsItemEnabled checks an item's grant before that item's conditions on the
 * TDocViewState, and ActionStates applies that rule once per action and adds the New-category
 * limits. SerialIDText and ReadSerialID convert between a SerialID and an id edit's text, and
 * ViewerBoundsOn fills in the viewer's missing sizes from the form size.
 */
#include "DocViewRules.h"

#include "text/FarsiText.h"

#include <cmath>

namespace harkel {

QStringList DocViewItem::GrantedItems()
{
    return {NewDoc, TempSave, Save,   Print,  Search,       Import,     Export,
            Delete, Clone,    Revoke, Attach, AttachChange, AttachSave, AttachPrint};
}

bool TItemPermissions::Get(const QString &ItemName) const
{
    return FItems.contains(ItemName.toUpper());
}

// Example: Set("save", true) on an empty list stores "SAVE" and answers true; repeating it answers
// false; Set("Save", false) then removes it and answers true.
bool TItemPermissions::Set(const QString &ItemName, bool Permission)
{
    const QString name = ItemName.toUpper();
    const bool present = FItems.contains(name);
    if (Permission && !present) {
        FItems.append(name);
        return true;
    }
    if (!Permission && present) {
        FItems.removeAll(name);
        return true;
    }
    return false;
}

bool IsItemEnabled(const TItemPermissions &Permissions, const TDocViewState &State, const QString &Item)
{
    const auto is = [&Item](const QString &name) { return Item.compare(name, Qt::CaseInsensitive) == 0; };
    const bool hasDocument = State.CurrentSerialID != -1;
    const bool normal = State.DocState == TDocState::dsNormal;
    // Navigation is tested before the grant check, so it needs no grant, only a current document.
    if (is(DocViewItem::Navigation))
        return hasDocument;
    // From here an ungranted item is disabled whatever the state; a granted name that no branch
    // below matches falls through to false.
    if (!Permissions.Get(Item))
        return false;
    if (is(DocViewItem::NewDoc))
        return true;
    for (const QString &name : {DocViewItem::TempSave, DocViewItem::Save})
        if (is(name))
            return hasDocument && normal && State.DocWhole;
    for (const QString &name : {DocViewItem::Delete, DocViewItem::Revoke})
        if (is(name))
            return hasDocument && normal;
    for (const QString &name : {DocViewItem::Print, DocViewItem::Clone})
        if (is(name))
            return hasDocument && State.DocWhole;
    for (const QString &name : {DocViewItem::Search, DocViewItem::Export, DocViewItem::Attach, DocViewItem::AttachSave,
                                DocViewItem::AttachPrint})
        if (is(name))
            return hasDocument;
    if (is(DocViewItem::AttachChange))
        return hasDocument && State.Category == TDocCategory::dcTemp;
    if (is(DocViewItem::Import))
        return State.FormSet;
    return false;
}

TDocViewActionStates ActionStates(const TItemPermissions &Permissions, const TDocViewState &State)
{
    const auto rule = [&](const QString &item) { return IsItemEnabled(Permissions, State, item); };
    TDocViewActionStates s;
    s.Clone = rule(DocViewItem::Clone);
    s.Delete = rule(DocViewItem::Delete);
    s.Export = rule(DocViewItem::Export);
    s.Import = rule(DocViewItem::Import);
    s.Print = rule(DocViewItem::Print);
    s.Revoke = rule(DocViewItem::Revoke);
    s.Attach = rule(DocViewItem::Attach);
    s.Search = rule(DocViewItem::Search);
    s.TempSave = rule(DocViewItem::TempSave);
    s.Save = rule(DocViewItem::Save);
    // In the New category saving also needs the NewDoc grant, and New copies TempSave; elsewhere
    // New stays empty, so the caller leaves that action alone.
    if (State.NewTab) {
        const bool newDoc = rule(DocViewItem::NewDoc);
        s.TempSave = s.TempSave && newDoc;
        s.Save = s.Save && newDoc;
        s.New = s.TempSave;
    }
    s.Navigation = rule(DocViewItem::Navigation);
    return s;
}

QString SerialIDText(qint64 SerialID)
{
    return SerialID == -1 ? QString() : QString::number(SerialID);
}

std::optional<qint64> ReadSerialID(const QString &Text)
{
    const QString digits = LatinDigits(Text).trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    // This loop rejects a sign such as "-5", which toLongLong would accept; ok turns false only
    // when the digits exceed the 64-bit range.
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

TViewerBounds ViewerBoundsOn(const TViewerBounds &Remembered, const QSize &FormSize)
{
    // Example, 800 by 600 form, nothing remembered: height 540, top 30, width 600, left 50. A
    // remembered dimension keeps its size and position. With halves rounded to even, a form height
    // of 10 gives top 0.5, which becomes 0.
    const auto round = [](double value) { return int(std::nearbyint(value)); };
    TViewerBounds b = Remembered;
    if (b.Height == -1) {
        b.Height = round(FormSize.height() * 9 / 10.0);
        b.Top = round(FormSize.height() / 20.0);
    }
    if (b.Width == -1) {
        b.Width = round(FormSize.width() * 3 / 4.0);
        b.Left = round(FormSize.width() / 16.0);
    }
    return b;
}

} // namespace harkel
