// SPDX-License-Identifier: Apache-2.0
#include "module/framework/qbe.h"

#include "module/framework/dataset/client_dataset.h"
#include "module/framework/dialogs.h"
#include "platform/rtl/exception.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvane {

// Checks each entry into a local map and assigns m_values only at the end, so an exception part
// way leaves the earlier query whole and changed() unsent. Blank values are skipped before the
// field lookup; a map holding nothing else clears the query and still emits changed().
void TQZDBQbe::setValues(const QMap<QString, QString>& values)
{
    QMap<QString, QString> kept;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.value().trimmed().isEmpty())
            continue;
        Field& field = m_dataSet->fieldByName(it.key());
        if (field.calculated())
            m_dataSet->fail(QCoreApplication::translate("Qbe", "The calculated field '%1' cannot be queried")
                                .arg(field.fieldName()));
        // A value the field cannot hold is refused by the label the dialog shows; the
        // conditions in force stay, and the message says so.
        try {
            // The result is discarded because the call serves only as the check: the text itself
            // is kept, and sql() converts it again.
            field.convert(it.value());
        } catch (const EDatabaseError&) {
            QString message = QCoreApplication::translate("Qbe", "'%1' is not a valid value for '%2'")
                                  .arg(it.value(), field.displayLabel());
            if (!m_values.isEmpty())
                message +=
                    QStringLiteral(". ") + QCoreApplication::translate("Qbe", "The previous query is still applied.");
            throw EDatabaseError(message);
        }
        // Stored under the field's own name, which the dialog uses to look up the text it shows
        // again.
        kept.insert(field.fieldName(), it.value());
    }
    m_values = kept;
    emit changed();
}

// The qualifier goes directly before the column name, so it must bring its own dot. With prefix
// "q", two conditions use :q0 and :q1. With no conditions the text is empty, which a caller must
// allow for before adding AND.
TQZDBQbe::Sql TQZDBQbe::sql(const QString& qualifier, const QString& prefix) const
{
    Sql out;
    if (!m_dataSet)
        return out;
    QStringList terms;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        Field* field = m_dataSet->findField(it.key());
        // Skipped before a placeholder is numbered, so the numbers stay without gaps.
        if (!field)
            continue;
        // Each term appends exactly one parameter, so the list's size beforehand is that
        // parameter's index.
        const QString placeholder = QLatin1Char(':') + prefix + QString::number(out.params.size());
        if (field->dataType() == FieldType::String) {
            QString pattern = it.value().trimmed();
            // The backslash is doubled first; done later, it would double those added for % and _.
            // Typing 50% gives 50\%, then 50\%% with the closing wildcard: text that begins with
            // "50%".
            pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
            pattern.replace(QLatin1Char('%'), QLatin1String("\\%"));
            pattern.replace(QLatin1Char('_'), QLatin1String("\\_"));
            terms << QStringLiteral("%1%2 LIKE %3 ESCAPE '\\'").arg(qualifier, field->origin(), placeholder);
            out.params << pattern + QLatin1Char('%');
        } else {
            terms << QStringLiteral("%1%2 = %3").arg(qualifier, field->origin(), placeholder);
            out.params << field->convert(it.value());
        }
    }
    out.text = terms.join(QLatin1String(" AND "));
    return out;
}

// A refused value leaves as setValues' exception, not as false.
bool TQZDBQbe::execute(QWidget* parent)
{
    if (!m_dataSet || !m_dataSet->active())
        return false;
    TQZDBQbeDialog dialog(*m_dataSet, m_values, parent);
    if (ShowModal(dialog) != mrOk)
        return false;
    setValues(dialog.values());
    return true;
}

TQZDBQbeDialog::TQZDBQbeDialog(SClientDataSet& dataSet, const QMap<QString, QString>& values, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Consulta"));
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    auto* inner = new QWidget(scroll);
    auto* form = new QFormLayout(inner);
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const Field& field = dataSet.field(i);
        // Left out because setValues refuses calculated fields.
        if (field.calculated())
            continue;
        auto* edit = new QLineEdit(values.value(field.fieldName()), inner);
        edit->setObjectName(field.fieldName());
        form->addRow(field.displayLabel(), edit);
        m_edits.insert(field.fieldName(), edit);
    }
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(420, 480);
}

QMap<QString, QString> TQZDBQbeDialog::values() const
{
    QMap<QString, QString> out;
    // Emptying a box therefore removes that field's condition when the result replaces the old
    // query.
    for (auto it = m_edits.begin(); it != m_edits.end(); ++it)
        if (!it.value()->text().trimmed().isEmpty())
            out.insert(it.key(), it.value()->text());
    return out;
}

void TQZDBQbeDialog::setValue(const QString& field, const QString& text)
{
    // A name without an edit box yields a null pointer and is ignored.
    if (QLineEdit* edit = m_edits.value(field))
        edit->setText(text);
}

} // namespace orvane
