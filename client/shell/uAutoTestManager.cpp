/*
 * Reads the test plan into a list of named sections with their detail lines, walks them with a
 * cursor, and appends timestamped lines to the test log. The cursor FSection only moves forward,
 * through GotoNextSection, and stops at the number of sections, where Eof holds. CurrentSection
 * and GetDetail read through Shown, which clamps the cursor to the last section. Each AddResult
 * opens the log for appending, writes one line and flushes, so the lines already written stay when
 * a later one fails.
 */
#include "uAutoTestManager.h"

#include "core/OrvelUtils.h"
#include "core/Prompter.h"
#include "core/dmMain.h"
#include "text/FarsiText.h"
#include "variant/DateTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace harkel {

namespace {

const QString kPlanName = QStringLiteral("TestPlan.ini");
const QString kResultName = QStringLiteral("TestResult.txt");

QString BesideSettings(const QString &name)
{
    // Takes the absolute folder of the settings file, so a relative settings name resolves against
    // the current folder.
    return QFileInfo(GetSettingsFileName()).absoluteDir().filePath(name);
}

} // namespace

QString TestPlanFileName()
{
    return BesideSettings(kPlanName);
}

QString TestPlanFileName(const QString &SettingsFileName)
{
    return QFileInfo(SettingsFileName).absoluteDir().filePath(kPlanName);
}

QString TestResultFileName()
{
    return BesideSettings(kResultName);
}

// An empty ResultFileName puts the log in the plan's folder rather than the settings folder, so a
// plan at any path keeps its log beside it.
TAutoTestManager::TAutoTestManager(const QString &TestPlaneFileName, const QString &ResultFileName)
    : FResultFileName(ResultFileName.isEmpty() ? QFileInfo(TestPlaneFileName).absoluteDir().filePath(kResultName)
                                               : ResultFileName)
{
    QFile file(TestPlaneFileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // The decoder drops a leading byte-order mark, so a plan saved with one
    // still opens with its first section.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = QString::fromUtf8(bytes).split(lineBreak);
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // A header such as "[DocSales]" gives the name "DocSales". The last character is dropped
        // whatever it is: "[Rep1" gives "Rep", and "[" alone gives an empty name.
        if (line.startsWith(QLatin1Char('[')))
            FSections.push_back({line.mid(1, line.size() - 2), {}});
        else if (!FSections.empty())
            FSections.back().Details << line;
    }
}

bool TAutoTestManager::Eof() const
{
    // FSection never goes past the count, because GotoNextSection stops there; with no sections
    // Eof holds from the start.
    return FSection >= qsizetype(FSections.size());
}

const TAutoTestManager::Section *TAutoTestManager::Shown() const
{
    if (FSections.empty())
        return nullptr;
    // The clamp keeps the last section visible after the end: with three sections and FSection at
    // 3, index 2 is shown.
    return &FSections[std::min<size_t>(size_t(FSection), FSections.size() - 1)];
}

QString TAutoTestManager::CurrentSection() const
{
    const Section *section = Shown();
    return section ? section->Name : QString();
}

QString TAutoTestManager::GetDetail() const
{
    QString text;
    if (const Section *section = Shown()) {
        for (const QString &line : section->Details)
            text += line + QStringLiteral("\r\n");
    }
    return text;
}

void TAutoTestManager::GotoNextSection()
{
    if (!Eof())
        ++FSection;
}

QString TAutoTestManager::OneLine(const QString &Mess)
{
    // A line break of any kind, with the blanks around it; a message without
    // one keeps its blanks, the trailing ones of a script result included.
    static const QRegularExpression lineBreak(QStringLiteral("\\s*[\\r\\n\\v\\f\\x{85}\\x{2028}\\x{2029}]\\s*"));
    return Mess.split(lineBreak, Qt::SkipEmptyParts).join(QStringLiteral(" / "));
}

QString TAutoTestManager::ResultLine(int Ident, const QDateTime &At, const QString &Mess)
{
    // Turns the Julian day number into a day count from the program's date epoch, the form
    // DayToJalaliText takes.
    const qint32 day = qint32(At.date().toJulianDay() - kDateTimeEpochDayNumber);
    // Indents two blanks per level, and a negative level counts as 0: level 4 gives eight blanks.
    return QString(2 * std::max(Ident, 0), QLatin1Char(' ')) + DayToJalaliText(day, true) + QStringLiteral(" - ") +
           At.time().toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char(' ') + OneLine(Mess);
}

bool TAutoTestManager::AddResult(int Ident, const QString &Mess) const
{
    QFile file(FResultFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // The marks that make a path read left to right on the screen are no
    // part of what the log says.
    const QByteArray line =
        (ResultLine(Ident, QDateTime::currentDateTime(), WithoutIsolates(Mess)) + QLatin1Char('\r')).toUtf8();
    // A short write or a failed flush returns false; the file is closed when it goes out of scope.
    return file.write(line) == line.size() && file.flush();
}

bool TAutoTestManager::CanWriteResult() const
{
    QFile file(FResultFileName);
    // Opening for appending creates a missing file but writes nothing to it.
    return file.open(QIODevice::WriteOnly | QIODevice::Append);
}

bool TAutoTestManager::CheckResultWritable() const
{
    if (CanWriteResult())
        return true;
    Prompter().MessageDlg(ResultNotWritableText(FResultFileName), TMsgDlgType::mtError, mbOKOnly);
    return false;
}

bool TAutoTestManager::AddStartHeader() const
{
    const QString stars(52, QLatin1Char('*'));
    // The && chain stops at the first line that fails, so a cut-short header returns false without
    // trying the remaining lines.
    return AddResult(0, stars) &&
           AddResult(0, QStringLiteral("******************** Start Test ********************")) && AddResult(0, stars);
}

QString TAutoTestManager::PlugInRunMessage(const QString &PlugInName)
{
    return QStringLiteral("----- ") + PlugInName + QStringLiteral(" -----");
}

QString TAutoTestManager::ScriptResultMessage(const QString &ResultMessage, int ResultCode)
{
    QString marks;
    // Codes -1 and 1 get marks that stand out in the log. For example, ("Saved", 1) gives "Saved
    // (1)  " followed by 38 "*".
    if (ResultCode == -1)
        marks = QString(38, QLatin1Char('+'));
    else if (ResultCode == 1)
        marks = QString(38, QLatin1Char('*'));
    return ResultMessage + QStringLiteral(" (") + QString::number(ResultCode) + QStringLiteral(")  ") + marks;
}

QString TAutoTestManager::ResultNotWritableText(const QString &FileName)
{
    return QStringLiteral("فایل نتیجه آزمون «%1» قابل نوشتن نیست. آزمون اجرا نشد.").arg(LeftToRightIsolate(FileName));
}

} // namespace harkel
