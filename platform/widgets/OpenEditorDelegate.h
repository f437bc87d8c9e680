#pragma once

// An item delegate that knows the one cell editor open, so its view can
// write that editor into the model before it reads or compares rows (Qt
// writes an editor's text only when the editor closes) or close it unwritten.
// Combo boxes and line edits write their text; a combo box without a choice
// writes nothing.

#include <QPointer>
#include <QStyledItemDelegate>

namespace harkel::widgets {

class OpenEditorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *OpenEditor() const { return FEditor.data(); }
    // Writes the open editor's text into the model.
    void Commit();
    // Closes the open editor without writing it.
    void Close();

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;

protected:
    // Called by createEditor with the editor it made: it fills its
    // background and becomes the open one.
    QWidget *Track(QWidget *editor) const;

private:
    mutable QPointer<QWidget> FEditor;
};

} // namespace harkel::widgets
