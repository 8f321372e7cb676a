// SPDX-License-Identifier: Apache-2.0
#pragma once

// Every line orvane-capture prints of its own goes through here: in the clerk's
// language by default, or, with --report=plain, in fixed English that scripts may
// match and that no catalogue or locale changes.

#include <QCoreApplication>
#include <QString>
#include <QTextStream>

class ReportLines {
public:
    enum class Form { Translated, Plain };

    ReportLines(QTextStream& out, Form form)
        : m_out(out),
          m_form(form)
    {
    }

    Form form() const { return m_form; }

    // |source| is English, marked where it is written with QT_TRANSLATE_NOOP("ReportLines", ...);
    // its %1, %2 … take |args| (texts) in one pass, so an argument's own "%1" stays as it is.
    template<typename... Args> QString text(const char* source, const Args&... args) const
    {
        const QString form =
            m_form == Form::Plain ? QString::fromUtf8(source) : QCoreApplication::translate("ReportLines", source);
        if constexpr (sizeof...(Args) == 0)
            return form;
        else
            return form.arg(args...);
    }

    template<typename... Args> void say(const char* source, const Args&... args) { line(text(source, args...)); }

    // The one place a line is written; then the stream is flushed, so that whoever
    // watches knows where the run is. |text| is already in the report's form.
    void line(const QString& text)
    {
        m_out << text << '\n';
        m_out.flush();
    }

    // A figure with |decimals| decimals: the C locale's point in the plain form, the
    // clerk's locale's separator otherwise.
    QString number(double value, int decimals) const;

private:
    QTextStream& m_out;
    Form m_form;
};
