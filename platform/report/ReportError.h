#pragma once

#include "variant/Error.h"

namespace harkel {

// A fault of a report: a malformed template, a script or expression error, a
// missing field. The message is the Persian text for the user; line() is the
// line of the template or the script where it was found, 0 when unknown.
class ReportError : public Error {
public:
    explicit ReportError(const QString &message, int line = 0) : Error(message), m_line(line) {}
    int line() const noexcept { return m_line; }

private:
    int m_line;
};

} // namespace harkel
