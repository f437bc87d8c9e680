#pragma once

// The voucher's coded fields: one lookup list per code-field definition,
// named after its field and captioned as the definition says, filled through
// the coding-list provider with the definition's mask, title mask, levels,
// activity and authorization. A list whose definition names a key field
// holds the codes related to the key list's choice, and is filled again
// whenever that choice changes; its own choice stays when the new items
// still hold it, and a code that no list held (a document's own) stays as
// it is.

#include "OrvelAFStandardLookup.h"
#include "records/Types.h"
#include "reports/OrvelIntfRepPlugIn.h"

#include <QList>
#include <QObject>
#include <QString>

namespace harkel::voucher {

namespace CodedFieldsText {
inline const QString CodingFailed = QStringLiteral("فهرست «%1» خوانده نشد: %2");
} // namespace CodedFieldsText

class TVoucherCodedFields : public QObject {
    Q_OBJECT
public:
    // The lists become children of Parent.
    explicit TVoucherCodedFields(QWidget *Parent);

    // Makes a list for each definition, in their order (once: a second call
    // changes nothing and answers false).
    bool Define(const TCodeFieldsDefAry &Defs);
    const TCodeFieldsDefAry &Defs() const { return FDefs; }
    const QList<TAFLUComboBox *> &Lists() const { return FLists; }
    // The list of a field, without regard to case; null when there is none.
    TAFLUComboBox *List(const QString &FieldName) const;

    // The provider that fills the lists; without one, Fill and the key
    // lists' changes leave the items as they are.
    void SetProvider(TOnGetCodingEvent Provider, QObject *Sender);
    // Fills every list, each key list before the lists keyed on it. Throws
    // harkel::Error with the provider's text.
    void Fill();
    // Chooses nothing in every list.
    void ClearChoices();

private:
    // Depth counts the key lists the filling came through.
    void FillList(int Index, int Depth);
    void KeyChanged(TAFLUComboBox *Key, int Depth);

    QWidget *FParent;
    TCodeFieldsDefAry FDefs;
    QList<TAFLUComboBox *> FLists;
    TOnGetCodingEvent FProvider;
    QObject *FSender = nullptr;
    bool FFilling = false;
};

// The text a list shows for a code: its number and title.
QString CodeItemText(const TCodingItem &Item);

} // namespace harkel::voucher
