// orvane-capture: logs in and loads the module as orvane does, then makes one capture
// through the window as a clerk would, and says what was saved. For demos and tests.

#include "host/host_session.h"
#include "module/framework/application.h"
#include "tools/capture/capture_clerk.h"
#include "tools/capture/capture_dialogs.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvane-capture"));
    // Not the application display name: Qt would append it to every window title.
    orvane::Application().setTitle(QStringLiteral("Orvane"));

    // Before anything may ask, and removed only once the module is gone (below).
    auto service = std::make_unique<CaptureDialogs>();
    CaptureDialogs& dialogs = *service;
    orvane::setDialogService(std::move(service));

    int code = 1;
    {
        HostSession session;
        QCommandLineParser cli;
        cli.setApplicationDescription(QStringLiteral("Captures one concept for every contract through the module's window, "
                                                     "includes all, saves, and exits."));
        cli.addHelpOption();
        session.addOptions(cli);
        const QCommandLineOption conceptOption(QStringLiteral("concept"),
                                               QStringLiteral("The first letters of the concept's name."), QStringLiteral("text"));
        const QCommandLineOption amountOption(QStringLiteral("amount"), QStringLiteral("The quantity or value."),
                                              QStringLiteral("number"));
        const QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                                  QStringLiteral("Save a picture of the window at the end."), QStringLiteral("file"));
        for (const QCommandLineOption* option : {&conceptOption, &amountOption, &screenshotOption})
            cli.addOption(*option);
        cli.process(app);
        if (cli.value(conceptOption).trimmed().isEmpty() || cli.value(amountOption).isEmpty()) {
            reportHostError(QStringLiteral("--concept TEXT and --amount NUMBER are needed"), false);
            return 2;
        }

        QString error;
        if (!session.start(cli, false, &error)) {
            reportHostError(error, false);
        } else {
            HostWindow& window = session.window();
            dialogs.setForm(window.masterForm());
            window.show();
            const CaptureRequest request{cli.value(conceptOption), cli.value(amountOption), cli.value(screenshotOption)};
            QTimer::singleShot(0, &window, [&] {
                QTextStream out(stdout);
                code = captureAsClerk(window, dialogs, request, out);
                // Pending novelties of a failed run are discarded by the answer to the close's question.
                window.close();
                dialogs.setForm(nullptr);
                QCoreApplication::exit(code);
            });
            app.exec();
        }
    }
    orvane::setDialogService(nullptr);
    return code;
}
