#pragma once

// A virtual X server with openbox on it, for the tests that look at windows
// as a window manager places them. The server picks a free display itself.

#include <QString>

#include <memory>

class QProcess;
class QTemporaryDir;

namespace harkel::test {

class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // Starts Xvfb (1600 × 1000) and openbox with its own settings; DISPLAY
    // names the display afterwards. False, with Error() set, on failure.
    bool Start();
    // Runs openbox again in place of the running one; with DialogsTopLeft
    // it puts every dialog at the top-left corner of the screen when it
    // maps it, whatever place the program asked for.
    bool RestartWindowManager(bool DialogsTopLeft);
    QString Display() const { return FDisplay; }
    QString Error() const { return FError; }

    // The session the test program runs on.
    static XSession *Current;

private:
    bool StartWindowManager(bool DialogsTopLeft, bool Replace);
    void Stop();

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<QProcess> FServer;
    std::unique_ptr<QProcess> FWindowManager;
    QString FDisplay;
    QString FError;
};

} // namespace harkel::test
