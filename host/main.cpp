// SPDX-License-Identifier: Apache-2.0
// orvane: the host that loads a capture module, hands it the login and embeds its window.

#include "host/host_application.h"
#include "host/host_session.h"
#include "module/framework/application.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv)
{
    HostApplication app(argc, argv, QStringLiteral("orvane"));
    HostSession session(true);
    QCommandLineParser cli;
    cli.setApplicationDescription(
        QCoreApplication::translate("main", "Loads a capture module of the payroll suite and embeds its window."));
    cli.addHelpOption();
    cli.addVersionOption();
    session.addOptions(cli);
    QCommandLineOption smokeOption(
        QStringLiteral("smoke"),
        QCoreApplication::translate("main", "Load, resize, and close again; prints what it did."));
    QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QCoreApplication::translate("main", "With --smoke: save a picture of the window."),
        QCoreApplication::translate("main", "file"));
    // For the tests and scripts that check an installation, not for a clerk's --help.
    for (QCommandLineOption* option : {&smokeOption, &screenshotOption}) {
        option->setFlags(QCommandLineOption::HiddenFromHelp);
        cli.addOption(*option);
    }
    app.process(cli);
    // Not the application display name: Qt would append it to every window title.
    orvane::Application().setTitle(QStringLiteral("Orvane"));

    const bool gui = !cli.isSet(smokeOption);
    QString error;
    if (!session.start(cli, true, &error)) {
        if (!error.isEmpty())
            reportHostError(error, gui);
        return 1;
    }
    HostWindow& window = session.window();
    window.show();

    if (cli.isSet(smokeOption)) {
        // Load, embed, resize through the module's entry, close: what a smoke test checks.
        QTimer::singleShot(200, &window, [&] {
            // Where the window opened, beside the room its screen gives.
            const QRect shown = window.frameGeometry();
            const QRect room = window.screen()->availableGeometry();
            QTextStream(stdout) << "shown " << shown.width() << "x" << shown.height() << "+" << shown.x() << "+"
                                << shown.y() << " on " << room.width() << "x" << room.height() << "+" << room.x() << "+"
                                << room.y() << "\n";
            window.resize(1000, 760);
            QTextStream(stdout) << "embedded " << window.embedded()->metaObject()->className() << " in "
                                << window.size().width() << "x" << window.size().height() << "\n";
            QTextStream(stdout) << "company " << orvane::Application().Tag() << "\n";
            // Whether the window shows the icon the menu entry does, as a desktop draws it.
            const bool installedIcon =
                window.windowIcon().pixmap(32).toImage() == HostApplication::installedIcon().pixmap(32).toImage()
                && !window.windowIcon().isNull();
            QTextStream(stdout) << "window icon " << (installedIcon ? "orvane" : "other") << ", desktop file "
                                << QGuiApplication::desktopFileName() << "\n";
            QTimer::singleShot(200, &window, [&] {
                QTextStream(stdout) << "module window " << window.embedded()->width() << "x"
                                    << window.embedded()->height() << "\n";
                if (cli.isSet(screenshotOption)) {
                    const bool saved = window.grab().save(cli.value(screenshotOption));
                    QTextStream(stdout) << (saved ? "screenshot " : "could not write ") << cli.value(screenshotOption)
                                        << "\n";
                }
                window.close();
            });
        });
    }
    const int result = app.gui().exec();
    session.rememberCompany();
    window.unloadModule();
    return result;
}
