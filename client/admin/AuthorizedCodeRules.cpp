/*
 * Keeps one user's authorized-code rules for a grid that shows one code type at a time. The shown
 * type's rows live in FRows and always end in a blank row, while the rules of every other type
 * wait in FParked. SwitchTab moves the shown rows' rules into FParked and pulls the new type's
 * rules back out of it, all inside one model reset. AuthorizedCode joins the parked and shown
 * rules, SetAuthorizedCode reloads FParked and takes the snapshot FLoaded, and IsChanged compares
 * against that snapshot type by type.
 */
#include "admin/AuthorizedCodeRules.h"

#include "widgets/BgrColor.h"

namespace harkel {

namespace {

struct TStatus {
    qint32 Value;
    const QString *Text;
    quint32 Color;
};

// The order here is the order of the status list, and StatusOfText falls back to entry 2, the
// ineffective status.
const TStatus kStatuses[] = {
    {1, &AuthorizedCodeText::Allowed, 0x00008000},
    {0, &AuthorizedCodeText::NotAllowed, 0x000000FF},
    {-1, &AuthorizedCodeText::Ineffective, 0x00808080},
};

const TStatus &StatusOfText(const QString &Text)
{
    for (const TStatus &status : kStatuses) {
        if (Text.compare(*status.Text, Qt::CaseInsensitive) == 0)
            return status;
    }
    // A text matching none of the three counts as ineffective, value -1.
    return kStatuses[2];
}

} // namespace

QStringList AuthorizedStatusTexts()
{
    QStringList texts;
    for (const TStatus &status : kStatuses)
        texts << *status.Text;
    return texts;
}

QString StatusText(qint32 Authorized)
{
    for (const TStatus &status : kStatuses) {
        if (status.Value == Authorized)
            return *status.Text;
    }
    // A value outside the table, such as 5, is shown as allowed, so after a trip through the grid
    // StatusValue turns that rule into 1.
    return AuthorizedCodeText::Allowed;
}

qint32 StatusValue(const QString &Text)
{
    return StatusOfText(Text).Value;
}

QColor StatusColor(const QString &Text)
{
    return BgrColor(StatusOfText(Text).Color);
}

TAuthorizedCodeRules::TAuthorizedCodeRules(QObject *Parent) : QAbstractTableModel(Parent)
{
    // The grid has its blank row even before Init, so it never has zero rows.
    FRows.append({QString(), AuthorizedCodeText::Allowed});
}

void TAuthorizedCodeRules::Init(const TCodeTypeAry &CodeTypes)
{
    // Parks the old tab's rows while FCodeTypes still holds the old types, because ShownRules
    // reads the type ID through FTab.
    SwitchTab(-1);
    FCodeTypes = CodeTypes;
    if (!FCodeTypes.isEmpty())
        SwitchTab(0);
}

void TAuthorizedCodeRules::SwitchTab(int Index)
{
    beginResetModel();
    if (FTab >= 0)
        ParkRules();
    ResetGrid();
    // An out-of-range index, such as 3 with two types, shows no type and leaves only the blank
    // row.
    FTab = Index >= 0 && Index < FCodeTypes.size() ? Index : -1;
    if (FTab >= 0)
        ShowRulesOfTab(FTab);
    endResetModel();
}

int TAuthorizedCodeRules::MaxMaskLength() const
{
    return FTab >= 0 ? FCodeTypes.at(FTab).Len : 0;
}

TAuthorizedCodeAry TAuthorizedCodeRules::ShownRules() const
{
    TAuthorizedCodeAry rules;
    if (FTab < 0)
        return rules;
    for (const TRuleRow &row : FRows) {
        if (!IsBlank(row.Mask))
            rules.append({FCodeTypes.at(FTab).ID, StatusValue(row.Status), row.Mask});
    }
    return rules;
}

void TAuthorizedCodeRules::ParkRules()
{
    // Appends, so one type's rules stay together in their row order and come back in that order.
    FParked += ShownRules();
}

void TAuthorizedCodeRules::ResetGrid()
{
    FRows = {{QString(), AuthorizedCodeText::Allowed}};
}

void TAuthorizedCodeRules::ShowRulesOfTab(int Index)
{
    const qint32 type = FCodeTypes.at(Index).ID;
    // Each matching parked rule fills the blank last row, and a fresh blank row goes under it. For
    // example, two parked rules of the type give rows rule1, rule2, blank. They are erased from
    // FParked so AuthorizedCode does not count them twice.
    for (auto it = FParked.begin(); it != FParked.end();) {
        if (it->CodeTypeID != type) {
            ++it;
            continue;
        }
        FRows.last() = {it->Mask, StatusText(it->Authorized)};
        FRows.append({QString(), AuthorizedCodeText::Allowed});
        it = FParked.erase(it);
    }
}

TAuthorizedCodeAry TAuthorizedCodeRules::AuthorizedCode() const
{
    return FParked + ShownRules();
}

void TAuthorizedCodeRules::SetAuthorizedCode(const TAuthorizedCodeAry &Value)
{
    beginResetModel();
    FParked.clear();
    for (const TAuthorizedCode &rule : Value) {
        if (!IsBlank(rule.Mask))
            FParked.append(rule);
    }
    ResetGrid();
    if (FTab >= 0)
        ShowRulesOfTab(FTab);
    endResetModel();
    // The snapshot is taken after loading, so IsChanged is false until the next edit.
    GetSnapShot();
}

bool TAuthorizedCodeRules::IsChanged() const
{
    const TAuthorizedCodeAry current = AuthorizedCode();
    if (current.size() != FLoaded.size())
        return true;
    // For each type, every loaded rule of that type must be found in current after the match
    // before it, skipping rules of other types. For example, loaded A1, A2 against current A2, A1:
    // A1 matches at j=1, then A2 is searched from j=2 and is not found, so the rules have changed.
    for (const TCodeType &type : FCodeTypes) {
        qsizetype j = 0;
        for (const TAuthorizedCode &loaded : FLoaded) {
            if (loaded.CodeTypeID != type.ID)
                continue;
            while (j < current.size() && current.at(j) != loaded)
                ++j;
            if (j == current.size())
                return true;
            ++j;
        }
    }
    return false;
}

void TAuthorizedCodeRules::SetEditText(int Row, int Column, const QString &Text)
{
    if (Row < 0 || Row >= FRows.size())
        return;
    // Any column other than ColMask writes the status.
    QString &cell = Column == ColMask ? FRows[Row].Mask : FRows[Row].Status;
    if (cell != Text) {
        cell = Text;
        // The whole row is signalled because the status text sets the colour of both cells.
        emit dataChanged(index(Row, 0), index(Row, ColStatus));
    }
    // Keeps the blank tail. Typing a mask into the blank row of [x, blank] gives [x, y] and a
    // blank is appended. Blanking y in [x, y, blank] gives [x, blank, blank], and one spare is
    // removed, leaving [x, blank].
    const int last = int(FRows.size()) - 1;
    if (IsBlank(FRows.at(last).Mask)) {
        if (last > 0 && IsBlank(FRows.at(last - 1).Mask)) {
            beginRemoveRows({}, last, last);
            FRows.removeLast();
            endRemoveRows();
        }
    } else {
        beginInsertRows({}, last + 1, last + 1);
        FRows.append({QString(), AuthorizedCodeText::Allowed});
        endInsertRows();
    }
}

int TAuthorizedCodeRules::MoveRuleUp(int Row)
{
    // With three rows (two rules and the blank), row 1 goes to 0, while rows 0 and 2 give -1.
    if (Row <= 0 || Row >= FRows.size() - 1)
        return -1;
    FRows.swapItemsAt(Row - 1, Row);
    emit dataChanged(index(Row - 1, 0), index(Row, ColStatus));
    return Row - 1;
}

int TAuthorizedCodeRules::MoveRuleDown(int Row)
{
    // The limit is size minus 3, so the last rule never swaps with the blank row. With three rows,
    // row 0 goes to 1 and row 1 gives -1.
    if (Row < 0 || Row >= FRows.size() - 2)
        return -1;
    FRows.swapItemsAt(Row, Row + 1);
    emit dataChanged(index(Row, 0), index(Row + 1, ColStatus));
    return Row + 1;
}

int TAuthorizedCodeRules::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int TAuthorizedCodeRules::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TAuthorizedCodeRules::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FRows.size())
        return {};
    const TRuleRow &row = FRows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return index.column() == ColMask ? row.Mask : row.Status;
    case Qt::ForegroundRole:
        return StatusColor(row.Status);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool TAuthorizedCodeRules::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Edits go through flags, so while FCanEdit returns false nothing is written.
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    SetEditText(index.row(), index.column(), value.toString());
    return true;
}

QVariant TAuthorizedCodeRules::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == ColMask ? AuthorizedCodeText::MaskCaption : AuthorizedCodeText::StatusCaption;
}

Qt::ItemFlags TAuthorizedCodeRules::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!FCanEdit || FCanEdit())
        f |= Qt::ItemIsEditable;
    return f;
}

} // namespace harkel
