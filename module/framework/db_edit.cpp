// SPDX-License-Identifier: Apache-2.0
#include "module/framework/db_edit.h"

#include "module/framework/application.h"
#include "module/framework/data_source.h"
#include "module/framework/dataset/client_dataset.h"

namespace orvane {

TDBEdit::TDBEdit(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::editingFinished, this, [this] { Application().guard([this] { writeBack(); }); });
}

void TDBEdit::setDataSource(TDataSource* source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source)
        connect(source, &TDataSource::dataSetChanged, this, [this] { follow(); });
    follow();
}

void TDBEdit::setDataField(const QString& field)
{
    m_field = field;
    refresh();
}

void TDBEdit::follow()
{
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = m_source ? m_source->dataSet() : nullptr;
    if (m_dataSet) {
        for (auto signal : {&SClientDataSet::dataReset, &SClientDataSet::stateChanged})
            connect(m_dataSet, signal, this, [this] { refresh(); });
        connect(m_dataSet, &SClientDataSet::currentRowChanged, this, [this](int) { refresh(); });
        connect(m_dataSet, &SClientDataSet::rowChanged, this, [this](int) { refresh(); });
    }
    refresh();
}

void TDBEdit::refresh()
{
    QString text;
    if (m_dataSet && m_dataSet->active() && !m_field.isEmpty()) {
        if (Field* f = m_dataSet->findField(m_field))
            text = f->asString();
    }
    m_shown = text;
    // Setting the limit sets the text again (and repaints), even to the same limit:
    // only when it changes, or a walk's every move would pay it.
    const int limit = std::max(m_inputMaxLength, int(text.size()));
    if (maxLength() != limit)
        setMaxLength(limit);
    if (QLineEdit::text() != text)
        setText(text);
}

void TDBEdit::setInputMaxLength(int length)
{
    m_inputMaxLength = length;
    refresh();
}

void TDBEdit::writeBack()
{
    if (!m_dataSet || !m_dataSet->active() || isReadOnly())
        return;
    // A form that takes what is typed takes it also when it is what was shown: the
    // clerk asked for it. Otherwise the same text writes nothing.
    if (text() == m_shown && !(m_onEdited && isModified()))
        return;
    // edit() shows the field again, over what was typed: the text is taken first.
    const QString typed = text();
    if (m_onEdited) {
        setModified(false);
        m_onEdited(typed);
        refresh();
        return;
    }
    Field& f = m_dataSet->fieldByName(m_field);
    if (f.calculated()) {
        refresh(); // nothing is written, so nothing else is shown
        return;
    }
    m_dataSet->edit();
    f.setAsString(typed);
}

} // namespace orvane
