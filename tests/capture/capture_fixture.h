// SPDX-License-Identifier: Apache-2.0
#pragma once

// The capture module loaded through its own load entry over a small database made
// for the case, with the message recorder in place of the dialogs.

#include "tests/support/test_database.h"

#include "data/data_module.h"
#include "forms/capture_form.h"
#include "forms/search_dialog.h"
#include "module/framework/dataset/dcom_connection.h"
#include "module/framework/dialogs.h"
#include "module/framework/login_values.h"
#include "module/include/duzozaru.h"
#include "platform/rtl/conversions.h"
#include "server/schema/row_writer.h"
#include "server/schema/schema.h"
#include "tests/support/recording_dialogs.h"

#include <QLocale>
#include <QToolButton>

#include <gtest/gtest.h>

namespace orvane::test {

// Two companies; contracts of company 1 that pass, and one for each refusal.
void buildCaptureFixture(server::Backend& backend);

class CaptureTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the module as a host would; the test fails when it does not load.
    void load(const QString& user = QStringLiteral("SUPERV"), const QString& password = QStringLiteral("clave-s"),
              const QString& company = QStringLiteral("1"), const QString& filter = QString());
    // The same; the error the load raised, or empty when the module loaded.
    QString loadError(const QString& user = QStringLiteral("SUPERV"),
                      const QString& password = QStringLiteral("clave-s"), const QString& company = QStringLiteral("1"),
                      const QString& filter = QString());
    TFrmNmNovRL& form() { return *FrmNmNovRL; }
    TDtmNmNoved& dm() { return *DtmNmNoved; }
    server::Backend& database();
    qint64 count(const QString& sql);

    // The concept list on the concept with |code|, applied as the concept button would.
    void chooseConcept(int code);
    // Logged in as SUPERV, BONO (10) chosen, value 50, paid on |paymentDate| for the
    // 10th of January 2026.
    void loadWithBono(const char* paymentDate = "15/01/2026");
    // Selects contracts of the contract grid by number.
    void selectContracts(const QStringList& numbers);
    void selectNovelties(const QStringList& numbers);
    // Every contract number of the novelty dataset, in order.
    QStringList noveltyContracts();
    QStringList messages() const { return m_dialogs->texts(); }
    // Lets what the clerk's last key or click set going finish: a button's shortcut
    // presses it and clicks it only when its animation ends, and the click queues focus
    // moves. Fails the test when a button stays pressed.
    static void settle();

    test::RecordingDialogService* m_dialogs = nullptr;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<server::Backend> m_backend;
};

// A generated company of 400 contracts on SQLite, more than the progress threshold,
// loaded for SUPERV with BONIFICACIÓN (20) chosen at 1000 for 15/03/2026.
class GeneratedCompanyTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TestDatabase m_db{QStringLiteral("sqlite")};
    std::unique_ptr<server::Backend> m_backend = m_db.open();
    test::RecordingDialogService* m_dialogs = nullptr;
};

// "SQLite only" suites run once; the others on both engines.
inline std::string protocolOf(const ::testing::TestParamInfo<std::string>& info)
{
    return info.param;
}

} // namespace orvane::test
