// korvel-cli: the bus operations of Korvel from the command line, on the
// same engine as the window, for scripts and production lines.
#include "cli/cliargs.h"
#include "cli/clisession.h"
#include "common/platformservices.h"
#include "settings/settingsstore.h"
#include "update/selfreplace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <memory>

#include <cstdio>

namespace
{

void printTo(FILE *stream, const QString &text)
{
    SystemPlatformServices().writeText(stream, text);
}

} // namespace

int main(int argc, char *argv[])
{
    // Parsed before the application that runs: the subcommand decides which
    // one that is, and common options may come before it. Qt decodes the
    // arguments, as the platform gives them.
    QStringList args;
    {
        QCoreApplication core(argc, argv);
        args = QCoreApplication::arguments().mid(1);
    }
    CliOptions options;
    QString error;
    if (!ParseCliArgs(args, options, error)) {
        printTo(stderr, QStringLiteral("korvel-cli: ") + error +
                            QStringLiteral("\nTry \"korvel-cli --help\".\n"));
        // The result line, except where standard output is the phone list.
        if (options.command != QLatin1String("read") || !options.output.isEmpty())
            printTo(stdout, QStringLiteral("> FAILED: korvel-cli: ") + error + QLatin1Char('\n'));
        return Exit::BadInput;
    }
    if (options.help) {
        printTo(stdout, UsageText(options.command));
        return Exit::Done;
    }
    if (options.version) {
        printTo(stdout, QStringLiteral("korvel-cli ") + ProgramVersion + QLatin1Char('\n'));
        return Exit::Done;
    }

    // The report lays out text, which takes fonts: a GUI application, on
    // no display.
    const bool report = options.command == QLatin1String("report");
    if (report && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app = report ? std::make_unique<QGuiApplication>(argc, argv)
                                                   : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvel-cli"));

    // The window's settings file: Korvel.x64.ini beside Korvel.x64.exe,
    // which is installed beside this program.
    QString settingsPath = options.iniPath;
    if (settingsPath.isEmpty()) {
        settingsPath = ProgramSettingsPath(QDir(QCoreApplication::applicationDirPath())
                                            .filePath(QStringLiteral("Korvel.x64.exe")));
    } else if (!QFileInfo(settingsPath).isFile()) {
        const QString why = QStringLiteral("--ini: %1 is not a readable file")
                                .arg(QDir::toNativeSeparators(settingsPath));
        printTo(stderr, QStringLiteral("korvel-cli: ") + why + QLatin1Char('\n'));
        if (options.command != QLatin1String("read") || !options.output.isEmpty())
            printTo(stdout, QStringLiteral("> FAILED: korvel-cli: ") + why + QLatin1Char('\n'));
        return Exit::BadInput;
    }

    CliSession session(options, settingsPath);
    return session.run();
}
