/*
 * Implements the scripted test prompter. Each dialog method builds a Call describing the question
 * and hands it to Next. Next records the Call and pops the front Reply of the script only if its
 * kind matches. Answer methods append to the back of the script, so replies are used in the order
 * they were scripted. When Next yields nothing, each dialog returns what a dismissed dialog would:
 * Escape's result or Cancel, an empty path, or false. The destructor reports every reply still
 * queued.
 */
#include "FakePrompter.h"

#include <QPrinter>

#include <gtest/gtest.h>

namespace harkel::test {

namespace {

// Names a kind for failure messages; the fallback "?" is reached only for a value outside the
// enum.
const char *KindName(FakePrompter::Kind kind)
{
    switch (kind) {
    case FakePrompter::Kind::Message:
        return "message box";
    case FakePrompter::Kind::PlainMessage:
        return "plain message";
    case FakePrompter::Kind::NotShowAgain:
        return "do-not-show-again question";
    case FakePrompter::Kind::OpenFile:
        return "open-file dialog";
    case FakePrompter::Kind::SaveFile:
        return "save-file dialog";
    case FakePrompter::Kind::Folder:
        return "folder dialog";
    case FakePrompter::Kind::Print:
        return "print dialog";
    }
    return "?";
}

} // namespace

FakePrompter::~FakePrompter()
{
    // Each leftover reply fails the test on its own, so two unused Answer calls give two failures.
    for (const Reply &reply : m_script)
        ADD_FAILURE() << "scripted answer to a " << KindName(reply.kind) << " was never asked for";
}

FakePrompter &FakePrompter::Answer(int modalResult)
{
    // A message box reply carries only the modal result; its tick and path stay unset.
    m_script.push_back({Kind::Message, modalResult, false, {}});
    return *this;
}

FakePrompter &FakePrompter::AnswerNotShowAgain(int modalResult, bool tick)
{
    m_script.push_back({Kind::NotShowAgain, modalResult, tick, {}});
    return *this;
}

FakePrompter &FakePrompter::AnswerPath(Kind kind, const QString &path)
{
    m_script.push_back({kind, 0, false, path});
    return *this;
}

FakePrompter &FakePrompter::AnswerPrint(bool accept, const QString &pdfFile, int FromPage, int ToPage)
{
    // Acceptance becomes result 1 or 0, which Print reads as confirmed or cancelled.
    m_script.push_back({Kind::Print, accept ? 1 : 0, false, pdfFile, FromPage, ToPage});
    return *this;
}

QStringList FakePrompter::Messages() const
{
    QStringList messages;
    for (const Call &call : m_calls)
        messages.append(call.message);
    return messages;
}

const FakePrompter::Reply *FakePrompter::Next(const Call &call)
{
    // Recorded before the script is checked, so Calls and Messages also list questions that failed
    // the test.
    m_calls.push_back(call);
    if (m_script.empty()) {
        ADD_FAILURE() << "unscripted " << KindName(call.kind) << ": " << call.message.toStdString();
        return nullptr;
    }
    // A mismatched reply is not popped: it stays at the front for the next question, and if
    // nothing takes it, the destructor reports it too.
    if (m_script.front().kind != call.kind) {
        ADD_FAILURE() << "a " << KindName(call.kind) << " was asked where the script answers a "
                      << KindName(m_script.front().kind) << ": " << call.message.toStdString();
        return nullptr;
    }
    // Copied out before pop_front so the returned pointer stays valid after the deque drops the
    // element; it holds until the next call to Next overwrites m_current.
    m_current = m_script.front();
    m_script.pop_front();
    return &m_current;
}

int FakePrompter::MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    const Reply *reply = Next({Kind::Message, Msg, DlgType, Buttons, {}, {}});
    if (!reply) {
        // With no usable reply, the box answers with the Escape result for these buttons, or with
        // mrCancel when the buttons give mrNone.
        const int escape = EscapeResult(Buttons);
        return escape != mrNone ? escape : mrCancel;
    }
    return reply->result;
}

void FakePrompter::ShowMessage(const QString &Msg)
{
    // Nothing to answer but OK: recorded only.
    m_calls.push_back({Kind::PlainMessage, Msg, TMsgDlgType::mtCustom, mbOKOnly, {}, {}});
}

int FakePrompter::AskNotShowAgain(const QString &Msg, bool &NotShowAgain)
{
    const Reply *reply = Next({Kind::NotShowAgain, Msg, TMsgDlgType::mtWarning, mbYesNo, {}, {}});
    // A failed question returns mrCancel and leaves NotShowAgain as the caller set it.
    if (!reply)
        return mrCancel;
    NotShowAgain = reply->tick;
    return reply->result;
}

QString FakePrompter::AskPath(Call call)
{
    const Reply *reply = Next(call);
    // A failed question yields an empty path, the same answer as a cancelled dialog.
    return reply ? reply->path : QString();
}

QString FakePrompter::GetOpenFileName(const QString &Caption, const QString &Dir, const QString &Filter,
                                      FilterPatterns Patterns)
{
    Call call{Kind::OpenFile, Caption, TMsgDlgType::mtCustom, {}, Dir, Filter};
    call.patterns = Patterns;
    return AskPath(call);
}

QString FakePrompter::GetSaveFileName(const QString &Caption, const QString &Dir, const QString &Filter)
{
    return AskPath({Kind::SaveFile, Caption, TMsgDlgType::mtCustom, {}, Dir, Filter});
}

QString FakePrompter::AskSaveFileName(const QString &Caption, const QString &Dir, const QString &Filter,
                                      const QString &ForcedSuffix, int SelectedFilter, FilterPatterns Patterns)
{
    Call call{Kind::SaveFile, Caption, TMsgDlgType::mtCustom, {}, Dir, Filter};
    call.patterns = Patterns;
    call.suffix = ForcedSuffix;
    call.selectedFilter = SelectedFilter;
    return AskPath(call);
}

QString FakePrompter::GetExistingDirectory(const QString &Caption, const QString &Dir)
{
    return AskPath({Kind::Folder, Caption, TMsgDlgType::mtCustom, {}, Dir, {}});
}

bool FakePrompter::ExecPrintDialog(QPrinter &Printer)
{
    return Print(Printer, {Kind::Print, {}, TMsgDlgType::mtCustom, {}, {}, {}});
}

bool FakePrompter::ExecPrintDialog(QPrinter &Printer, int MinPage, int MaxPage)
{
    Call call{Kind::Print, {}, TMsgDlgType::mtCustom, {}, {}, {}};
    call.minPage = MinPage;
    call.maxPage = MaxPage;
    // The printer's preset range is recorded so a test can check what the dialog was offered.
    call.fromPage = Printer.fromPage();
    call.toPage = Printer.toPage();
    return Print(Printer, call);
}

bool FakePrompter::Print(QPrinter &Printer, Call call)
{
    const Reply *reply = Next(call);
    // Only a confirmed reply with a file redirects output to PDF; a cancelled or missing reply
    // leaves the printer untouched.
    if (reply && reply->result != 0 && !reply->path.isEmpty()) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(reply->path);
    }
    // A fromPage of 0 keeps the range the program set. For example, AnswerPrint(true, "out.pdf",
    // 2, 3) sets a page range of 2 to 3.
    if (reply && reply->result != 0 && reply->fromPage > 0) {
        Printer.setPrintRange(QPrinter::PageRange);
        Printer.setFromTo(reply->fromPage, reply->toPage);
    }
    return reply && reply->result != 0;
}

} // namespace harkel::test
