#pragma once

#include "core/Prompter.h"

#include <QString>

#include <deque>
#include <vector>

namespace harkel::test {

// A prompter for tests: it records every question and answers from a
// script, in order. A question without a scripted answer, or whose answer is
// of another kind, fails the test and is answered as Escape (or Cancel)
// would. Answers left unused when the fake is destroyed fail the test too.
// Install it with harkel::ScopedPrompter.
class FakePrompter : public IPrompter {
public:
    enum class Kind { Message, PlainMessage, NotShowAgain, OpenFile, SaveFile, Folder, Print };

    struct Call {
        Kind kind;
        QString message; // the message, or a file dialog's caption
        TMsgDlgType type = TMsgDlgType::mtCustom;
        TMsgDlgButtons buttons;
        QString dir;
        QString filter;
        FilterPatterns patterns = FilterPatterns::Shown; // how a file dialog shows its filter
        QString suffix;                                  // the forced suffix of a save dialog
        int selectedFilter = 0;                          // the save dialog's preselected filter entry, from 1
        // The page range a print dialog offers (0 to 0: none) and its preset From and To.
        int minPage = 0;
        int maxPage = 0;
        int fromPage = 0;
        int toPage = 0;
    };

    ~FakePrompter() override;

    // The next message box answers with this modal result.
    FakePrompter &Answer(int modalResult);
    // The next do-not-show-again question answers so, ticking the box or not.
    FakePrompter &AnswerNotShowAgain(int modalResult, bool tick);
    // The next file or folder dialog answers with this path (empty: cancel).
    FakePrompter &AnswerPath(Kind kind, const QString &path);
    // The next print dialog is confirmed or cancelled. Confirmed with a PDF
    // file, the printer writes to that file (a test has no real printer);
    // with FromPage set, the user chose the pages FromPage to ToPage.
    FakePrompter &AnswerPrint(bool accept, const QString &pdfFile = {}, int FromPage = 0, int ToPage = 0);

    const std::vector<Call> &Calls() const { return m_calls; }
    // The messages asked so far, in order.
    QStringList Messages() const;
    bool ScriptDone() const { return m_script.empty(); }

    int MessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) override;
    void ShowMessage(const QString &Msg) override;
    QString GetOpenFileName(const QString &Caption, const QString &Dir, const QString &Filter,
                            FilterPatterns Patterns = FilterPatterns::Shown) override;
    QString GetSaveFileName(const QString &Caption, const QString &Dir, const QString &Filter) override;
    QString GetExistingDirectory(const QString &Caption, const QString &Dir) override;
    bool ExecPrintDialog(QPrinter &Printer) override;
    bool ExecPrintDialog(QPrinter &Printer, int MinPage, int MaxPage) override;

    using IPrompter::GetSaveFileName;

protected:
    int AskNotShowAgain(const QString &Msg, bool &NotShowAgain) override;
    // Answers from the script as GetSaveFileName does; what the base makes
    // of the answer (the suffix, the overwrite question) is the program's.
    QString AskSaveFileName(const QString &Caption, const QString &Dir, const QString &Filter,
                            const QString &ForcedSuffix, int SelectedFilter, FilterPatterns Patterns) override;

private:
    struct Reply {
        Kind kind;
        int result = 0;
        bool tick = false;
        QString path;
        int fromPage = 0;
        int toPage = 0;
    };
    bool Print(QPrinter &Printer, Call call);
    // The next scripted reply of the kind, or nullptr (the test fails).
    const Reply *Next(const Call &call);
    QString AskPath(Call call);

    std::vector<Call> m_calls;
    std::deque<Reply> m_script;
    Reply m_current;
};

} // namespace harkel::test
