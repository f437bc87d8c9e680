// harkel-demo-profile: writes one server profile into the settings file the
// program next to it reads, for the demo script.
//
//   harkel-demo-profile --name Demo --host 127.0.0.1 --port 5010
//                       [--sysname Demo] [--user ZTVer3] [--password 7093]

#include "core/dmMain.h"
#include "text/FarsiText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The program's name, so both find the same settings file.
    QCoreApplication::setApplicationName(QStringLiteral("harkel"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("profile name"), QStringLiteral("name"),
                                  QStringLiteral("Demo"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("server host"), QStringLiteral("host"),
                                  QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("server port"), QStringLiteral("port"));
    const QCommandLineOption sysName(QStringLiteral("sysname"), QStringLiteral("system name"), QStringLiteral("name"),
                                     QStringLiteral("Demo"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("connection user"), QStringLiteral("user"),
                                  QStringLiteral("ZTVer3"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("connection password"),
                                      QStringLiteral("password"), QStringLiteral("7093"));
    parser.addOptions({name, host, port, sysName, user, password});
    parser.process(app);

    bool ok = false;
    const int portValue = parser.value(port).toInt(&ok);
    if (!ok || portValue <= 0 || portValue > 65535) {
        std::fprintf(stderr, "harkel-demo-profile: --port must be a port number\n");
        return 2;
    }
    harkel::TSysInfo info;
    info.SetSection(parser.value(name));
    info.SetSysName(parser.value(sysName));
    info.SetHostName(parser.value(host));
    info.SetHostPort(portValue);
    info.SetHostUserName(parser.value(user));
    if (!info.Save(parser.value(password))) {
        // A terminal shows the marks that isolate the file's name as they are.
        std::fprintf(stderr, "harkel-demo-profile: %s\n",
                     harkel::WithoutIsolates(info.ErrorMessage()).toUtf8().constData());
        return 1;
    }
    std::printf("%s\n", QDir::toNativeSeparators(info.FileName()).toUtf8().constData());
    return 0;
}
