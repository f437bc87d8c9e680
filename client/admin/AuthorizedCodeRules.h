#pragma once

// The authorized-code rules of one user as the rule grid edits them: one
// code type is shown at a time, as rows of a mask and a status text with a
// blank rule always last; the rules of the other code types are parked
// aside until their type is shown again. Within one code type the rules keep
// their order, which is the order the server applies them in.

#include "admin/CodeManagers.h"
#include "records/Permission.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>

#include <functional>

namespace harkel {

namespace AuthorizedCodeText {
inline const QString MaskCaption = QStringLiteral("کد");
inline const QString StatusCaption = QStringLiteral("وضعيت");
inline const QString Allowed = QStringLiteral("مجاز");
inline const QString NotAllowed = QStringLiteral("غیر مجاز");
inline const QString Ineffective = QStringLiteral("قاعده بیاثر");
} // namespace AuthorizedCodeText

// The status texts in the order of the status list: allowed (1), not
// allowed (0), ineffective (-1).
QStringList AuthorizedStatusTexts();
// The text of a status value; a value outside the three is shown as allowed.
QString StatusText(qint32 Authorized);
// The value of a status text, compared without regard to case; -1 for a
// text that is none of the three.
qint32 StatusValue(const QString &Text);
// The row colour of a status text.
QColor StatusColor(const QString &Text);
// The characters a mask may hold: "_" one digit, "%" one or more, a digit itself.
inline const QString MaskChars = QStringLiteral("_%0123456789");

class TAuthorizedCodeRules : public QAbstractTableModel {
    Q_OBJECT
public:
    enum { ColMask = 0, ColStatus = 1 };

    explicit TAuthorizedCodeRules(QObject *Parent = nullptr);

    // The code types, one tab each; the first one is shown (none without types).
    void Init(const TCodeTypeAry &CodeTypes);
    const TCodeTypeAry &CodeTypes() const { return FCodeTypes; }
    // The index of the shown code type, or -1.
    int ShownTab() const { return FTab; }
    // Parks the shown rules and shows those of another code type (-1: none).
    void SwitchTab(int Index);
    // The longest mask of the shown code type; 0 when none is shown.
    int MaxMaskLength() const;

    // All rules: the parked ones first, in parked order, then the shown
    // type's rows in order. Rows with a blank mask are no rules.
    TAuthorizedCodeAry AuthorizedCode() const;
    // Loads the rules (those with a blank mask are dropped) and takes the snapshot.
    void SetAuthorizedCode(const TAuthorizedCodeAry &Value);
    void Clear() { SetAuthorizedCode({}); }
    void GetSnapShot() { FLoaded = AuthorizedCode(); }
    // Whether the rules differ from the snapshot, type by type in order.
    bool IsChanged() const;

    QString Mask(int Row) const { return FRows.at(Row).Mask; }
    QString Status(int Row) const { return FRows.at(Row).Status; }
    // Changes a cell's text: a mask or a status text. The rows then end in
    // exactly one blank rule when the last mask is blank (a blank rule is
    // added under a last row that got a mask, and the spare one under a
    // blanked last rule goes). A mask blanked higher up stays a blank row.
    void SetEditText(int Row, int Column, const QString &Text);
    // Moves a rule one row up or down; the row it went to, or -1 when it
    // cannot move (the first rule up, the last rule down, the blank row).
    int MoveRuleUp(int Row);
    int MoveRuleDown(int Row);

    // Whether a cell may be edited now; every cell when unset.
    void SetCanEdit(std::function<bool()> Value) { FCanEdit = std::move(Value); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct TRuleRow {
        QString Mask;
        QString Status;
    };
    static bool IsBlank(const QString &Mask) { return Mask.trimmed().isEmpty(); }
    // The rows with a mask, as rules of the shown type.
    TAuthorizedCodeAry ShownRules() const;
    void ParkRules();
    // One blank rule, nothing else.
    void ResetGrid();
    void ShowRulesOfTab(int Index);

    TAuthorizedCodeAry FLoaded;
    TAuthorizedCodeAry FParked;
    TCodeTypeAry FCodeTypes;
    int FTab = -1;
    QList<TRuleRow> FRows;
    std::function<bool()> FCanEdit;
};

} // namespace harkel
