// SPDX-License-Identifier: Apache-2.0
#pragma once

// The report of the last include command or check: one line per contract the walk
// visited (generated, refused, passed, or skipped and why), with totals, to read, copy
// or save as CSV.

#include "module/framework/guards.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;

namespace orvane {

class TCaptureReport : public QWidget {
    Q_OBJECT
    // Between begin and finish: a box shown then is about the contract being walked;
    // one shown outside (a header check) is about none. Read by name by tools that
    // drive the window.
    Q_PROPERTY(bool running READ running)
public:
    // Associated: the contract already has a novelty in the grid (silver), so an include
    // skips it; Listed: it is already in the selection list.
    enum class Outcome { Generated, Refused, Passed, Associated, Listed };
    struct Line {
        Outcome outcome;
        double codEmpl;
        QString nroCont;
        QString names;
        QString message; // the refusal, the reason of a skip, or a warning on a generated novelty
        int codConc = 0; // the concept the walk ran with
        // A generated novelty's own amounts as its row holds them; null until the
        // report has followed the rows, the header's amounts then standing for them.
        QVariant quantity;
        QVariant value;
    };
    // A novelty pending in the grid, by contract and concept, and its amounts.
    struct NoveltyKey {
        double codEmpl = 0;
        QString nroCont;
        int codConc = 0;
        friend bool operator==(const NoveltyKey&, const NoveltyKey&) = default;
        friend size_t qHash(const NoveltyKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.codEmpl == 0 ? 0.0 : key.codEmpl, key.nroCont, key.codConc);
        }
    };
    struct Amounts {
        QVariant quantity;
        QVariant value;
    };
    using PendingNovelties = QHash<NoveltyKey, Amounts>;
    // What the lines were made with; every CSV row carries it, so a filed report says
    // for what company, concept and dates it stands.
    struct Context {
        QString company;
        QString conceptName;
        QString paymentDate;
        QString noveltyDate;
        QVariant quantity; // numbers; null when the concept is captured by the other
        QVariant value;
        QString user;
        QDateTime time;
    };

    explicit TCaptureReport(QWidget* parent = nullptr);

    // Starts a new report, replacing the last one; the table shows no row until finish.
    void begin(const QString& title, const Context& context = {});
    void add(const Line& line);
    // Shows the lines and the totals, as they stand against the pending novelties.
    void finish();
    // Where the pending novelties are read: the report is a view of them and of the
    // refusals. A generated novelty withdrawn or discarded leaves the report; one
    // corrected shows, and is written with, its own amounts.
    void setPendingSource(std::function<PendingNovelties()> source) { m_pendingSource = std::move(source); }
    // Brings the lines to the pending novelties now; nothing while a command still reports.
    void followPending();
    // No report: what a company change leaves, the lines being the other company's.
    void clear();

    // A report for the life of a command: begun when made, finished when the scope
    // ends, by error or not, so what was reported up to an error is shown.
    class Run {
    public:
        Run(TCaptureReport& report, const QString& title, const Context& context = {})
            : m_report(report)
        {
            m_report.begin(title, context);
        }
        ~Run()
        {
            quietly([this] { m_report.finish(); });
        }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        TCaptureReport& m_report;
    };

    const std::vector<Line>& lines() const { return m_lines; }
    bool running() const { return m_running; }
    QString totals() const;
    QString toText() const;
    // Semicolon-separated with a header row; fields quoted as RFC 4180 does. A text
    // cell a spreadsheet would take for a formula (=, +, -, @, tab, CR first) gets a
    // leading apostrophe; the numbers, formatted here, are left as numbers.
    QString toCsv() const;
    // UTF-8 with a byte-order mark (so a spreadsheet reads the accents), written whole
    // or not at all: an existing file is replaced only once the new one is complete.
    bool saveCsv(const QString& path) const;
    // Where the save dialog proposes to write: the user's documents folder.
    static QString defaultCsvPath();
    QLabel* summary() const { return m_summary; }

    QTableView* table() const { return m_table; }

private:
    void copy();
    void saveAs();

    void showSummary();

    QString m_title;
    Context m_context;
    std::function<PendingNovelties()> m_pendingSource;
    bool m_running = false;
    std::vector<Line> m_lines;
    QLabel* m_summary;
    QTableView* m_table;
    class LinesModel* m_model;
    QPushButton* m_copy;
    QPushButton* m_save;
};

} // namespace orvane
