#pragma once

// The editor of a user's authorized-code rules: a tab per code type at the
// bottom, and above it the rule grid of the shown type, a mask and a status
// per row, in the order the rules apply. Ctrl+Up and Ctrl+Down move the
// current rule. The grid reads left to right inside the right-to-left page.

#include "admin/AuthorizedCodeRules.h"

#include <QWidget>

class QKeyEvent;
class QTabBar;
class QTableView;

namespace harkel {

class TAuthorizedCodeEditors;

class TfrmAuthorizedCode : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAuthorizedCode(QWidget *Owner = nullptr);

    // One tab per code type; the first is shown.
    void Init(const TCodeTypeAry &CodeTypeAry);
    // The rules, the one being typed included.
    TAuthorizedCodeAry AuthorizedCode();
    // Loads the rules and takes the snapshot.
    void SetAuthorizedCode(const TAuthorizedCodeAry &Value);
    void Clear();
    void GetSnapShot();
    bool IsChanged();
    // Move the current rule; nothing while read-only.
    void MoveRuleUp();
    void MoveRuleDown();

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }

    TAuthorizedCodeRules *Rules() const { return FRules; }
    // Writes the text of the open cell editor into the rules.
    void CommitEditor();

    // Handlers.
    void tsCodesChange(int NewTab);
    // Ctrl+Up and Ctrl+Down: true when the key was used.
    bool sgEditorKeyDown(const QKeyEvent *Event);

    QTableView *sgEditor;
    QTabBar *tsCodes;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // Moves the current rule with Move and keeps it current.
    void MoveRule(int (TAuthorizedCodeRules::*Move)(int));

    TAuthorizedCodeRules *FRules;
    TAuthorizedCodeEditors *FEditors;
    bool FReadOnly = false;
};

} // namespace harkel
