// SPDX-License-Identifier: Apache-2.0
#pragma once

// The date button: a click lets the user pick a date in a calendar dialog; the
// button then holds the date as text in the short date format, or "Unknown" when
// none was taken, and runs its click handler.

#include "module/framework/export.h"

#include <QDate>
#include <QDialog>
#include <QToolButton>

#include <functional>

class QCalendarWidget;

namespace orvane {

class ORVANE_FRAMEWORK_EXPORT TQzFechaDialog : public QDialog {
    Q_OBJECT
public:
    explicit TQzFechaDialog(QWidget* parent = nullptr);
    QCalendarWidget* calendar() const { return m_calendar; }

private:
    QCalendarWidget* m_calendar;
};

class ORVANE_FRAMEWORK_EXPORT TQzFecha : public QToolButton {
    Q_OBJECT
public:
    explicit TQzFecha(QWidget* parent = nullptr);
    // The name of the date field this button stands for.
    QString datField() const { return m_datField; }
    void setDatField(const QString& name) { m_datField = name; }
    QString dateText() const { return m_text; }

    std::function<void()> onClick;
    // The date the calendar opens on; invalid or unset: today.
    std::function<QDate()> initialDate;

    // Shows the calendar (through the framework's modal service) and runs onClick.
    void pick();

private:
    QString m_datField;
    QString m_text = QStringLiteral("Unknown");
};

} // namespace orvane
