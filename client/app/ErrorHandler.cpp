#include "ErrorHandler.h"

#include "core/Prompter.h"
#include "variant/Error.h"

#include <QLoggingCategory>
#include <QThread>

#include <cstdlib>
#include <exception>

namespace harkel {

Q_LOGGING_CATEGORY(lcErrors, "harkel.errors")

namespace {

const QString kUnhandled = QStringLiteral("خطای پیش بینی نشده رخ داد:");
const QString kTerminating = QStringLiteral("برنامه به دلیل خطای پیش بینی نشده بسته می شود:");

} // namespace

QString DescribeCurrentException()
{
    try {
        throw;
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("(unknown exception)");
    }
}

namespace {

bool g_reporting = false;

} // namespace

THarkelApplication::THarkelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
}

bool THarkelApplication::notify(QObject *receiver, QEvent *event)
{
    // The class name is static text: it stays readable when the handler
    // freed its own object before the error left it, and taking it costs
    // every event no more than a pointer read.
    const char *const className = receiver ? receiver->metaObject()->className() : "";
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportUnhandledError(QString::fromLatin1(className), DescribeCurrentException());
        return false;
    }
}

void ReportUnhandledError(const QString &Where, const QString &Message)
{
    qCCritical(lcErrors).noquote() << "unhandled error in" << Where << ":" << Message;
    // An error raised while the box is up is logged only.
    if (g_reporting || !qApp || QThread::currentThread() != qApp->thread())
        return;
    g_reporting = true;
    try {
        Prompter().MessageDlg(kUnhandled + QStringLiteral("\n") + Message, TMsgDlgType::mtError, mbOKOnly);
    } catch (...) {
        qCCritical(lcErrors) << "the error box could not be shown";
    }
    g_reporting = false;
}

void InstallTerminateHandler()
{
    std::set_terminate([] {
        QString message = QStringLiteral("std::terminate");
        if (std::current_exception())
            message = DescribeCurrentException();
        qCCritical(lcErrors).noquote() << "terminating:" << message;
        if (!g_reporting && qApp && QThread::currentThread() == qApp->thread()) {
            g_reporting = true;
            try {
                Prompter().MessageDlg(kTerminating + QStringLiteral("\n") + message, TMsgDlgType::mtError, mbOKOnly);
            } catch (...) {
            }
        }
        std::abort();
    });
}

} // namespace harkel
