#pragma once

// The program's last-resort error handling: an error that escapes an event
// handler, or that would end the program through std::terminate, is logged
// and shown to the user; none is lost silently.

#include <QApplication>

namespace harkel {

// The application object: every event is delivered inside a handler that
// catches what escapes it.
class THarkelApplication : public QApplication {
public:
    THarkelApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The message of the exception being handled (call inside a catch).
QString DescribeCurrentException();

// Logs the error and shows it in an error box (when a window can be shown).
void ReportUnhandledError(const QString &Where, const QString &Message);

// Installs the terminate handler: it reports the pending exception, then
// aborts.
void InstallTerminateHandler();

} // namespace harkel
