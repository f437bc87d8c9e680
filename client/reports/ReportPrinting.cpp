/*
 * Sets, during static initialization, the report layer's print-dialog hook to a lambda running
 * Prompter().ExecPrintDialog on the given printer.
 */
#include "reports/ReportPrinting.h"

#include "core/Prompter.h"
#include "report/ReportExport.h"

namespace harkel {

void InstallReportPrintPrompter()
{
    SetPrintDialogHook([](QPrinter &printer) { return Prompter().ExecPrintDialog(printer); });
}

namespace {
const bool kInstalled = [] {
    InstallReportPrintPrompter();
    return true;
}();
} // namespace

} // namespace harkel
