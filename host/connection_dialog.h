// SPDX-License-Identifier: Apache-2.0
#pragma once

// Asked at a start without a usable connection (no alias given, none kept, no demo
// database yet), as a clerk meets the host from the desktop's menu, with no terminal
// to read a hint on: where to connect. The demo database, made on request; a SQLite
// file the clerk picks; the application server's address once the host can reach one.

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLineEdit;
class QRadioButton;

class ConnectionDialog : public QDialog {
    Q_OBJECT
public:
    // |demoPath| is where the demo database lies or will be made, |demoUsers| the file
    // in which its users' passwords are set.
    ConnectionDialog(const QString& demoPath, const QString& demoUsers, QWidget* parent = nullptr);

    // After Accepted: whether the demo database was chosen, and the SQLite file to open.
    bool demoChosen() const;
    QString alias() const;

private:
    void updateButtons();

    QString m_demoPath;
    QRadioButton* m_demo;
    QRadioButton* m_file;
    QRadioButton* m_server;
    QLineEdit* m_path;
    QDialogButtonBox* m_buttons;
};
