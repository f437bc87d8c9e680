#pragma once

// The base of the pages of the tools tab. The main window holds at most one
// at a time: it places a new page with ShowOn and asks the current one to
// Close before it replaces or leaves it.

#include <QWidget>

namespace harkel {

class TfrmTool : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTool(QWidget *parent = nullptr);

    // Makes AWinControl the page's parent, filling it, and shows the page.
    virtual void ShowOn(QWidget *AWinControl);
    // Asked before the page is replaced or left: the base agrees. A page
    // that overrides it calls the base first and may then refuse.
    virtual void Close(bool &Allow);

    // Takes the page off its sheet and frees it later: once control is back
    // in the event loop, and never while the page's own code is letting
    // messages run below the caller. From then on the page is not open.
    void Release();
    bool IsOpen() const { return !FReleased; }

protected:
    // Lets pending messages run. They may release or free the page: the
    // answer is true only when it is still open, and a page that gets false
    // stops at once, touching nothing of its own.
    [[nodiscard]] bool RunPendingMessages();

private:
    bool FReleased = false;
    int FRunningMessages = 0;
};

// The tool pages the main window opens.
enum class TToolPage { CodeManagement, CodesRelations, LogView, UserManagement };

// The object name of each tool page ("frmCodeManagement" and so on).
QString ToolPageName(TToolPage Page);

// A page that stands in for a tool page not built yet: empty, named after it.
class TfrmToolPlaceholder : public TfrmTool {
    Q_OBJECT
public:
    TfrmToolPlaceholder(TToolPage Page, QWidget *parent = nullptr);
};

} // namespace harkel
