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
    const QString file = QDir::toNativeSeparators(info.FileName());
    // With other profiles beside it (one of the user's own server, saved as
    // "-"), the start page offers a choice and preselects the first name,
    // which need not be this one: say which to choose.
    QStringList others = harkel::TSysInfo(info.FileName()).SectionList();
    others.removeAll(info.Section());
    if (!others.isEmpty())
        std::fprintf(stderr,
                     "harkel-demo-profile: the settings file holds other profiles too (%s); on the start page choose "
                     "\"%s\" under \"مقصد:\", or delete %s to keep only this one\n",
                     others.join(QStringLiteral(", ")).toUtf8().constData(), info.Section().toUtf8().constData(),
                     file.toUtf8().constData());
    std::printf("%s\n", file.toUtf8().constData());
    return 0;
}
