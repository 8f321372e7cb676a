#include "tools/capture/capture_dialogs.h"

#include "module/framework/data_source.h"
#include "module/framework/dataset/client_dataset.h"
#include "module/framework/master_form.h"

#include <QDialog>

using namespace orvane;

QString oneLine(const QString& text)
{
    QString line = text;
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
    if (type == MsgDlgType::Confirmation && (buttons & mbNo)) {
        m_questions << oneLine(text);
        return mrNo;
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

int CaptureDialogs::showModal(QDialog& dialog)
{
    if (!m_driver) {
        m_errors << QStringLiteral("a dialog nobody drives was cancelled: %1").arg(dialog.objectName());
        return mrCancel;
    }
    return m_driver(dialog);
}
