// SPDX-License-Identifier: Apache-2.0
// Closing the host with pending changes never drops them without asking.

#include "tests/support/test_database.h"

#include "host/host_window.h"
#include "host/module_library.h"

#include "module/framework/data_source.h"
#include "module/framework/dataset/client_dataset.h"
#include "module/framework/dataset/dcom_connection.h"
#include "module/framework/dialogs.h"
#include "module/framework/master_form.h"
#include "platform/rtl/conversions.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"
#include "tests/support/recording_dialogs.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;

namespace orvane::test {
namespace {

// Each test starts with a host window that holds one novelty posted to its client dataset but not
// yet written to the database. It sets the recorded answer, closes the window, then compares what
// the form still holds with what the table contains.
class HostCloseTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body but still runs TearDown, so the members may be only
    // partly set up there.
    void SetUp() override
    {
        auto backend = m_db.open();
        server::createSchema(*backend);
        server::seedDemo(*backend, {{"SUPERV", "Supervisora", "D", "clave-s"}});
        QString error;
        ASSERT_TRUE(m_module.open(QStringLiteral(DUZOZARU_PATH), &error)) << error.toStdString();
        auto recorder = std::make_unique<test::RecordingDialogService>();
        // The raw pointer is taken before the move, because ownership then passes to the dialog
        // service. It must not be used once TearDown replaces that service.
        m_dialogs = recorder.get();
        setDialogService(std::move(recorder));
        // The array owns the UTF-16 texts, so the c_str() pointers stay valid for the whole load
        // call.
        const std::u16string t[] = {
            u"sqlite", m_db.params().alias.toStdU16String(), u"", u"SUPERV", u"clave-s", u"1", u"", u""};
        m_window = std::make_unique<HostWindow>(m_module);
        ASSERT_TRUE(m_window->embed(m_module.entries().loadW(0, t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(),
                                                             t[4].c_str(), t[5].c_str(), t[6].c_str(), t[7].c_str())));
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // One pending change: a novelty of the bonus, on the dataset the capture saves.
        SClientDataSet* novelties = nullptr;
        for (SClientDataSet* ds : m_window->masterForm()->DCOMCnction->dataSets())
            if (ds->providerName() == QLatin1String("DtsPNmNoved"))
                novelties = ds;
        ASSERT_NE(novelties, nullptr);
        // The employee is read from the seeded contract, so the novelty refers to a row that
        // exists.
        const double employee =
            m_db.open()
                ->query(QStringLiteral("select cod_empl from nm_contr where cod_empr = 1 and nro_cont = 'C-0001'"), {})
                .value(0, 0)
                .toDouble();
        // Posted as the capture's insertion leaves a row, without its dialogs.
        novelties->setUnfinishedInsert({});
        novelties->append();
        novelties->fieldByName(u"cod_empr").setAsInteger(1);
        novelties->fieldByName(u"cod_empl").setAsFloat(employee);
        novelties->fieldByName(u"nro_cont").setAsString(QStringLiteral("C-0001"));
        novelties->fieldByName(u"cod_conc").setAsInteger(20);
        novelties->fieldByName(u"fec_pago").setAsDateTime(makeDateTime(QDate(2026, 6, 30)));
        novelties->fieldByName(u"tip_nove").setAsString(QStringLiteral("V"));
        // 777000 is the mark by which saved() recognises this row, so the two values must change
        // together.
        novelties->fieldByName(u"val_cuot").setAsFloat(777000);
        novelties->post();
        // Posting only adds the row to the pending changes. Without exactly one of them, the close
        // would have nothing to ask about.
        ASSERT_EQ(m_window->masterForm()->pendingChanges(), 1);
    }

    // The module is unloaded while its window still exists, and the dialog service goes last.
    // After an accepted close the module is already unloaded, so unloadModule() runs a second
    // time.
    void TearDown() override
    {
        if (m_window)
            m_window->unloadModule();
        m_window.reset();
        setDialogService(nullptr);
    }

    // Asks the database rather than the form, so it also works once the form is gone.
    int saved()
    {
        return m_db.open()
            ->query(QStringLiteral("select count(*) from nm_noved where val_cuot = 777000"), {})
            .value(0, 0)
            .toInt();
    }

    TestDatabase m_db{QStringLiteral("sqlite")};
    ModuleLibrary m_module;
    std::unique_ptr<HostWindow> m_window;
    test::RecordingDialogService* m_dialogs = nullptr;
};

TEST_F(HostCloseTest, CancelKeepsTheWindowAndTheChanges)
{
    m_dialogs->setAnswer(mrCancel);
    // QWidget::close() returns false when the close event is refused.
    EXPECT_FALSE(m_window->close());
    ASSERT_EQ(m_dialogs->entries().size(), 1u);
    EXPECT_EQ(m_dialogs->entries()[0].kind, QStringLiteral("confirmation"));
    EXPECT_TRUE(m_window->isVisible());
    ASSERT_NE(m_window->masterForm(), nullptr);
    EXPECT_EQ(m_window->masterForm()->pendingChanges(), 1);
    EXPECT_EQ(saved(), 0);
}

TEST_F(HostCloseTest, YesSavesBeforeClosing)
{
    m_dialogs->setAnswer(mrYes);
    EXPECT_TRUE(m_window->close());
    EXPECT_EQ(saved(), 1);
    EXPECT_EQ(m_window->masterForm(), nullptr); // unloaded
}

TEST_F(HostCloseTest, NoDiscardsOnlyBecauseTheClerkSaidSo)
{
    m_dialogs->setAnswer(mrNo);
    EXPECT_TRUE(m_window->close());
    // Exactly one question: the loss is confirmed once, and the row never reaches the table.
    EXPECT_EQ(m_dialogs->entries().size(), 1u);
    EXPECT_EQ(saved(), 0);
}

} // namespace
} // namespace orvane::test
