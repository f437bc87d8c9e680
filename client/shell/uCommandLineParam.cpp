/*
 * Answers the switch questions against the process arguments with the program name removed. Each
 * overload without arguments hands off to the one that takes an explicit list, so the same logic
 * runs on any argument list.
 */
#include "uCommandLineParam.h"

#include <QCoreApplication>

namespace harkel {

namespace {

// The arguments after the program's name.
QStringList ProgramArguments()
{
    QStringList arguments = QCoreApplication::arguments();
    // The first entry is the program itself; an empty list is left as it is.
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return arguments;
}

} // namespace

bool TCommandLineParam::FindSwitch(const QStringList &Arguments, QChar Switch)
{
    for (const QString &argument : Arguments) {
        // The argument must be exactly two characters: "/t" and "-T" match the switch 't', while
        // "/tx" or a bare "t" do not.
        if (argument.size() == 2 && (argument.at(0) == QLatin1Char('-') || argument.at(0) == QLatin1Char('/')) &&
            argument.at(1).toLower() == Switch.toLower())
            return true;
    }
    return false;
}

bool TCommandLineParam::TestPlanMode()
{
    return TestPlanMode(ProgramArguments());
}

bool TCommandLineParam::TestPlanMode(const QStringList &Arguments)
{
    return FindSwitch(Arguments, QLatin1Char('t'));
}

TLoginKind TCommandLineParam::LoginKind()
{
    return LoginKind(ProgramArguments());
}

TLoginKind TCommandLineParam::LoginKind(const QStringList &Arguments)
{
    return FindSwitch(Arguments, QLatin1Char('l')) ? TLoginKind::lkByCMD : TLoginKind::lkByGUI;
}

void TCommandLineParam::GetLoginParam(QString &UserName, QString &Password, QString &Section)
{
    GetLoginParam(ProgramArguments(), UserName, Password, Section);
}

void TCommandLineParam::GetLoginParam(const QStringList &Arguments, QString &UserName, QString &Password,
                                      QString &Section)
{
    QString *const targets[] = {&UserName, &Password, &Section};
    for (qsizetype i = 0; i < Arguments.size(); ++i) {
        // Only "/l", in either case, starts the values here; the "-l" form is not matched by this
        // comparison.
        if (Arguments.at(i).compare(QLatin1String("/l"), Qt::CaseInsensitive) != 0)
            continue;
        // For example, "/l admin" at the end sets only UserName; both the k limit and the size
        // check keep the reads inside the list.
        for (qsizetype k = 0; k < 3 && i + 1 + k < Arguments.size(); ++k)
            *targets[k] = Arguments.at(i + 1 + k);
    }
}

} // namespace harkel
