#pragma once

// The report of the last include command or check: one line per generated novelty
// and per refused contract, with totals, to read, copy or save as CSV.

#include "module/framework/guards.h"

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QTableView;

namespace orvane {

class TCaptureReport : public QWidget {
    Q_OBJECT
public:
    enum class Outcome { Generated, Refused, Passed };
    struct Line {
        Outcome outcome;
        double codEmpl;
        QString nroCont;
        QString names;
        QString message; // the refusal, or a warning on a generated novelty
    };

    explicit TCaptureReport(QWidget* parent = nullptr);

    // Starts a new report, replacing the last one.
    void begin(const QString& title);
    void add(const Line& line);
    // Shows the lines and the totals.
    void finish();

    // A report for the life of a command: begun when made, finished when the scope
    // ends, by error or not, so what was reported up to an error is shown.
    class Run {
    public:
        Run(TCaptureReport& report, const QString& title) : m_report(report) { m_report.begin(title); }
        ~Run() { quietly([this] { m_report.finish(); }); }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        TCaptureReport& m_report;
    };

    const std::vector<Line>& lines() const { return m_lines; }
    QString totals() const;
    QString toText() const;
    // Semicolon-separated, UTF-8 with a header row; fields quoted as RFC 4180 does.
    QString toCsv() const;
    bool saveCsv(const QString& path) const;

    QTableView* table() const { return m_table; }

private:
    void copy();
    void saveAs();

    QString m_title;
    std::vector<Line> m_lines;
    QLabel* m_summary;
    QTableView* m_table;
    class LinesModel* m_model;
    QPushButton* m_copy;
    QPushButton* m_save;
};

} // namespace orvane
