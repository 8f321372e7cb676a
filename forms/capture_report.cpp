// SPDX-License-Identifier: Apache-2.0
#include "forms/capture_report.h"

#include "module/framework/application.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace orvane {

namespace {

// Collects the outcomes a command reports, shows them in a table with totals, and turns them into
// clipboard text or a CSV file. A run calls begin, then add for each line, then finish; until
// finish the model exposes no rows, however many lines were added. The lines live in one vector
// that LinesModel reads by reference, so removing lines has to be followed by a model reset. Once
// a run is over, followPending matches the generated lines against the pending novelties, dropping
// or updating them, and the summary and exports are computed from what remains.
const QString kNoReport = QStringLiteral("Sin informe: se llena con cada inclusión o verificación.");

// Associated and Listed share one word; totals counts them apart. Without a default, a compiler
// can warn when an enumerator is added, and the empty return covers a value outside the enum. The
// table, the clipboard text and the CSV all take their wording from here.
QString outcomeText(TCaptureReport::Outcome outcome)
{
    switch (outcome) {
    case TCaptureReport::Outcome::Generated:
        return QStringLiteral("generada");
    case TCaptureReport::Outcome::Refused:
        return QStringLiteral("rechazada");
    case TCaptureReport::Outcome::Passed:
        return QStringLiteral("aprobada");
    case TCaptureReport::Outcome::Associated:
    case TCaptureReport::Outcome::Listed:
        return QStringLiteral("omitida");
    }
    return {};
}

// A cell a spreadsheet would evaluate is made text (OWASP's advice on CSV injection).
QString neutralised(const QString& text)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    // The empty test must come first, since front() needs a character. "-5" becomes "'-5", while
    // "A-5" is left alone.
    return !text.isEmpty() && starts.contains(text.front()) ? QLatin1Char('\'') + text : text;
}

// Neutralises before replacing carriage returns: a leading one would otherwise already be a space
// and go unnoticed. For example =A;"b" first becomes '=A;"b" and is then written as "'=A;""b""".
QString csvField(const QString& cell)
{
    // A carriage return alone is how the system's messages break a line; it reads as a space.
    QString text = neutralised(cell).replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))) {
        text.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

} // namespace

// The lines as a model: a report of 100,000 contracts costs its lines, not a widget each.
class LinesModel : public QAbstractTableModel {
public:
    // Holds a reference, so the vector must stay the same object; its contents may be replaced.
    // The class sits outside the unnamed namespace because the header's "class LinesModel*" member
    // declares it in orvane.
    explicit LinesModel(const std::vector<TCaptureReport::Line>& lines, QObject* parent)
        : QAbstractTableModel(parent),
          m_lines(lines)
    {
    }
    // The rows shown are those of the last reset: lines added since are not yet
    // rows of the view, which would otherwise paint rows it was never told of.
    void reset()
    {
        beginResetModel();
        m_shown = int(m_lines.size());
        endResetModel();
    }
    // A table's cells have no children, so a valid parent has no rows.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_shown; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const char* const titles[] = {"Resultado", "Identificación", "Contrato", "Nombres", "Mensaje"};
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 4)
            return {};
        return QString::fromUtf8(titles[section]);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The row is in range as long as m_shown does not exceed the vector's size: adding keeps
        // that true, and begin, clear and followPending reset the model after shrinking the
        // vector.
        const TCaptureReport::Line& l = m_lines[std::size_t(index.row())];
        if (role == Qt::ForegroundRole && index.column() == 0 && l.outcome == TCaptureReport::Outcome::Refused)
            return QColor(200, 0, 0);
        // Names and messages are longer than their columns: the tooltip shows them whole.
        if (role == Qt::ToolTipRole && index.column() >= 3)
            return data(index, Qt::DisplayRole);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return outcomeText(l.outcome);
        case 1:
            return floatToStr(l.codEmpl);
        case 2:
            return l.nroCont;
        case 3:
            return l.names;
        default:
            return QString(l.message).replace(QLatin1Char('\r'), QLatin1Char(' '));
        }
    }

private:
    const std::vector<TCaptureReport::Line>& m_lines;
    int m_shown = 0;
};

