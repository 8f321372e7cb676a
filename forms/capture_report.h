#pragma once

// The report of the last include command or check: one line per generated novelty
// and per refused contract, with totals, to read, copy or save as CSV.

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
