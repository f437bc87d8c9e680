/*
 * Builds a ribbon: a caption strip that also drags the window, a tab bar, and a stack of pages,
 * each page a row of groups of tool buttons. TRibbon keeps its pages, a visibility flag per tab
 * and the selected index in lists indexed like the tab bar and the stack. SelectTab is the one
 * path that changes the selection, and it asks OnTabChange first. SyncTabs pushes m_selected to
 * both widgets with m_syncing set, so the tab bar's own currentChanged signal is ignored while the
 * ribbon sets it.
 */
#include "ribbon/Ribbon.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QWindow>

namespace harkel {
namespace {

constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
constexpr int kSmallPerColumn = 3;

// The selectors rely on the object names set below; "harkel--TRibbon" is how a Qt style sheet
// writes the namespaced class name.
const char kRibbonStyle[] = R"(
harkel--TRibbon { background: #dbe6f4; }
QWidget#ribbonCaption { background: #bfd3ee; }
QLabel#ribbonCaptionText { font-weight: bold; color: #15386b; padding: 2px 8px; }
QTabBar::tab { padding: 4px 14px; border: 1px solid transparent; background: transparent; color: #15386b; }
QTabBar::tab:selected { background: #f5f8fc; border: 1px solid #8aa6cf; border-bottom: none;
                        border-top-left-radius: 3px; border-top-right-radius: 3px; }
QStackedWidget#ribbonPages { background: #f5f8fc; border: 1px solid #8aa6cf; }
harkel--TRibbonGroup { background: #f5f8fc; border: 1px solid #c5d5ea; border-radius: 3px; }
QLabel#ribbonGroupCaption { color: #3b5a86; background: #e3ecf7; padding: 1px 4px; }
QToolButton { border: 1px solid transparent; border-radius: 2px; padding: 2px; }
QToolButton:hover { background: #fde9a8; border: 1px solid #e5c365; }
QToolButton:pressed { background: #fbd67a; }
)";

} // namespace

// ---- group

TRibbonGroup::TRibbonGroup(const QString &caption, QWidget *parent)
    : QFrame(parent), m_content(new QWidget(this)), m_grid(new QGridLayout(m_content)),
      m_caption(new QLabel(caption, this)), m_launcher(new QToolButton(this))
{
    m_grid->setContentsMargins(2, 2, 2, 2);
    m_grid->setSpacing(1);
    m_caption->setObjectName(QStringLiteral("ribbonGroupCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setTextFormat(Qt::PlainText);
    m_launcher->setObjectName(QStringLiteral("ribbonGroupLauncher"));
    m_launcher->setArrowType(Qt::DownArrow);
    m_launcher->setAutoRaise(true);
    m_launcher->setFixedSize(14, 14);
    // The launcher stays hidden until SetDialogAction gives it an action.
    m_launcher->hide();

    auto *captionRow = new QHBoxLayout;
    captionRow->setContentsMargins(0, 0, 0, 0);
    captionRow->addWidget(m_caption, 1);
    captionRow->addWidget(m_launcher);
    // A fixed horizontal policy makes the group's width follow its buttons' size hint instead of
    // stretching.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_content, 1);
    layout->addLayout(captionRow);
}

QString TRibbonGroup::Caption() const
{
    return m_caption->text();
}

void TRibbonGroup::SetCaption(const QString &caption)
{
    m_caption->setText(caption);
}

void TRibbonGroup::InsertItem(int index, QAction *action, TRibbonButtonSize size)
{
    // A negative index inserts first, and one past the end appends.
    index = qBound(0, index, int(m_items.size()));
    m_items.insert(index, Item{action, size});
    Rebuild();
}

void TRibbonGroup::SetDialogAction(QAction *action)
{
    m_dialogAction = action;
    m_launcher->setVisible(action != nullptr);
    // Drops the launcher's earlier connections, so a click triggers only the new action.
    m_launcher->disconnect();
    if (action)
        connect(m_launcher, &QToolButton::clicked, action, &QAction::trigger);
}

void TRibbonGroup::Rebuild()
{
    // Every rebuild deletes all the buttons and lays them out again from m_items.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Large buttons take a column each; small ones fill columns of three.
    int column = 0;
    int row = 0;
    for (const Item &item : std::as_const(m_items)) {
        // An item without an action gets no button and takes no grid cell.
        if (!item.action)
            continue;
        auto *button = new QToolButton(m_content);
        button->setDefaultAction(item.action);
        button->setAutoRaise(true);
        if (item.size == TRibbonButtonSize::Large) {
            // For small, small, large: the small buttons go to rows 0 and 1 of column 0, the large
            // one starts column 1, and the next button goes to column 2.
            if (row > 0) {
                ++column;
                row = 0;
            }
            button->setIconSize(QSize(kLargeIcon, kLargeIcon));
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
            // The large button spans three rows, so it is as tall as a full column of small
            // buttons.
            m_grid->addWidget(button, 0, column, kSmallPerColumn, 1);
            ++column;
        } else {
            button->setIconSize(QSize(kSmallIcon, kSmallIcon));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            m_grid->addWidget(button, row, column);
            if (++row == kSmallPerColumn) {
                row = 0;
                ++column;
            }
        }
    }
    // The group's size follows its buttons.
    m_grid->activate();
    m_content->updateGeometry();
    updateGeometry();
}

// ---- page

TRibbonPage::TRibbonPage(const QString &caption, QWidget *parent)
    : QWidget(parent), m_caption(caption), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(3, 3, 3, 3);
    m_layout->setSpacing(3);
    // The stretch stays last, packing the groups at the leading edge.
    m_layout->addStretch(1);
}

void TRibbonPage::SetCaption(const QString &caption)
{
    m_caption = caption;
    emit captionChanged();
}

void TRibbonPage::AddGroup(TRibbonGroup *group)
{
    group->setParent(this);
    m_groups.append(group);
    m_layout->insertWidget(m_layout->count() - 1, group); // before the stretch
    group->show();
}

// ---- ribbon

TRibbon::TRibbon(QWidget *parent)
    : QWidget(parent), m_captionStrip(new QWidget(this)), m_captionLabel(new QLabel(m_captionStrip)),
      m_captionButtons(new QHBoxLayout), m_tabBar(new QTabBar(this)), m_stack(new QStackedWidget(this))
{
    // With a right-to-left direction, tabs and groups start at the right edge.
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromLatin1(kRibbonStyle));

    m_captionStrip->setObjectName(QStringLiteral("ribbonCaption"));
    m_captionStrip->setAttribute(Qt::WA_StyledBackground);
    m_captionLabel->setObjectName(QStringLiteral("ribbonCaptionText"));
    m_captionLabel->setAlignment(Qt::AlignCenter);
    m_captionLabel->setTextFormat(Qt::PlainText);
    // The label covers most of the strip and receives presses itself, so both widgets are
    // filtered.
    m_captionStrip->installEventFilter(this);
    m_captionLabel->installEventFilter(this);
    auto *strip = new QHBoxLayout(m_captionStrip);
    strip->setContentsMargins(4, 0, 4, 0);
    strip->addWidget(m_captionLabel, 1);
    strip->addLayout(m_captionButtons);

    m_tabBar->setObjectName(QStringLiteral("ribbonTabs"));
    m_tabBar->setDrawBase(false);
    m_tabBar->setExpanding(false);
    m_stack->setObjectName(QStringLiteral("ribbonPages"));
    // One fixed height for every page keeps the ribbon from resizing when the tab changes.
    m_stack->setFixedHeight(kLargeIcon + 72);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_captionStrip);
    layout->addWidget(m_tabBar, 0, Qt::AlignLeading);
    layout->addWidget(m_stack);

    // Only changes that the tab bar makes itself reach SelectTab; changes made while m_syncing is
    // set are ignored.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        if (m_syncing)
            return;
        if (!SelectTab(index))
            SyncTabs(); // refused: show the old tab again
    });
}

QString TRibbon::Caption() const
{
    return m_captionLabel->text();
}

void TRibbon::SetCaption(const QString &caption)
{
    m_captionLabel->setText(caption);
}

void TRibbon::AddTab(TRibbonPage *page)
{
    m_pages.append(page);
    m_visible.append(true);
    m_stack->addWidget(page);
    // Adding the first tab can make the bar emit currentChanged; it is suppressed so that the
    // selection goes through SelectTab below.
    m_syncing = true;
    m_tabBar->addTab(page->Caption());
    m_syncing = false;
    connect(page, &TRibbonPage::captionChanged, this, [this, page] {
        const int i = int(m_pages.indexOf(page));
        if (i >= 0)
            m_tabBar->setTabText(i, page->Caption());
    });
    // Only the first page added becomes selected; later pages leave the selection as it is.
    if (m_selected < 0)
        SelectTab(int(m_pages.size()) - 1);
}

void TRibbon::SetTabVisible(int index, bool visible)
{
    if (index < 0 || index >= m_pages.size())
        return;
    m_visible[index] = visible;
    m_syncing = true;
    m_tabBar->setTabVisible(index, visible);
    m_syncing = false;
    // Hiding the selected tab selects the first visible one. SelectTab then syncs the widgets
    // itself.
    if (!visible && index == m_selected) {
        // Move to the first visible tab, if any.
        for (int i = 0; i < m_pages.size(); ++i) {
            if (m_visible[i]) {
                SelectTab(i);
                return;
            }
        }
    }
    // The bar may have moved its current index while the change was ignored; this puts it back on
    // m_selected.
    SyncTabs();
}

bool TRibbon::IsTabVisible(int index) const
{
    return index >= 0 && index < m_visible.size() && m_visible[index];
}

bool TRibbon::SelectTab(int index)
{
    // Returning false lets the currentChanged handler show the old tab again.
    if (index < 0 || index >= m_pages.size() || !m_visible[index])
        return false;
    if (index == m_selected)
        return true;
    bool allow = true;
    // The handler is not asked for the very first selection. It gets the new index, the old one,
    // and allow, which it may clear.
    if (OnTabChange && m_selected >= 0) {
        // This runs from a click: nothing may leave it. A failing handler
        // refuses the change.
        try {
            OnTabChange(index, m_selected, allow);
        } catch (const std::exception &e) {
            qWarning("tab change refused: %s", e.what());
            allow = false;
        }
    }
    if (!allow)
        return false;
    // m_selected is set before SyncTabs and before the signal, so listeners read the new index.
    m_selected = index;
    SyncTabs();
    emit tabChanged(index);
    return true;
}

void TRibbon::SyncTabs()
{
    m_syncing = true;
    // Before any tab is selected there is nothing to show.
    if (m_selected >= 0) {
        m_tabBar->setCurrentIndex(m_selected);
        m_stack->setCurrentIndex(m_selected);
    }
    m_syncing = false;
}

bool TRibbon::eventFilter(QObject *watched, QEvent *event)
{
    // Dragging the caption strip moves the (frameless) window.
    if (watched == m_captionStrip || watched == m_captionLabel) {
        // Only mouse events are handled here; every other event passes on.
        auto *mouse = dynamic_cast<QMouseEvent *>(event);
        if (!mouse)
            return QWidget::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                // startSystemMove hands the move to the window system. Where it returns false, the
                // manual drag below is used.
                if (QWindow *handle = window()->windowHandle(); handle && handle->startSystemMove())
                    return true;
                m_dragging = true;
                // The pointer's offset from the frame's top-left is kept, so the window follows
                // the pointer without jumping.
                m_dragOffset = mouse->globalPosition().toPoint() - window()->frameGeometry().topLeft();
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (m_dragging) {
                window()->move(mouse->globalPosition().toPoint() - m_dragOffset);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // The release is not consumed, so the watched widget still receives it.
            m_dragging = false;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace harkel
