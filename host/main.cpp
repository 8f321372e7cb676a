// orvane: the host that loads a capture module, hands it the login and embeds its window.

#include "host/host_window.h"
#include "host/module_library.h"
#include "host/scripted_capture.h"

#include "module/framework/application.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QString defaultModulePath()
{
    // Built side by side: bin/orvane and lib/DUzOzaru.so.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../lib/DUzOzaru.so"));
}

void report(const QString& text, bool gui)
{
    std::fprintf(stderr, "orvane: %s\n", text.toLocal8Bit().constData());
    if (gui)
        QMessageBox::critical(nullptr, QStringLiteral("Orvane"), text);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvane"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Loads a capture module of the payroll suite and embeds its window."));
    cli.addHelpOption();
    const QCommandLineOption moduleOption(QStringLiteral("module"), QStringLiteral("The module to load."), QStringLiteral("path"),
                                          defaultModulePath());
    const QCommandLineOption protocolOption(QStringLiteral("protocol"), QStringLiteral("sqlite or postgresql."),
                                            QStringLiteral("name"), QStringLiteral("sqlite"));
    const QCommandLineOption aliasOption(QStringLiteral("alias"),
                                         QStringLiteral("The SQLite file, or a libpq connection string or service name."),
                                         QStringLiteral("alias"));
    const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("PostgreSQL host[:port]."), QStringLiteral("host"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("User code."), QStringLiteral("code"));
    const QCommandLineOption companyOption(QStringLiteral("company"), QStringLiteral("Company code."), QStringLiteral("code"),
                                           QStringLiteral("1"));
    const QCommandLineOption filterOption(QStringLiteral("filter"), QStringLiteral("Filter parameters for the module."),
                                          QStringLiteral("text"));
    const QCommandLineOption localeOption(QStringLiteral("locale"), QStringLiteral("Locale such as es_CO (default: the system's)."),
                                          QStringLiteral("name"));
    const QCommandLineOption passwordStdin(QStringLiteral("password-stdin"),
                                           QStringLiteral("Read the password as one line from standard input."));
    const QCommandLineOption smokeOption(QStringLiteral("smoke"),
                                         QStringLiteral("Load, resize, and close again; prints what it did."));
    const QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                              QStringLiteral("With --smoke or --capture: save a picture of the window."),
                                              QStringLiteral("file"));
    const QCommandLineOption captureOption(QStringLiteral("capture"),
                                           QStringLiteral("Capture through the window: choose the concept whose name begins "
                                                          "with this text, include all, save, and exit."),
                                           QStringLiteral("concept"));
    const QCommandLineOption amountOption(QStringLiteral("amount"), QStringLiteral("With --capture: the quantity or value."),
                                          QStringLiteral("number"), QStringLiteral("1"));
    for (const auto* option : {&moduleOption, &protocolOption, &aliasOption, &serverOption, &userOption, &companyOption,
                               &filterOption, &localeOption, &passwordStdin, &smokeOption, &screenshotOption,
                               &captureOption, &amountOption})
        cli.addOption(*option);
    cli.process(app);

    QLocale::setDefault(cli.isSet(localeOption) ? QLocale(cli.value(localeOption)) : QLocale::system());
    const bool gui = !cli.isSet(smokeOption) && !cli.isSet(captureOption);

    ModuleLibrary module;
    QString error;
    if (!module.open(cli.value(moduleOption), &error)) {
        report(error, gui);
        return 1;
    }

    QString user = cli.value(userOption);
    QString password;
    if (cli.isSet(passwordStdin)) {
        std::string line;
        std::getline(std::cin, line);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        password = QString::fromStdString(line);
    } else {
        bool ok = false;
        if (user.isEmpty())
            user = QInputDialog::getText(nullptr, QStringLiteral("Orvane"), QStringLiteral("Usuario:"), QLineEdit::Normal, {}, &ok);
        if (!user.isEmpty())
            password = QInputDialog::getText(nullptr, QStringLiteral("Orvane"), QStringLiteral("Contraseña de %1:").arg(user),
                                             QLineEdit::Password, {}, &ok);
        if (!ok)
            return 1;
    }

    HostWindow window(module);
    std::uint32_t handle = 0;
    try {
        const std::u16string texts[8] = {cli.value(protocolOption).toStdU16String(), cli.value(aliasOption).toStdU16String(),
                                         cli.value(serverOption).toStdU16String(),   user.toStdU16String(),
                                         password.toStdU16String(),                  cli.value(companyOption).toStdU16String(),
                                         cli.value(filterOption).toStdU16String(),   u"1.0;" + QDate::currentDate().toString(Qt::ISODate).toStdU16String()};
        password.fill(QLatin1Char(' '));
        handle = module.entries().loadW(0, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(),
                                        texts[4].c_str(), texts[5].c_str(), texts[6].c_str(), texts[7].c_str());
    } catch (const std::exception& e) {
        report(QString::fromUtf8(e.what()), gui);
        module.entries().unload();
        return 1;
    }
    if (!window.embed(handle)) {
        report(QStringLiteral("El módulo no devolvió una ventana"), gui);
        module.entries().unload();
        return 1;
    }
    window.show();

    if (cli.isSet(smokeOption)) {
        // Load, embed, resize through the module's entry, close: what a smoke test checks.
        QTimer::singleShot(200, &window, [&] {
            window.resize(1000, 760);
            QTextStream(stdout) << "embedded " << window.embedded()->metaObject()->className() << " in "
                                << window.size().width() << "x" << window.size().height() << "\n";
            QTimer::singleShot(200, &window, [&] {
                QTextStream(stdout) << "module window " << window.embedded()->width() << "x" << window.embedded()->height() << "\n";
                if (cli.isSet(screenshotOption)) {
                    const bool saved = window.grab().save(cli.value(screenshotOption));
                    QTextStream(stdout) << (saved ? "screenshot " : "could not write ") << cli.value(screenshotOption) << "\n";
                }
                window.close();
            });
        });
    }
    if (cli.isSet(captureOption)) {
        QTimer::singleShot(100, &window, [&] {
            QTextStream out(stdout);
            const int code = runScriptedCapture(window, {cli.value(captureOption), cli.value(amountOption),
                                                         cli.value(screenshotOption)}, out);
            window.close();
            QCoreApplication::exit(code);
        });
    }
    const int result = app.exec();
    window.unloadModule();
    return result;
}
