/*
 * Keeps the one editor a subclass passed through Track, so Commit and Close can act on it until
 * destroyEditor forgets it; setModelData writes only combo box and line edit text, as EditRole.
 */
#include "OpenEditorDelegate.h"

#include <QComboBox>
#include <QLineEdit>

namespace harkel::widgets {

void OpenEditorDelegate::Commit()
{
    // The QPointer turns null once the editor is freed, so nothing is emitted then.
    if (FEditor)
        emit commitData(FEditor);
}

void OpenEditorDelegate::Close()
{
    if (FEditor)
        emit closeEditor(FEditor, QAbstractItemDelegate::NoHint);
}

void OpenEditorDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentText(), Qt::EditRole);
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        model->setData(index, line->text(), Qt::EditRole);
    }
}

void OpenEditorDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    // Another editor's destruction leaves the tracked one in place.
    if (FEditor == editor)
        FEditor = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

QWidget *OpenEditorDelegate::Track(QWidget *editor) const
{
    editor->setAutoFillBackground(true);
    FEditor = editor;
    return editor;
}

} // namespace harkel::widgets
