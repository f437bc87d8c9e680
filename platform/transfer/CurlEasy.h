#pragma once

#include <QString>

#include <curl/curl.h>

namespace harkel {

// One libcurl easy handle, with the library initialised once per process
// before the first handle. The error buffer holds libcurl's own text of the
// last failure.
class CurlEasy {
public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(const CurlEasy &) = delete;
    CurlEasy &operator=(const CurlEasy &) = delete;

    CURL *handle() const { return m_handle; }
    // Runs the transfer; the result code of libcurl.
    CURLcode perform();
    // libcurl's detail of the last failure (English, for the log and for the
    // second line of a user message); the generic text of the code when the
    // buffer is empty.
    QString detail(CURLcode code) const;

private:
    CURL *m_handle = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};
};

} // namespace harkel
