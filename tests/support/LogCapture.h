#pragma once

// Collects the messages that the program logs to one category while it
// lives, for tests of what goes to the log rather than onto the screen.
// Messages of other categories go on to the handler that was there before.

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace harkel::test {

class LogCapture {
public:
    explicit LogCapture(const char *category) : m_category(category)
    {
        Instance() = this;
        m_previous = qInstallMessageHandler(&LogCapture::Handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        Instance() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Everything logged to the category so far, one message a line.
    QString Text() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines.join(QLatin1Char('\n'));
    }

private:
    static LogCapture *&Instance()
    {
        static LogCapture *instance = nullptr;
        return instance;
    }

    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture *self = Instance();
        if (self && context.category && qstrcmp(context.category, self->m_category) == 0) {
            QMutexLocker lock(&self->m_mutex);
            self->m_lines.append(message);
            return;
        }
        if (self && self->m_previous)
            self->m_previous(type, context, message);
    }

    const char *m_category;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace harkel::test
