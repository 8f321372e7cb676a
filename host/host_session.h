// SPDX-License-Identifier: Apache-2.0
#pragma once

// What every program that stands in for the suite's host does before its window is
// used: read the login options, take the password, load the module, log in and embed
// the module's window. orvane and the tools that drive its window share it.

#include "host/host_window.h"
#include "host/login_profile.h"
#include "host/module_library.h"

#include <QCommandLineOption>
#include <QLocale>
#include <QString>

#include <memory>

class QCommandLineParser;

class HostSession {
public:
    // A session that |remembers| fills what the command line leaves out from a saved
    // connection profile (login_profile.h) and keeps its login there once it succeeds.
    explicit HostSession(bool remembers = false);
    // Unloads the module if it is still loaded, then closes the library.
    ~HostSession();
    Q_DISABLE_COPY(HostSession)

    // --module --protocol --alias --server --ca --user --company --filter --locale
    // --password-stdin, and --profile for a session that remembers.
    void addOptions(QCommandLineParser& parser) const;

    // After |parser| has processed the command line: sets the default locale, loads the
    // module, takes the password (one line of standard input with --password-stdin, else
    // asked in a dialog when |mayAsk|), logs in and embeds the module's window. A wrong
    // user or password is asked for again in the dialog, kLoginTries times in all, with
    // the refusal above the question; from standard input there is one try.
    // False with |error| saying why, empty when the user cancelled the login; nothing
    // of the module is then loaded but its library.
    bool start(const QCommandLineParser& parser, bool mayAsk, QString* error);

    // Keeps the company last shown (the application object's Tag, which stays after the
    // unload) in the profile of a session that remembers, so that the next start opens it.
    void rememberCompany();

    static constexpr int kLoginTries = 3;

    // The default locale without --locale: the system's, or Spanish (Colombia) where
    // the system's names no language.
    static QLocale clerkLocale(const QLocale& system);

    // The host's window with the module's embedded; only after start succeeded.
    HostWindow& window() { return *m_window; }

private:
    bool readLogin(const QCommandLineParser& parser, bool mayAsk, const QString& refusal, QString* user,
                   QString* password, QString* error) const;
    // What the command line says for |option|, else the profile's |kept|, else |fallback|.
    QString value(const QCommandLineParser& parser, const QCommandLineOption& option, const QString& kept,
                  const QString& fallback = {}) const;

    QCommandLineOption m_module;
    QCommandLineOption m_protocol;
    QCommandLineOption m_alias;
    QCommandLineOption m_server;
    QCommandLineOption m_ca;
    QCommandLineOption m_user;
    QCommandLineOption m_company;
    QCommandLineOption m_filter;
    QCommandLineOption m_locale;
    QCommandLineOption m_passwordStdin;
    QCommandLineOption m_profile;
    bool m_remembers;
    QString m_profileName;
    LoginProfile m_kept;
    LoginProfile m_used;

    // Declared before the window, which holds a reference to it.
    ModuleLibrary m_library;
    std::unique_ptr<HostWindow> m_window;
};

// Tells |text| on standard error as "program: text", and in a box when |gui|.
void reportHostError(const QString& text, bool gui);
