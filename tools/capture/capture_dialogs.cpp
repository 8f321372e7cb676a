// SPDX-License-Identifier: Apache-2.0
#include "tools/capture/capture_dialogs.h"

#include "module/framework/data_source.h"
#include "module/framework/dataset/client_dataset.h"
#include "module/framework/master_form.h"
#include "tools/capture/report_lines.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTextStream>

using namespace orvane;

// Answers the module's boxes, modal dialogs and waits in place of a person, and sorts what they
// said into refusals, errors and questions that the tool can read afterwards. A box is filed by
// its type and buttons, and a refusal also takes the contract the form stands on at that moment.
// Texts are flattened to one line before they are kept or printed.
QString oneLine(const QString& text)
{
    QString line = text;
    // The pair goes first: after the single characters it would be found already split, and
    // "a\r\nb" would get two separators instead of one.
    line.replace(QLatin1String("\r\n"), QLatin1String(" / "));
    line.replace(QLatin1Char('\r'), QLatin1String(" / "));
    line.replace(QLatin1Char('\n'), QLatin1String(" / "));
    return line;
}

QString CaptureDialogs::currentContract() const
{
    // A box shown while no contract is walked (the header checks before an include)
    // is about none, whichever row the grid stands on.
    const QObject* report = m_form ? m_form->findChild<QObject*>(QStringLiteral("Informe")) : nullptr;
    // When the form has no such child this test is passed over and the grid's row decides.
    if (report && !report->property("running").toBool())
        return {};
    SClientDataSet* contracts = m_form && m_form->dtsFrm ? m_form->dtsFrm->dataSet() : nullptr;
    if (!contracts || !contracts->active() || contracts->isEmpty())
        return {};
    return QStringLiteral("%1 (%2 %3 %4)")
        .arg(contracts->fieldByName(u"nro_cont").asString(), contracts->fieldByName(u"cod_empl").asString(),
             contracts->fieldByName(u"DtfNomEmpl").asString().trimmed(),
             contracts->fieldByName(u"DtfApeEmpl").asString().trimmed());
}

int CaptureDialogs::messageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int)
{
    // A confirmation without a No button falls through and is recorded as an error.
    if (type == MsgDlgType::Confirmation && (buttons & mbNo)) {
        m_questions << oneLine(text);
        return m_saveAnswer != mrNone ? m_saveAnswer : mrNo;
    }
    if (type == MsgDlgType::Information)
        m_refusals.push_back({currentContract(), oneLine(text)});
    else
        m_errors << oneLine(text);
    return (buttons & mbOK) || buttons == 0 ? mrOk : mrYes;
}

void CaptureDialogs::showError(const QString& text)
{
    m_errors << oneLine(text);
}

namespace {

class ConsoleWait : public WaitDisplay {
public:
    ConsoleWait(const QString& text, int timeoutS, const ReportLines& report)
        : m_timeoutS(timeoutS),
          m_report(report)
    {
        m_clock.start();
        setText(text);
    }

    void setText(const QString& text) override
    {
        // Setting the same text again prints nothing, so a caller may repeat it while it polls.
        if (text == m_text)
            return;
        m_text = text;
        QTextStream(stderr) << oneLine(text) << Qt::endl;
    }

    bool cancelled() const override
    {
        // Widened before multiplying, since a large number of seconds would overflow an int once
        // in milliseconds.
        if (m_timeoutS <= 0 || m_clock.elapsed() < qint64(m_timeoutS) * 1000)
            return false;
        // Once the time is up every later call also returns true, but the line is printed only the
        // first time.
        if (!m_gaveUp) {
            m_gaveUp = true;
            QTextStream(stderr) << m_report.text(
                QT_TRANSLATE_NOOP("ReportLines", "Gave up waiting after %1 s (--timeout)"), QString::number(m_timeoutS))
                                << Qt::endl;
        }
        return true;
    }

private:
    int m_timeoutS;
    const ReportLines& m_report;
    QElapsedTimer m_clock;
    QString m_text;
    mutable bool m_gaveUp = false;
};

} // namespace

std::unique_ptr<WaitDisplay> CaptureDialogs::beginWait(const QString& text)
{
    return std::make_unique<ConsoleWait>(text, m_timeoutS, m_report);
}

int CaptureDialogs::showModal(QDialog& dialog)
{
    if (!m_driver) {
        m_errors << m_report.text(QT_TRANSLATE_NOOP("ReportLines", "a dialog nobody drives was cancelled: %1"),
                                  dialog.objectName());
        return mrCancel;
    }
    return m_driver(dialog);
}
