#pragma once

#include <xlsxwriter.h>

#include <utility>

namespace harkel::xlsx {

// A libxlsxwriter workbook that is closed on every path; the library frees
// it in the close. close() hands back the close's error, where the library
// reports most of its write failures.
class OpenWorkbook {
public:
    explicit OpenWorkbook(lxw_workbook *wb) : m_wb(wb) {}
    ~OpenWorkbook()
    {
        if (m_wb)
            workbook_close(m_wb);
    }
    OpenWorkbook(const OpenWorkbook &) = delete;
    OpenWorkbook &operator=(const OpenWorkbook &) = delete;
    lxw_workbook *get() const { return m_wb; }
    lxw_error close() { return workbook_close(std::exchange(m_wb, nullptr)); }

private:
    lxw_workbook *m_wb;
};

} // namespace harkel::xlsx
