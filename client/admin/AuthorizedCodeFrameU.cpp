#include "admin/AuthorizedCodeFrameU.h"

#include "core/RunGuarded.h"
#include "text/FarsiText.h"
#include "widgets/GridSizes.h"
#include "widgets/OpenEditorDelegate.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QValidator>

namespace harkel {

namespace {

// Keeps only the mask characters of what is typed or pasted, at most
// MaxLength of them (0: any number); Persian and Arabic-Indic digits become
// Latin ones first, so a Persian keyboard types masks too. The length is
// held here rather than by the line, which would cut a pasted text before
// its other characters are dropped.
class TMaskValidator : public QValidator {
public:
    TMaskValidator(int MaxLength, QObject *Parent) : QValidator(Parent), FMaxLength(MaxLength) {}

    State validate(QString &input, int &pos) const override
    {
        const QString latin = LatinDigits(input);
        QString kept;
        int keptBeforeCursor = 0;
        for (int i = 0; i < latin.size(); ++i) {
            const QChar c = latin.at(i);
            if (c.unicode() > 31 && !MaskChars.contains(c))
                continue;
            kept += c;
            if (i < pos)
                ++keptBeforeCursor;
        }
        if (FMaxLength > 0 && kept.size() > FMaxLength)
            kept.truncate(FMaxLength);
        input = kept;
        pos = qMin(keptBeforeCursor, int(kept.size()));
        return Acceptable;
    }

private:
    int FMaxLength;
};

} // namespace

// The cell editors: a plain line for the mask, limited to the shown type's
// length, and the list of the three statuses. It knows the one editor open,
// so the frame can write it into the rules before it reads them, and it
// hands Ctrl+Up and Ctrl+Down to the frame.
class TAuthorizedCodeEditors : public widgets::OpenEditorDelegate {
public:
    explicit TAuthorizedCodeEditors(TfrmAuthorizedCode *Frame) : OpenEditorDelegate(Frame), FFrame(Frame) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        QWidget *editor = nullptr;
        if (index.column() == TAuthorizedCodeRules::ColStatus) {
            auto *combo = new QComboBox(parent);
            combo->addItems(AuthorizedStatusTexts());
            // The row takes the status's colour as soon as it is chosen.
            auto *self = const_cast<TAuthorizedCodeEditors *>(this);
            connect(combo, &QComboBox::activated, self, [self, combo] { emit self->commitData(combo); });
            editor = combo;
        } else {
            auto *line = new QLineEdit(parent);
            line->setValidator(new TMaskValidator(FFrame->Rules()->MaxMaskLength(), line));
            line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            editor = line;
        }
        return Track(editor);
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            combo->setCurrentIndex(combo->findText(text));
        else if (auto *line = qobject_cast<QLineEdit *>(editor); line && line->text() != text)
            line->setText(text);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            bool used = false;
            RunGuarded([&] { used = FFrame->sgEditorKeyDown(static_cast<QKeyEvent *>(event)); });
            if (used)
                return true;
        }
        return OpenEditorDelegate::eventFilter(object, event);
    }

private:
    TfrmAuthorizedCode *FFrame;
};

TfrmAuthorizedCode::TfrmAuthorizedCode(QWidget *Owner)
    : QWidget(Owner), sgEditor(new QTableView(this)), tsCodes(new QTabBar(this)),
      FRules(new TAuthorizedCodeRules(this)), FEditors(new TAuthorizedCodeEditors(this))
{
    setObjectName(QStringLiteral("frmAuthorizedCode"));
    sgEditor->setObjectName(QStringLiteral("sgEditor"));
    tsCodes->setObjectName(QStringLiteral("tsCodes"));

    FRules->SetCanEdit([this] { return !FReadOnly; });
    sgEditor->setModel(FRules);
    sgEditor->setItemDelegate(FEditors);
    // Left to right, with the cells' text at their right.
    sgEditor->setLayoutDirection(Qt::LeftToRight);
    sgEditor->setSelectionMode(QAbstractItemView::NoSelection);
    sgEditor->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::AnyKeyPressed |
                              QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked);
    sgEditor->verticalHeader()->hide();
    SetFormRowHeight(sgEditor, 20);
    sgEditor->horizontalHeader()->setHighlightSections(false);
    sgEditor->horizontalHeader()->setSectionResizeMode(TAuthorizedCodeRules::ColMask, QHeaderView::Stretch);
    sgEditor->horizontalHeader()->setSectionResizeMode(TAuthorizedCodeRules::ColStatus, QHeaderView::Fixed);
    sgEditor->setColumnWidth(TAuthorizedCodeRules::ColStatus, 110);
    sgEditor->installEventFilter(this);

    tsCodes->setShape(QTabBar::RoundedSouth);
    tsCodes->setExpanding(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sgEditor, 1);
    layout->addWidget(tsCodes);

    connect(tsCodes, &QTabBar::currentChanged, this, [this](int index) { RunGuarded([&] { tsCodesChange(index); }); });
}

