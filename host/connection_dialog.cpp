// SPDX-License-Identifier: Apache-2.0
#include "host/connection_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The child widgets get the dialog as parent and the layouts are attached to it, so Qt deletes
// them with the dialog. The radio buttons share that parent, which makes them exclusive: checking
// one unchecks the others.
ConnectionDialog::ConnectionDialog(const QString& demoPath, const QString& demoUsers, QWidget* parent)
    : QDialog(parent),
      m_demoPath(demoPath),
      m_demo(new QRadioButton(QStringLiteral("Base de datos de &demostración"), this)),
      m_file(new QRadioButton(QStringLiteral("&Archivo SQLite:"), this)),
      m_server(new QRadioButton(QStringLiteral("&Servidor de aplicaciones"), this)),
      m_path(new QLineEdit(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setObjectName(QStringLiteral("ConnectionDialog"));
    setWindowTitle(QStringLiteral("Orvane: conexión"));
    setMinimumWidth(520);
    m_demo->setObjectName(QStringLiteral("rbDemo"));
    m_file->setObjectName(QStringLiteral("rbArchivo"));
    m_server->setObjectName(QStringLiteral("rbServidor"));
    m_path->setObjectName(QStringLiteral("edArchivo"));
    m_path->setAccessibleName(QStringLiteral("Archivo SQLite"));
    auto* browse = new QPushButton(QStringLiteral("E&xaminar..."), this);
    browse->setObjectName(QStringLiteral("btnExaminar"));

    auto* intro =
        new QLabel(QStringLiteral("No hay una conexión guardada. ¿Con qué base de datos desea trabajar?"), this);
    intro->setWordWrap(true);
    // Read once, and only for the wording of the note. The demo choice stays available without the
    // file, because HostSession::start makes the database after the dialog is accepted.
    const bool demoExists = QFileInfo::exists(demoPath);
    // The three values go into a single arg() call, so a path that itself contains something like
    // %3 is not substituted again.
    auto* demoNote =
        new QLabel(QStringLiteral("%1 en %2. Las contraseñas de los usuarios de demostración se fijan en %3.")
                       .arg(demoExists ? QStringLiteral("La que ya existe")
                                       : QStringLiteral("Se creará ahora, con dos empresas de ejemplo,"),
                            demoPath, demoUsers),
                   this);
    demoNote->setObjectName(QStringLiteral("lblDemo"));
    // Plain text keeps characters such as < or & in the paths from being taken for markup.
    demoNote->setTextFormat(Qt::PlainText);
    demoNote->setWordWrap(true);
    // No server process to reach yet: shown, so that the clerk knows it will come.
    m_server->setEnabled(false);
    auto* serverNote = new QLabel(QStringLiteral("Aún no disponible en esta versión."), this);
    serverNote->setEnabled(false);

    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));

    // The notes start in column 1, which indents them below their radio buttons; the file row
    // alone uses the three columns separately, for button, path and browse.
    auto* grid = new QGridLayout;
    grid->addWidget(m_demo, 0, 0, 1, 3);
    grid->addWidget(demoNote, 1, 1, 1, 2);
    grid->addWidget(m_file, 2, 0);
    grid->addWidget(m_path, 2, 1);
    grid->addWidget(browse, 2, 2);
    grid->addWidget(m_server, 3, 0, 1, 3);
    grid->addWidget(serverNote, 4, 1, 1, 2);
    grid->setColumnMinimumWidth(0, 24);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(grid);
    layout->addWidget(m_buttons);

    // Set before the signals are connected, so this does not reach updateButtons(); the call at
    // the end of the constructor sets the first state of the OK button.
    m_demo->setChecked(true);
    connect(m_demo, &QRadioButton::toggled, this, &ConnectionDialog::updateButtons);
    connect(m_file, &QRadioButton::toggled, this, &ConnectionDialog::updateButtons);
    // Entering a path selects the file option by itself, while emptying the field leaves the
    // choice as it is.
    connect(m_path, &QLineEdit::textChanged, this, [this] {
        if (!m_path->text().isEmpty())
            m_file->setChecked(true);
        // Needed besides the toggled signal, which is not sent when the file option was already
        // checked and only the path changed.
        updateButtons();
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("Archivo SQLite"), QFileInfo(m_demoPath).absolutePath(),
            QStringLiteral("Bases de datos SQLite (*.db *.sqlite);;Todos los archivos (*)"));
        // A cancelled file dialog returns an empty name, and the path already entered is kept.
        // Otherwise setText goes through the textChanged handler above, which also selects the
        // file option.
        if (!file.isEmpty())
            m_path->setText(file);
    });
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    updateButtons();
}

bool ConnectionDialog::demoChosen() const
{
    return m_demo->isChecked();
}

QString ConnectionDialog::alias() const
{
    // Whatever is not the demo is the file, as the server option is disabled. A path left in the
    // field is ignored while the demo is chosen. The trimming matches updateButtons(), so the path
    // returned is the one that was tested.
    return demoChosen() ? m_demoPath : m_path->text().trimmed();
}

// OK is open for the demo at once, and for a file only when the trimmed path names an existing
// file: an empty field or a folder such as /tmp keeps it disabled. Must run after each change of
// choice or path.
void ConnectionDialog::updateButtons()
{
    // A file that is not there would be refused by the login only after the password.
    m_buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(m_demo->isChecked() || QFileInfo(m_path->text().trimmed()).isFile());
}
