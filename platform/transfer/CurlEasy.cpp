#include "transfer/CurlEasy.h"

#include <mutex>
#include <new>

namespace harkel {

namespace {

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlEasy::CurlEasy()
{
    InitCurlOnce();
    m_handle = curl_easy_init();
    if (!m_handle)
        throw std::bad_alloc();
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    // Each handle makes one transfer: the connection is closed (SMTP's QUIT,
    // FTP's QUIT) inside perform(), on the worker thread, rather than when
    // the handle is freed on the caller's thread.
    curl_easy_setopt(m_handle, CURLOPT_FORBID_REUSE, 1L);
}

CurlEasy::~CurlEasy()
{
    curl_easy_cleanup(m_handle);
}

CURLcode CurlEasy::perform()
{
    m_error[0] = '\0';
    return curl_easy_perform(m_handle);
}

QString CurlEasy::detail(CURLcode code) const
{
    if (m_error[0])
        return QString::fromUtf8(m_error).trimmed();
    return QString::fromUtf8(curl_easy_strerror(code));
}

} // namespace harkel
