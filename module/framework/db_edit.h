// SPDX-License-Identifier: Apache-2.0
#pragma once

// An edit bound to a field of a data source's dataset: it shows the current row's
// value and, when the user finishes typing, writes the text through the field.

#include "module/framework/data_source.h"
#include "module/framework/export.h"

#include <QLineEdit>
#include <QPointer>

#include <functional>

namespace orvane {

class SClientDataSet;

class ORVANE_FRAMEWORK_EXPORT TDBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);
    void setDataSource(TDataSource* source);
    void setDataField(const QString& field);
    QString dataField() const { return m_field; }
    // Shows the current row's value again.
    void refresh();
    // Limits what the user types; a longer stored value is still shown whole.
    void setInputMaxLength(int length);
    // When set, what the user typed goes to this handler instead of into the field,
    // and the edit then shows the field again: an edit that picks a row by what is
    // typed rather than changing the row. A text typed as it was shown goes too.
    void setOnEdited(std::function<void(const QString&)> handler) { m_onEdited = std::move(handler); }

private:
    void follow();
    void writeBack();

    QPointer<TDataSource> m_source;
    QPointer<SClientDataSet> m_dataSet;
    QString m_field;
    QString m_shown;
    int m_inputMaxLength = 32767;
    std::function<void(const QString&)> m_onEdited;
};

} // namespace orvane
