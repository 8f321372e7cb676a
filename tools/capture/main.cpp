// SPDX-License-Identifier: Apache-2.0
// orvane-capture: logs in and loads the module as orvane does, then makes one capture
// through the window as a clerk would, and says what was saved. For demos and tests.

#include "host/host_application.h"
#include "host/host_session.h"
#include "module/framework/application.h"
#include "tools/capture/capture_clerk.h"
#include "tools/capture/capture_dialogs.h"
#include "tools/capture/report_lines.h"

#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

#include <optional>

// Runs one capture from the command line to the exit code. The options are checked first, then the
// dialog service is installed, the session is started, and the capture itself runs from inside the
// event loop. The inner block sets the order of teardown: the session ends with it, while the
// report and the dialog service are still there to serve whatever is asked on the way out. The
// exit code is 2 for a wrong option value caught here, 1 when the session does not start, and
// otherwise what the capture returned.
int main(int argc, char** argv)
{
    HostApplication app(argc, argv, QStringLiteral("orvane-capture"), QStringLiteral("orvane-capture"));
    const auto translated = [](const char* text) { return QCoreApplication::translate("main", text); };
    int code = 1;
    // Outlives the block: the dialog service, which uses it, goes only after the module.
    QTextStream out(stdout);
    std::optional<ReportLines> report;
    {
        // Declared first in the block, so it is destroyed last, after the request and the parser.
        HostSession session;
        QCommandLineParser cli;
        cli.setApplicationDescription(
            translated(QT_TRANSLATE_NOOP("main",
                                         "Captures one concept for every contract through the module's window, "
                                         "includes all, saves, and exits.")));
        cli.addHelpOption();
        cli.addVersionOption();
        // The session's own options join the same parser, which start() reads again below.
        session.addOptions(cli);
        const QCommandLineOption conceptOption(
            QStringLiteral("concept"),
            translated(QT_TRANSLATE_NOOP("main", "The first letters of the concept's name.")),
            translated(QT_TRANSLATE_NOOP("main", "text")));
        const QCommandLineOption amountOption(QStringLiteral("amount"),
                                              translated(QT_TRANSLATE_NOOP("main", "The quantity or value.")),
                                              translated(QT_TRANSLATE_NOOP("main", "number")));
        const QCommandLineOption screenshotOption(
            QStringLiteral("screenshot"),
            translated(QT_TRANSLATE_NOOP("main", "Save a picture of the window at the end.")),
            translated(QT_TRANSLATE_NOOP("main", "file")));
        const QCommandLineOption timeoutOption(
            QStringLiteral("timeout"),
            translated(
                QT_TRANSLATE_NOOP("main", "Give up any wait on the server after this many seconds (default 60).")),
            translated(QT_TRANSLATE_NOOP("main", "seconds")), QStringLiteral("60"));
        const QCommandLineOption duplicatesOption(
            QStringLiteral("duplicates"),
            translated(QT_TRANSLATE_NOOP(
                "main",
                "What to do with novelties already saved for the same contract, concept and payment day: "
                "refuse (save nothing, exit 1), skip (save the others) or save (save them all). Default: refuse.")),
            QStringLiteral("refuse|skip|save"), QStringLiteral("refuse"));
        const QCommandLineOption reportOption(
            QStringLiteral("report"),
            translated(
                QT_TRANSLATE_NOOP("main",
                                  "How the lines are printed: text, in the user's language (the default), or plain, "
                                  "in fixed English for scripts.")),
            translated(QT_TRANSLATE_NOOP("main", "form")), QStringLiteral("text"));
        for (const QCommandLineOption* option :
             {&conceptOption, &amountOption, &screenshotOption, &timeoutOption, &duplicatesOption, &reportOption})
            cli.addOption(*option);
        // Prints and exits by itself for --help, --version or an unknown option, so the checks
        // below see only a well-formed command line.
        app.process(cli);
        const QString form = cli.value(reportOption);
        if (form != QLatin1String("text") && form != QLatin1String("plain")) {
            reportHostError(translated(QT_TRANSLATE_NOOP("main", "--report takes text or plain, not %1")).arg(form),
                            false);
            return 2;
        }
        // A concept made only of blanks is refused too, while the amount only has to be non-empty
        // here: its checks run when it is typed in the window.
        if (cli.value(conceptOption).trimmed().isEmpty() || cli.value(amountOption).isEmpty()) {
            reportHostError(translated(QT_TRANSLATE_NOOP("main", "--concept TEXT and --amount NUMBER are needed")),
                            false);
            return 2;
        }
        const QString duplicates = cli.value(duplicatesOption);
        // The match is exact, case included: "Skip" is turned away.
        if (!QStringList{QStringLiteral("refuse"), QStringLiteral("skip"), QStringLiteral("save")}.contains(
                duplicates)) {
            reportHostError(translated(QT_TRANSLATE_NOOP("main", "--duplicates takes refuse, skip or save")), false);
            return 2;
        }
        // Built only now because its form comes from an option; the messages above therefore go
        // through reportHostError instead.
        report.emplace(out, form == QLatin1String("plain") ? ReportLines::Form::Plain : ReportLines::Form::Translated);
        // Not the application display name: Qt would append it to every window title.
        orvane::Application().setTitle(QStringLiteral("Orvane"));

        // Before anything may ask, and removed only once the module is gone (below).
        auto service = std::make_unique<CaptureDialogs>(*report);
        // Taken before the move below. Ownership passes to the framework but the object stays
        // where it is, so the reference holds until the service is replaced at the end.
        CaptureDialogs& dialogs = *service;
        dialogs.setTimeout(cli.value(timeoutOption).toInt());
        orvane::setDialogService(std::move(service));

        QString error;
        // On failure the event loop is never entered and code keeps its initial 1.
        if (!session.start(cli, false, &error)) {
            reportHostError(error, false);
        } else {
            HostWindow& window = session.window();
            dialogs.setForm(window.masterForm());
            window.show();
            const CaptureRequest request{cli.value(conceptOption), cli.value(amountOption), cli.value(screenshotOption),
                                         duplicates};
            // Fires once exec() below is running, so the capture works with a live event loop. The
            // captures by reference are sound because exec() does not return before this scope's
            // variables are done with.
            QTimer::singleShot(0, &window, [&] {
                code = captureAsClerk(window, dialogs, request, *report);
                // Pending novelties of a failed run are discarded by the answer to the close's question.
                window.close();
                // After the close, whose question may still need the form, and before the session
                // goes, so that no later box looks for a contract in a form that is gone.
                dialogs.setForm(nullptr);
                QCoreApplication::exit(code);
            });
            // The result of exec() is not used: the lambda has already stored the capture's in
            // code, so a quit set off by closing the last window cannot change it.
            app.gui().exec();
        }
    }
    // Destroys the service, and with it the object that dialogs referred to; it must stay after
    // the block, when the session has ended.
    orvane::setDialogService(nullptr);
    return code;
}
