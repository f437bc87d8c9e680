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

// The text of the exception being handled, for the user: an Error's message,
// another standard exception's what(), or "خطای ناشناخته". Call it only
// inside a catch block.
inline QString CurrentExceptionText()
{
    try {
        throw;
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("خطای ناشناخته");
    }
}

} // namespace harkel
