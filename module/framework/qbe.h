// SPDX-License-Identifier: Apache-2.0
#pragma once

// Query by example over a dataset's fields: the user types values against fields;
// the form re-reads its dataset with those conditions, every value bound as a
// parameter. Text fields match what begins with the value typed, other fields match
// the value exactly, read with the locale's conversions.

#include "module/framework/export.h"

#include <QDialog>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariantList>

class QLineEdit;

namespace orvane {

class SClientDataSet;

class ORVANE_FRAMEWORK_EXPORT TQZDBQbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void SetDataset(SClientDataSet* dataSet) { m_dataSet = dataSet; }
    SClientDataSet* dataset() const { return m_dataSet; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Field name -> text typed; an empty text takes no part.
    QMap<QString, QString> values() const { return m_values; }
    // Checks every value against its field and keeps them; raises on a bad value.
    void setValues(const QMap<QString, QString>& values);

    // The conditions as SQL over |qualifier|'s columns and their parameters.
    struct Sql {
        QString text;
        QVariantList params;
    };
    Sql sql(const QString& qualifier, const QString& prefix) const;

    // Shows the dialog through the framework; true when the user accepted it.
    bool execute(QWidget* parent);

signals:
    void changed();

private:
    QPointer<SClientDataSet> m_dataSet;
    QMap<QString, QString> m_values;
    int m_tag = 0;
};

class ORVANE_FRAMEWORK_EXPORT TQZDBQbeDialog : public QDialog {
    Q_OBJECT
public:
    TQZDBQbeDialog(SClientDataSet& dataSet, const QMap<QString, QString>& values, QWidget* parent = nullptr);
    QMap<QString, QString> values() const;
    void setValue(const QString& field, const QString& text);

private:
    QMap<QString, QLineEdit*> m_edits;
};

} // namespace orvane
