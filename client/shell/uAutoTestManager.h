#pragma once

// The test plan "TestPlan.ini" and the test log "TestResult.txt".
//
// The plan is read once: UTF-8, every line trimmed, empty lines skipped. A
// line starting with "[" opens a section named by the line without its first
// and last character; the other lines are the details of the latest section,
// and lines before the first section are ignored. Names may repeat.
//
// The log is appended, never truncated, in UTF-8; every line ends with a
// carriage return alone: 2 x level blanks, today's padded Jalali date, " - ",
// the time "hh:mm:ss.zzz", a blank and the message, its own line breaks
// written as " / ".

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace harkel {

// The folder that holds the settings file holds the plan and the log too.
QString TestPlanFileName();
QString TestResultFileName();
// The plan beside the settings file given.
QString TestPlanFileName(const QString &SettingsFileName);

class TAutoTestManager {
public:
    // Reads the plan; a missing or unreadable file gives an empty plan. The
    // log is ResultFileName, or "TestResult.txt" beside the plan when empty.
    explicit TAutoTestManager(const QString &TestPlaneFileName, const QString &ResultFileName = {});

    bool Eof() const;
    // The current section's name; after the end the last one's, with no
    // sections the empty text.
    QString CurrentSection() const;
    // The current section's detail lines, each followed by a line break
    // ("\r\n"); after the end the last section's, with no sections empty.
    QString GetDetail() const;
    void GotoNextSection();

    QString ResultFileName() const { return FResultFileName; }
    // Appends one line to the log; false when it could not be written.
    bool AddResult(int Ident, const QString &Mess) const;
    // True when the log can be appended to (it is created when missing).
    bool CanWriteResult() const;
    // CanWriteResult, and when it fails the error is shown to the user:
    // a run that could log nothing must not run at all.
    bool CheckResultWritable() const;

    // The three lines that open a run, at level 0.
    bool AddStartHeader() const;

    // One log line, without its carriage return, for the given moment; the
    // message goes on it as OneLine gives it.
    static QString ResultLine(int Ident, const QDateTime &At, const QString &Mess);
    // The message on one line: the parts between its line breaks (of any
    // kind, with the blanks around them) joined by " / ", so that a reader
    // still sees where a line ended; breaks at its ends, or one after
    // another, leave no empty part.
    static QString OneLine(const QString &Mess);
    // "----- " + name + " -----", logged before each plug-in run.
    static QString PlugInRunMessage(const QString &PlugInName);
    // "%s (%d)  %s": a script command's result message, its code and the
    // marks (38 "+" for -1, 38 "*" for 1, none otherwise).
    static QString ScriptResultMessage(const QString &ResultMessage, int ResultCode);
    // The message shown when the log cannot be written and nothing runs.
    static QString ResultNotWritableText(const QString &FileName);

private:
    struct Section {
        QString Name;
        QStringList Details;
    };
    const Section *Shown() const;

    std::vector<Section> FSections;
    qsizetype FSection = 0;
    QString FResultFileName;
};

} // namespace harkel
