#pragma once

// A small ribbon: a caption strip that also drags its frameless window, a
// row of tabs (each can be hidden, and a change can be refused), and under
// the selected tab a page of captioned groups. A group holds large buttons
// (32-pixel icon, text below) and small buttons (16-pixel icon, text beside,
// three to a column), and may show a dialog-launcher button. Buttons run
// QActions, which carry the enabled and disabled icons.

#include <QAction>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace harkel {

enum class TRibbonButtonSize { Small, Large };

class TRibbonGroup : public QFrame {
    Q_OBJECT
public:
    explicit TRibbonGroup(const QString &caption, QWidget *parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString &caption);

    int ItemCount() const { return int(m_items.size()); }
    QAction *ItemAction(int index) const { return m_items.value(index).action; }
    // Puts a button for the action at index (clamped to 0..ItemCount).
    void InsertItem(int index, QAction *action, TRibbonButtonSize size);
    TRibbonButtonSize ItemSize(int index) const { return m_items.value(index).size; }

    // The launcher in the caption row; none by default. Not owned.
    QAction *DialogAction() const { return m_dialogAction; }
    void SetDialogAction(QAction *action);

private:
    struct Item {
        QPointer<QAction> action;
        TRibbonButtonSize size = TRibbonButtonSize::Large;
    };
    void Rebuild();

    QList<Item> m_items;
    QWidget *m_content;
    QGridLayout *m_grid;
    QLabel *m_caption;
    QToolButton *m_launcher;
    QPointer<QAction> m_dialogAction;
};

class TRibbonPage : public QWidget {
    Q_OBJECT
public:
    explicit TRibbonPage(const QString &caption, QWidget *parent = nullptr);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    int GroupCount() const { return int(m_groups.size()); }
    TRibbonGroup *Group(int index) const { return m_groups.value(index); }
    void AddGroup(TRibbonGroup *group);

signals:
    void captionChanged();

private:
    QString m_caption;
    QList<TRibbonGroup *> m_groups;
    QHBoxLayout *m_layout;
};

class TRibbon : public QWidget {
    Q_OBJECT
public:
    explicit TRibbon(QWidget *parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString &caption);
    // A place at the caption strip's far end for window buttons.
    QHBoxLayout *CaptionButtons() const { return m_captionButtons; }

    int TabCount() const { return int(m_pages.size()); }
    TRibbonPage *Tab(int index) const { return m_pages.value(index); }
    void AddTab(TRibbonPage *page);
    void SetTabVisible(int index, bool visible);
    bool IsTabVisible(int index) const;
    int SelectedTab() const { return m_selected; }
    // Selects a visible tab; a hidden tab or a refused change keeps the
    // current one. Returns whether the tab is now selected.
    bool SelectTab(int index);

    // Asked before the selected tab changes (new, old, allow).
    std::function<void(int newIndex, int oldIndex, bool &allow)> OnTabChange;

signals:
    void tabChanged(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SyncTabs();

    QWidget *m_captionStrip;
    QLabel *m_captionLabel;
    QHBoxLayout *m_captionButtons;
    QTabBar *m_tabBar;
    QStackedWidget *m_stack;
    QList<TRibbonPage *> m_pages;
    QList<bool> m_visible;
    int m_selected = -1;
    bool m_syncing = false;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace harkel
