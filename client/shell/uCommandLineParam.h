#pragma once

// The program's command-line switches. A switch is one whole argument made of
// "-" or "/" and its letter, in either case ("-t", "/T"); "-test" is not one.
// The overloads without arguments read the program's own command line; the
// others take the arguments after the program's name.

#include <QString>
#include <QStringList>

namespace harkel {

enum class TLoginKind { lkByCMD, lkByGUI };

class TCommandLineParam {
public:
    TCommandLineParam() = delete;

    // True when the switch t is given: run the test plan after the login.
    static bool TestPlanMode();
    static bool TestPlanMode(const QStringList &Arguments);

    // lkByCMD when the switch l is given, otherwise lkByGUI.
    static TLoginKind LoginKind();
    static TLoginKind LoginKind(const QStringList &Arguments);

    // After each argument "/l" (either case) the next three arguments, as
    // far as they exist, set UserName, Password and Section; a later "/l"
    // wins. Values that do not follow are left as they were.
    static void GetLoginParam(QString &UserName, QString &Password, QString &Section);
    static void GetLoginParam(const QStringList &Arguments, QString &UserName, QString &Password, QString &Section);

    // True when one argument is the switch: "-" or "/" and Switch, in either case.
    static bool FindSwitch(const QStringList &Arguments, QChar Switch);
};

} // namespace harkel
