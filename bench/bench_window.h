// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the benchmarks that drive the shown capture window share: the dialogs they
// answer and the company they capture in.

#include "tests/support/recording_dialogs.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace orvane {
class TFrmNmNovRL;
}

namespace orvane::bench {

// Message boxes are answered as the tests' recorder answers them; the progress display
// is the product's own, unless a walk is to be measured without one.
class WindowDialogs : public test::RecordingDialogService {
public:
    void setShowProgress(bool on) { m_showProgress = on; }
    std::unique_ptr<ProgressReporter> beginProgress(const QString& label, int total) override;
    // What was shown but a progress or the concept search: a refusal or an error.
    QStringList problems() const;

private:
    bool m_showProgress = true;
};

// The schema and a generated company of |contracts| contracts, with the user SUPERV
// (password "bench"), in the database |alias| names: a SQLite file made now, or an empty
// PostgreSQL database. Raises what the schema or the seeding raises.
void makeBenchCompany(const QString& engine, const QString& alias, int contracts);

// The concept search answered with the generated company's concept 20, each time it opens.
void answerConceptSearch(WindowDialogs& dialogs);
// The header every capture of the benchmarks runs with: concept 20 from its search,
// a total value of 1000 and |paymentDate| (dd/MM/yyyy).
void fillCaptureHeader(TFrmNmNovRL& form, const QString& paymentDate);

} // namespace orvane::bench