// m_lines is declared before m_model in the class, so it is already constructed when the model
// takes its reference.
TCaptureReport::TCaptureReport(QWidget* parent)
    : QWidget(parent),
      m_summary(new QLabel(this)),
      m_table(new QTableView(this)),
      m_model(new LinesModel(m_lines, this)),
      m_copy(new QPushButton(QStringLiteral("Co&piar"), this)),
      m_save(new QPushButton(QStringLiteral("Guardar C&SV..."), this))
{
    setObjectName(QStringLiteral("InformeCaptura"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->addWidget(m_summary, 1);
    top->addWidget(m_copy);
    top->addWidget(m_save);
    layout->addLayout(top);
    m_table->setModel(m_model);
    m_table->setAccessibleName(QStringLiteral("Informe de la captura"));
    m_table->setAccessibleDescription(
        QStringLiteral("Una línea por contrato revisado: generado, rechazado con el motivo u omitido"));
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setDefaultSectionSize(18);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The four fixed widths add up to 424 pixels; the message column, being last, stretches over
    // the rest.
    m_table->setColumnWidth(0, 74);
    m_table->setColumnWidth(1, 90);
    m_table->setColumnWidth(2, 70);
    m_table->setColumnWidth(3, 190);
    layout->addWidget(m_table, 1);
    m_summary->setWordWrap(true);
    m_summary->setText(kNoReport);
    m_copy->setEnabled(false);
    m_save->setEnabled(false);
    // Both buttons run inside the application's guard, which is where an exception such as the one
    // saveAs throws arrives.
    connect(m_copy, &QPushButton::clicked, this, [this] { Application().guard([this] { copy(); }); });
    connect(m_save, &QPushButton::clicked, this, [this] { Application().guard([this] { saveAs(); }); });
}

void TCaptureReport::begin(const QString& title, const Context& context)
{
    m_title = title;
    m_context = context;
    m_lines.clear();
    m_running = true;
    m_model->reset();
}

// Emptying the title also stops followPending, which takes an empty title to mean there is no
// report. The pending source stays set for the next one.
void TCaptureReport::clear()
{
    m_title.clear();
    m_context = {};
    m_lines.clear();
    m_running = false;
    m_model->reset();
    m_summary->setText(kNoReport);
    m_copy->setEnabled(false);
    m_save->setEnabled(false);
}

// Generated lines without a pending novelty are dropped, those with one take its amounts, and
// other outcomes stay as they are. With A generated, B refused and C generated, and only A still
// pending, A and B remain. The source is not called when no generated line exists, as nothing
// could change.
void TCaptureReport::followPending()
{
    if (m_running || !m_pendingSource || m_title.isEmpty())
        return;
    const bool generated =
        std::any_of(m_lines.cbegin(), m_lines.cend(), [](const Line& l) { return l.outcome == Outcome::Generated; });
    if (!generated)
        return;
    const PendingNovelties pending = m_pendingSource();
    std::vector<Line> kept;
    kept.reserve(m_lines.size());
    bool changed = false;
    for (Line& l : m_lines) {
        if (l.outcome != Outcome::Generated) {
            kept.push_back(std::move(l));
            continue;
        }
        const auto found = pending.constFind({l.codEmpl, l.nroCont, l.codConc});
        if (found == pending.cend()) {
            changed = true;
            continue;
        }
        // A line added without amounts differs from a row that has them, so the first match fills
        // them in and counts as a change.
        if (l.quantity != found->quantity || l.value != found->value) {
            l.quantity = found->quantity;
            l.value = found->value;
            changed = true;
        }
        kept.push_back(std::move(l));
    }
    // Needed even when nothing changed: the loop moved the lines into kept, leaving moved-from
    // strings behind in m_lines.
    m_lines = std::move(kept);
    if (!changed)
        return;
    m_model->reset();
    showSummary();
}

void TCaptureReport::add(const Line& line)
{
    m_lines.push_back(line);
}

// Each comparison adds 0 or 1. The warned count is a subset of the generated one, not a further
// outcome: three generated lines, one of them with a message, give 3 generated and 1 warned.
QString TCaptureReport::totals() const
{
    int generated = 0, refused = 0, passed = 0, warned = 0, associated = 0, listed = 0;
    for (const Line& l : m_lines) {
        generated += l.outcome == Outcome::Generated;
        refused += l.outcome == Outcome::Refused;
        passed += l.outcome == Outcome::Passed;
        associated += l.outcome == Outcome::Associated;
        listed += l.outcome == Outcome::Listed;
        warned += l.outcome == Outcome::Generated && !l.message.isEmpty();
    }
    // A check in which no contract passed has no Passed line to recognise it by, so the start of
    // the title decides as well.
    const bool check = passed > 0 || m_title.startsWith(QLatin1String("Verific"));
    QString text = check
        ? QStringLiteral("%1 aprobados, %2 rechazados").arg(passed).arg(refused)
        : QStringLiteral("%1 novedades generadas, %2 contratos rechazados").arg(generated).arg(refused);
    if (associated > 0)
        text += QStringLiteral(", %1 ya asociados").arg(associated);
    if (listed > 0)
        text += QStringLiteral(", %1 ya en la lista de selección").arg(listed);
    if (warned > 0)
        text += QStringLiteral(", %1 ya tenían una novedad guardada").arg(warned);
    return text;
}

// The running flag must drop first, or followPending would return at once. The reset and summary
// come before it because it refreshes the view only when it changes something, and it may return
// early.
void TCaptureReport::finish()
{
    m_running = false;
    m_model->reset();
    showSummary();
    followPending();
}

void TCaptureReport::showSummary()
{
    // The two-argument arg replaces both places in one pass, so a "%2" inside the title is not
    // taken for a placeholder.
    m_summary->setText(QStringLiteral("%1: %2").arg(m_title, totals()));
    m_copy->setEnabled(!m_lines.empty());
    m_save->setEnabled(!m_lines.empty());
}

QString TCaptureReport::toText() const
{
    QStringList rows{m_title + QStringLiteral(": ") + totals()};
    for (const Line& l : m_lines)
        rows << QStringList{outcomeText(l.outcome), floatToStr(l.codEmpl), l.nroCont, l.names,
                            QString(l.message).replace(QLatin1Char('\r'), QLatin1Char(' '))}
                    .join(QLatin1Char('\t'));
    return rows.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Each row has 13 fields, matching the header: five from the line, four in head, two amounts and
// two in tail. Head and tail are the same for the whole report, so they are built once. A new
// column must go into the header and the matching group at the same position.
QString TCaptureReport::toCsv() const
{
    QStringList rows{QStringLiteral("resultado;identificacion;contrato;nombres;mensaje;empresa;concepto;fecha_pago;"
                                    "fecha_novedad;cantidad;valor;usuario;hora")};
    const Context& c = m_context;
    const QString time = c.time.isValid() ? c.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
    const auto number = [](const QVariant& v) { return v.isNull() ? QString() : floatToStr(v.toDouble()); };
    const QString head =
        QStringList{csvField(c.company), csvField(c.conceptName), csvField(c.paymentDate), csvField(c.noveltyDate)}
            .join(QLatin1Char(';'));
    const QString tail = QStringList{csvField(c.user), time}.join(QLatin1Char(';'));
    for (const Line& l : m_lines) {
        // A generated novelty's amounts are its row's, corrected or not; the amount
        // its concept is not captured by stays empty, as in the header.
        const bool own = l.outcome == Outcome::Generated && !(l.quantity.isNull() && l.value.isNull());
        const QString amounts = own ? QStringList{c.quantity.isNull() ? QString() : number(l.quantity),
                                                  c.value.isNull() ? QString() : number(l.value)}
                                          .join(QLatin1Char(';'))
                                    : QStringList{number(c.quantity), number(c.value)}.join(QLatin1Char(';'));
        rows << QStringList{outcomeText(l.outcome),
                            floatToStr(l.codEmpl),
                            csvField(l.nroCont),
                            csvField(l.names),
                            csvField(l.message),
                            head,
                            amounts,
                            tail}
                    .join(QLatin1Char(';'));
    }
    return rows.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failure before that
// leaves an existing file as it was. A short write and the -1 of an error both fail the size
// comparison.
bool TCaptureReport::saveCsv(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + toCsv().toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString TCaptureReport::defaultCsvPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("informe.csv"));
}

void TCaptureReport::copy()
{
    QApplication::clipboard()->setText(toText());
}

void TCaptureReport::saveAs()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar informe"), defaultCsvPath(),
                                                      QStringLiteral("CSV (*.csv)"));
    // An empty path means the dialog was cancelled, which is not an error.
    if (!path.isEmpty() && !saveCsv(path))
        throw Exception(QStringLiteral("No se pudo escribir %1").arg(path));
}

} // namespace orvane
