#pragma once

#include <QString>
#include <stdexcept>

namespace harkel {

// The base of the program's own exceptions. The message is the text shown to
// the user (Persian); what() gives it as UTF-8 for logs.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace harkel
