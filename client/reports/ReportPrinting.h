#pragma once

namespace harkel {

// Routes the report layer's print dialog through the program's prompter, so
// printing a report asks the same way every other modal question is asked
// (and tests can script the answer). Done when the library loads; calling
// it again restores it.
void InstallReportPrintPrompter();

} // namespace harkel
