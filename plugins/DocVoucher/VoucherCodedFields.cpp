#include "VoucherCodedFields.h"

#include "core/RunGuarded.h"
#include "variant/Error.h"

#include <QScopedValueRollback>

namespace harkel::voucher {

QString CodeItemText(const TCodingItem &Item)
{
    return QStringLiteral("%1 - %2").arg(Item.Num, Item.Title);
}

TVoucherCodedFields::TVoucherCodedFields(QWidget *Parent) : QObject(Parent), FParent(Parent)
{
}

bool TVoucherCodedFields::Define(const TCodeFieldsDefAry &Defs)
{
    if (!FLists.isEmpty() || !FDefs.isEmpty())
        return false;
    FDefs = Defs;
    for (const TCodeFieldsDef &def : FDefs) {
        auto *list = new TAFLUComboBox(FParent);
        list->setObjectName(def.FieldName);
        list->SetAFCaption(def.Caption.isEmpty() ? def.FieldName : def.Caption);
        list->SetAFFlags(TAFFlags(ffShouldClear | ffShouldSave));
        list->setPlaceholderText(QStringLiteral("—"));
        FLists.append(list);
    }
    // A key list's change fills the lists keyed on it; the connection ends
    // with this object, which goes before the lists.
    for (TAFLUComboBox *key : FLists)
        connect(key, &QComboBox::currentIndexChanged, this, [this, key] {
            if (!FFilling)
                RunGuarded([&] { KeyChanged(key, 0); });
        });
    return true;
}

TAFLUComboBox *TVoucherCodedFields::List(const QString &FieldName) const
{
    for (TAFLUComboBox *list : FLists)
        if (list->objectName().compare(FieldName, Qt::CaseInsensitive) == 0)
            return list;
    return nullptr;
}

void TVoucherCodedFields::SetProvider(TOnGetCodingEvent Provider, QObject *Sender)
{
    FProvider = std::move(Provider);
    FSender = Sender;
}

void TVoucherCodedFields::Fill()
{
    // The lists keyed on another list follow it as it is filled.
    for (int i = 0; i < FDefs.size(); ++i) {
        const QString key = FDefs.at(i).KeyFieldName.trimmed();
        if (key.isEmpty() || !List(key))
            FillList(i, 0);
    }
}

void TVoucherCodedFields::ClearChoices()
{
    for (TAFLUComboBox *list : FLists)
        list->AFClear();
}

void TVoucherCodedFields::FillList(int Index, int Depth)
{
    // Definitions keyed on each other in a ring end after one round.
    if (!FProvider || Depth > FDefs.size())
        return;
    const TCodeFieldsDef &def = FDefs.at(Index);
    TAFLUComboBox *list = FLists.at(Index);
    QString keyNum;
    qint32 keyType = 0;
    if (!def.KeyFieldName.trimmed().isEmpty()) {
        keyType = def.KeyCodeTypeID;
        if (TAFLUComboBox *key = List(def.KeyFieldName.trimmed()))
            keyNum = key->GetAFValue().toString();
    }
    TCodingList codes;
    codes.SetOrderBy(TCodingItemField::cifNum, 1);
    QString error;
    FProvider(FSender, def.FieldCodeTypeID, codes, error, def.Authorized, def.Mask, def.TitleMask, keyType, keyNum,
              def.RelationID, def.OnlyLevel, def.OnlyActive);
    if (!error.isEmpty())
        throw Error(CodedFieldsText::CodingFailed.arg(list->GetAFCaption(), error));

    {
        // The choice changes here only to be put back.
        const QScopedValueRollback<bool> filling(FFilling, true);
        const Variant chosen = list->GetAFValue();
        const bool kept = list->KeepsUnlistedCode();
        list->Clear();
        for (const TCodingItem &item : codes)
            list->Add(CodeItemText(item), item.Num, !item.Active);
        list->setCurrentIndex(-1);
        // A choice the new items do not hold goes; a code the document
        // brought, which no list held, stays until the user chooses.
        if (kept || list->IndexOfCode(chosen) >= 0)
            list->SetAFValue(chosen);
        else
            list->AFClear();
    }
    // The lists keyed on this one follow its choice, whatever it is now.
    KeyChanged(list, Depth + 1);
}

void TVoucherCodedFields::KeyChanged(TAFLUComboBox *Key, int Depth)
{
    for (int i = 0; i < FDefs.size(); ++i)
        if (FDefs.at(i).KeyFieldName.trimmed().compare(Key->objectName(), Qt::CaseInsensitive) == 0 &&
            FLists.at(i) != Key)
            FillList(i, Depth);
}

} // namespace harkel::voucher
