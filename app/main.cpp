#include "ui/aboutbox.h"
#include "ui/crashreporter.h"
#include "ui/paramsdialog.h"
#include "ui/settingsdialog.h"
#include "settings/settingsstore.h"
#include "common/engineclock.h"
#include "ui/mainwindow.h"
#include "common/operationlog.h"
#include "common/platformservices.h"
#include "buslink/qtseriallink.h"
#include "update/selfreplace.h"
#include "update/updateconfig.h"
#include "ui/siteactions.h"
#include "ui/widgetdialogs.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QString logPath;
    QString siteFile;
    {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Korvel"));
        QCoreApplication::setApplicationVersion(ProgramVersion);
        // The replacement step of an update opens no window: it runs before
        // the GUI application exists, so it also works without a display.
        // A package manager replaces a packaged program itself.
        SystemPlatformServices platform;
        if (!KORVEL_PACKAGED &&
            RunReplacementStep(QCoreApplication::applicationFilePath(), platform,
                               ReplacementWaitMs))
            return 0;

        // --help and --version answer without a display too.
        QCommandLineParser parser;
        parser.setApplicationDescription(
            QStringLiteral("Programs the door stations of a QBX:BUS intercom through a serial "
                           "interface box."));
        parser.addHelpOption();
        parser.addVersionOption();
        const QCommandLineOption logOption(
            QStringLiteral("log"),
            QStringLiteral("Append every line of the operation log to FILE as well."),
            QStringLiteral("FILE"));
        parser.addOption(logOption);
        parser.addPositionalArgument(QStringLiteral("FILE"),
                                     QStringLiteral("A site file (.qbxsite) to open."),
                                     QStringLiteral("[FILE]"));
        parser.process(core);
        if (parser.positionalArguments().size() > 1) {
            QTextStream(stderr) << "Korvel: only one site file can be opened." << Qt::endl;
            return 2;
        }
        logPath = parser.value(logOption);
        siteFile = parser.positionalArguments().value(0);
    }

    KorvelApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvel"));
    QApplication::setApplicationVersion(ProgramVersion);

    SystemPlatformServices platform;

    OperationLog log;
    if (!logPath.isEmpty() && !log.mirrorTo(logPath))
        QTextStream(stderr) << "Korvel: cannot write the log file " << logPath << Qt::endl;

    RealClock clock;
    QtSerialLink port;
    QtSerialLink scanPort;
    WidgetDialogs dialogs;
    const QString settingsPath = ProgramSettingsPath(QCoreApplication::applicationFilePath());
    CrashReporter reporter(settingsPath, &log);
    app.setCrashReporter(&reporter);

    // The windows in their order: main window, settings, parameters, About.
    TForm1 form1({log, clock, port, scanPort, dialogs, platform, settingsPath,
                  QCoreApplication::applicationDirPath(), BuiltInUpdatePublicKeys(),
                  bool(KORVEL_PACKAGED)});
    dialogs.setParent(&form1);
    TForm3 form3({form1.settings(), form1.engineTimers(), dialogs, log, &reporter}, &form1);
    TForm2 form2(dialogs, form1.session().paramBlock(), &form1);
    TForm4 form4(&form1);
    form1.setDialogs(&form3, &form2, &form4);
    // A double click on a site file starts the program with it; a file that
    // cannot be opened is reported and the program starts empty.
    if (!siteFile.isEmpty())
        form1.siteActions().openFile(siteFile);
    form1.show();
    return app.exec();
}