void TfrmAuthorizedCode::Init(const TCodeTypeAry &CodeTypeAry)
{
    CommitEditor();
    FEditors->Close();
    FRules->Init(CodeTypeAry);
    const QSignalBlocker blocker(tsCodes);
    while (tsCodes->count() > 0)
        tsCodes->removeTab(0);
    for (const TCodeType &type : CodeTypeAry)
        tsCodes->addTab(type.Title);
    if (!CodeTypeAry.isEmpty())
        tsCodes->setCurrentIndex(0);
    // A hidden tab bar tells its layout nothing of the tabs it got.
    tsCodes->setMinimumHeight(CodeTypeAry.isEmpty() ? 0 : tsCodes->sizeHint().height());
}

void TfrmAuthorizedCode::tsCodesChange(int NewTab)
{
    CommitEditor();
    FEditors->Close();
    FRules->SwitchTab(NewTab);
}

void TfrmAuthorizedCode::CommitEditor()
{
    FEditors->Commit();
}

TAuthorizedCodeAry TfrmAuthorizedCode::AuthorizedCode()
{
    CommitEditor();
    return FRules->AuthorizedCode();
}

void TfrmAuthorizedCode::SetAuthorizedCode(const TAuthorizedCodeAry &Value)
{
    // What is being typed belongs to the rules being replaced.
    FEditors->Close();
    FRules->SetAuthorizedCode(Value);
}

void TfrmAuthorizedCode::Clear()
{
    SetAuthorizedCode({});
}

void TfrmAuthorizedCode::GetSnapShot()
{
    CommitEditor();
    FRules->GetSnapShot();
}

bool TfrmAuthorizedCode::IsChanged()
{
    CommitEditor();
    return FRules->IsChanged();
}

void TfrmAuthorizedCode::MoveRuleUp()
{
    MoveRule(&TAuthorizedCodeRules::MoveRuleUp);
}

void TfrmAuthorizedCode::MoveRuleDown()
{
    MoveRule(&TAuthorizedCodeRules::MoveRuleDown);
}

void TfrmAuthorizedCode::MoveRule(int (TAuthorizedCodeRules::*Move)(int))
{
    if (FReadOnly)
        return;
    const QModelIndex current = sgEditor->currentIndex();
    if (!current.isValid())
        return;
    // The open editor closes with its text kept, and opens again on the moved rule.
    CommitEditor();
    FEditors->Close();
    const int row = (FRules->*Move)(current.row());
    if (row >= 0)
        sgEditor->setCurrentIndex(FRules->index(row, current.column()));
}

bool TfrmAuthorizedCode::sgEditorKeyDown(const QKeyEvent *Event)
{
    if (Event->modifiers() != Qt::ControlModifier)
        return false;
    if (Event->key() == Qt::Key_Up) {
        MoveRuleUp();
        return true;
    }
    if (Event->key() == Qt::Key_Down) {
        MoveRuleDown();
        return true;
    }
    return false;
}

bool TfrmAuthorizedCode::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == sgEditor && Event->type() == QEvent::KeyPress) {
        bool used = false;
        RunGuarded([&] { used = sgEditorKeyDown(static_cast<QKeyEvent *>(Event)); });
        if (used)
            return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

} // namespace harkel
