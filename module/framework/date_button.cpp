// SPDX-License-Identifier: Apache-2.0
#include "module/framework/date_button.h"

#include "module/framework/application.h"
#include "module/framework/dialogs.h"
#include "platform/rtl/conversions.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace orvane {

// Lets the user pick a date in a modal calendar and keeps the result as text on a tool button. Ok
// and activating a day in the calendar both accept the dialog. When the dialog ends, the button
// stores the text first and then runs its click handler, which can read it through dateText().
TQzFechaDialog::TQzFechaDialog(QWidget* parent)
    : QDialog(parent),
      m_calendar(new QCalendarWidget(this))
{
    setWindowTitle(QStringLiteral("Fecha"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
}

TQzFecha::TQzFecha(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setText(QStringLiteral("…"));
    setFocusPolicy(Qt::NoFocus); // picking a date does not take the focus from the edit
    connect(this, &QToolButton::clicked, this, [this] { Application().guard([this] { pick(); }); });
}

// A cancelled dialog replaces an earlier date with "Unknown" and still runs onClick, so a handler
// must tell the two cases apart before it converts the text.
void TQzFecha::pick()
{
    TQzFechaDialog dialog(window());
    if (const QDate start = initialDate ? initialDate() : QDate(); start.isValid())
        dialog.calendar()->setSelectedDate(start);
    const bool taken = ShowModal(dialog) == mrOk;
    m_text = taken ? dateToStr(dialog.calendar()->selectedDate()) : QStringLiteral("Unknown");
    if (onClick)
        onClick();
}

} // namespace orvane
