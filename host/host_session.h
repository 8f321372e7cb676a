#pragma once

// What every program that stands in for the suite's host does before its window is
// used: read the login options, take the password, load the module, log in and embed
// the module's window. orvane and the tools that drive its window share it.

#include "host/host_window.h"
#include "host/module_library.h"

#include <QCommandLineOption>
#include <QString>

#include <memory>

class QCommandLineParser;

class HostSession {
public:
    HostSession();
    // Unloads the module if it is still loaded, then closes the library.
    ~HostSession();
    Q_DISABLE_COPY(HostSession)

    // --module --protocol --alias --server --user --company --filter --locale --password-stdin
    void addOptions(QCommandLineParser& parser) const;

    // After |parser| has processed the command line: sets the default locale, loads the
    // module, takes the password (one line of standard input with --password-stdin, else
    // asked in a dialog when |mayAsk|), logs in and embeds the module's window.
    // False with |error| saying why, empty when the user cancelled the login; nothing
    // of the module is then loaded but its library.
    bool start(const QCommandLineParser& parser, bool mayAsk, QString* error);

    // The host's window with the module's embedded; only after start succeeded.
    HostWindow& window() { return *m_window; }

private:
    bool readLogin(const QCommandLineParser& parser, bool mayAsk, QString* user, QString* password, QString* error) const;

    QCommandLineOption m_module;
    QCommandLineOption m_protocol;
    QCommandLineOption m_alias;
    QCommandLineOption m_server;
    QCommandLineOption m_user;
    QCommandLineOption m_company;
    QCommandLineOption m_filter;
    QCommandLineOption m_locale;
    QCommandLineOption m_passwordStdin;

    // Declared before the window, which holds a reference to it.
    ModuleLibrary m_library;
    std::unique_ptr<HostWindow> m_window;
};

// Tells |text| on standard error as "program: text", and in a box when |gui|.
void reportHostError(const QString& text, bool gui);
