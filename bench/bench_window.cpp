// SPDX-License-Identifier: Apache-2.0
#include "bench/bench_window.h"

#include "data/data_module.h"
#include "forms/capture_form.h"
#include "server/backend.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"

#include <QDialog>
#include <QLineEdit>

namespace orvane::bench {

// Prepares what the window benchmarks share: a seeded company, a scripted answer to the concept
// search and a filled capture header. answerConceptSearch has to run before fillCaptureHeader,
// whose button click opens that search.
std::unique_ptr<ProgressReporter> WindowDialogs::beginProgress(const QString& label, int total)
{
    return m_showProgress ? DialogService::beginProgress(label, total)
                          : test::RecordingDialogService::beginProgress(label, total);
}

QStringList WindowDialogs::problems() const
{
    QStringList out;
    for (const Entry& e : entries())
        if (e.kind != QLatin1String("progress") && e.kind != QLatin1String("modal"))
            out << e.kind + QLatin1String(": ") + e.text;
    return out;
}

void makeBenchCompany(const QString& engine, const QString& alias, int contracts)
{
    // The last argument is true for SQLite alone, whose file is made here; a PostgreSQL database
    // must already exist.
    auto backend = server::Backend::open({engine, alias, {}, engine == QLatin1String("sqlite")});
    server::createSchema(*backend);
    server::generateCompany(*backend, contracts, {{"SUPERV", "Supervisora", "D", "bench"}});
}

void answerConceptSearch(WindowDialogs& dialogs)
{
    dialogs.onModal(QStringLiteral("orvane::TFrmBuscar"), [](QDialog&) {
        // The dataset is moved to concept 20 before mrOk is returned, since the dialog's answer is
        // the current row plus that code.
        DtmNmNoved->QryNmConce->locate(QStringLiteral("cod_conc"), {20});
        return int(mrOk);
    });
}

void fillCaptureHeader(TFrmNmNovRL& form, const QString& paymentDate)
{
    form.SpeedButton5Click(nullptr);
    form.EdtVal_tota->setText(QStringLiteral("1000"));
    form.Edtfec_pago->setText(paymentDate);
}

} // namespace orvane::bench
