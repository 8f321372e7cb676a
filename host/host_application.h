// SPDX-License-Identifier: Apache-2.0
#pragma once

// The application objects of a program that stands in for the suite's host, in the
// order it needs them: a core application while the command line is read, so that
// --help, --version and a wrong option are answered without a display, then the
// widget application its windows need. Qt's own catalog and the host's (and the
// program's, if it has one) are installed in both, in the language of the system's
// messages locale; a loaded module installs its own.

#include "platform/rtl/translations.h"

#include <QApplication>
#include <QIcon>

#include <optional>

class QCommandLineParser;

class HostApplication {
public:
    // |name| is the program's name (applicationName), |catalog| its own catalog or empty.
    HostApplication(int& argc, char** argv, const QString& name, const QString& catalog = {});
    ~HostApplication();
    Q_DISABLE_COPY(HostApplication)

    // Processes the command line with |cli| (which the caller has given its options,
    // help and version among them): help and version go to standard output and end the
    // program with 0, bad usage (a wrong option, a missing value, a stray word) to
    // standard error with 2. Then the widget application replaces the core one, named
    // after the menu entry (orvane.desktop) and with its icon. Once only.
    void process(QCommandLineParser& cli);

    // The icon the package installs (hicolor/scalable/apps/orvane.svg).
    static QIcon installedIcon();

    // The widget application; only after process().
    QApplication& gui() { return *m_gui; }

private:
    int& m_argc;
    char** m_argv;
    std::optional<QCoreApplication> m_core;
    std::optional<QApplication> m_gui;
    // Declared last: removed before the application it is installed in goes.
    orvane::Translations m_translations;
};
