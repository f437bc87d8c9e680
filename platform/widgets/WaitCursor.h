#pragma once

namespace harkel {

// Shows the wait cursor from its construction until it goes out of scope or
// Restore is called, whichever comes first; the cursor shown before comes
// back exactly once.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    // Brings the earlier cursor back now, before a message box for example.
    void Restore();

private:
    bool m_on = true;
};

} // namespace harkel
