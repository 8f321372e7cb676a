// SPDX-License-Identifier: Apache-2.0
#include "tests/support/test_database.h"

#include "module/framework/application.h"
#include "module/framework/data_source.h"
#include "module/framework/dataset/client_dataset.h"
#include "module/framework/dataset/dcom_connection.h"
#include "module/framework/db_grid.h"
#include "module/framework/dialogs.h"
#include "module/framework/login_values.h"
#include "module/framework/master_form.h"
#include "module/framework/qbe.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/identity.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"
#include "tests/support/recording_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

using namespace orvane;

namespace orvane::test {
namespace {

// Runs once per database engine, whose name is the test parameter. SetUp builds and seeds a
// database for each test and fills the global login values; create() or createWithNovelties() then
// builds the form, and its FormCreate logs in with those values. What the tests expect to be
// stored is checked through separate connections to the same database, never through the form's
// datasets, so a pending change cannot pass for a saved one.
class MasterFormTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        ORVANE_REQUIRE_ENGINE(GetParam());
        // Fixed here so that whatever formats by the default locale does not follow the settings
        // of the machine. The default is process-wide, and TearDown leaves it in place.
        QLocale::setDefault(QLocale(QStringLiteral("es_CO")));
        m_db = std::make_unique<TestDatabase>(QString::fromStdString(GetParam()));
        {
            // The seeding connection ends with this block, before any form opens one of its own.
            auto backend = m_db->open();
            server::createSchema(*backend);
            // The tests count on these two logins and on the number of demo rows: 25 active
            // contracts in company 1, 14 in company 2 and 24 employees in company 1. A change to
            // the demo data moves those figures.
            server::seedDemo(
                *backend,
                {{"SUPERV", "Supervisora", "D", "clave-superv"}, {"NOMINA", "Auxiliar", "N", "clave-nomina"}});
        }
        auto recorder = std::make_unique<test::RecordingDialogService>();
        // The raw pointer is taken before the move, which leaves recorder empty.
        m_dialogs = recorder.get();
        setDialogService(std::move(recorder));
        login(QStringLiteral("SUPERV"), QStringLiteral("clave-superv"));
        // login() does not touch this filter, so a condition set by one test would otherwise
        // narrow the contracts of the next.
        gStParHpv.clear();
    }

    void TearDown() override
    {
        // The form goes first, while the datasets that its data source and grid point to still
        // exist. Left to the members' own destruction, the order would be the reverse, since
        // m_form is declared before them. The dialog service is taken away last, so it is still
        // there while the form is destroyed.
        m_form.reset();
        m_novelties.reset();
        m_contracts.reset();
        setDialogService(nullptr);
    }

    // Only fills the globals; nothing is checked until FormCreate runs inside create(). The
    // password is emptied by that check, so a test that calls create() again has to call login()
    // again first.
    void login(const QString& user, const QString& password, const QString& company = QStringLiteral("1"))
    {
        gStProtocolo = QString::fromStdString(GetParam());
        gStAliasCnx = m_db->params().alias;
        gStParSrv.clear();
        gStParUsu = user;
        gStParPas = password;
        gStParEmp = company;
    }

    // A bare master form over the contracts, as a module's form would set it up;
    // |attach| runs before the form is created.
    void create(const std::function<void()>& attach = {})
    {
        // On a repeated call the earlier form is destroyed here, while the dataset it shows is
        // still alive; the next line then replaces the dataset. This also clears away a form whose
        // FormCreate threw.
        m_form = std::make_unique<TfrmFormaMaestro>();
        m_contracts = std::make_unique<SClientDataSet>(QStringLiteral("QryNmContr"));
        SClientDataSet& ds = *m_contracts;
        ds.setProviderName(QStringLiteral("DtsPNmContr"));
        ds.setSMainTable(QStringLiteral("NM_CONTR"));
        // The same text, odd spacing included, is embedded in the master query of the test of what
        // the server refuses; the two have to change together.
        ds.setSql({QStringLiteral("select  *  from nm_contr where  ind_acti  <> 'I' ")});
        ds.addField({"cod_empr", FieldType::Smallint, 0, QStringLiteral("Código Empresa"), true, false, true});
        ds.addField({"cod_empl", FieldType::Float, 0, QStringLiteral("Identificación"), true, false, true});
        ds.addField({"nro_cont", FieldType::String, 12, QStringLiteral("Nro. Contrato"), true, true, true});
        ds.addField({"cod_ccos", FieldType::Smallint, 0, QStringLiteral("Centro de Costo")});
        ds.addField({"cod_gpro", FieldType::Smallint, 0, QStringLiteral("Grupo de Prototipos")});
        ds.addField({"tip_cont", FieldType::String, 1, QStringLiteral("Tipo Contrato")});
        ds.addField({"CAS_CONT", FieldType::Integer});
        ds.addField({"act_usua", FieldType::String, 8, QStringLiteral("Usuario")});
        // The connection belongs to the form, so the form has to exist before the dataset can be
        // tied to it, and both have to be joined before FormCreate, which logs in and opens the
        // contracts.
        ds.setRemoteServer(m_form->DCOMCnction);
        m_form->dtsFrm->setDataSet(&ds);
        m_form->DBQbe1->SetDataset(&ds);
        m_form->DBGFrm->setGridColumns({{"cod_empl"}, {"nro_cont"}, {"cod_ccos"}, {"cod_gpro"}});
        // At this point the form and its connection exist but no one has logged in: a callback can
        // attach more datasets to the connection, but cannot open them yet.
        if (attach)
            attach();
        m_form->FormCreate(m_form.get());
    }

    // Counts the stored rows over a new connection. The condition is pasted into the statement as
    // it is, so it has to be SQL that both engines accept.
    qint64 saved(const QString& where)
    {
        return m_db->open()
            ->query(QStringLiteral("select count(*) from nm_contr where ") + where, {})
            .value(0, 0)
            .toLongLong();
    }

    // The form over the contracts and, on its connection, the novelties the server lets
    // a session write, shown in the form's grid: its edits and saves are of these.
    void createWithNovelties()
    {
        m_novelties = std::make_unique<SClientDataSet>(QStringLiteral("QryNovedades"));
        SClientDataSet& n = *m_novelties;
        n.setProviderName(QStringLiteral("DtsPNmNoved"));
        n.setSMainTable(QStringLiteral("NM_NOVED"));
        // "1= 0" makes the query return no rows whatever the company, so the grid starts empty and
        // holds just the novelties a test adds.
        n.setSql({QStringLiteral("select * from Nm_Noved"), QStringLiteral(" where 1= 0 "),
                  QStringLiteral(" and     cod_empr = :pCodEmpr")});
        create([&] { n.setRemoteServer(m_form->DCOMCnction); });
        openNovelties(1); // after the login, which starts the session it is read in
        m_noveltySource = new TDataSource(m_form.get());
        m_noveltySource->setDataSet(&n);
        m_form->DBGFrm->setDataSource(m_noveltySource);
        // Tests address these columns by position: 0 and 1 name a refused row in the error
        // message, and 2 is the amount typed into the cell editor.
        m_form->DBGFrm->setGridColumns({{"cod_empl"}, {"nro_cont"}, {"val_cuot"}, {"cod_ccos"}});
    }

    // The company is a parameter of the query, so the dataset is closed and opened again for the
    // new value to be used. params()[0] is :pCodEmpr, the only parameter in the statement.
    void openNovelties(int company)
    {
        m_novelties->close();
        m_novelties->params()[0].setAsInteger(company);
        m_novelties->open();
    }

    // A novelty of the bonus on a payment day of open periods: one the rules let through
    // at |value| from 50,000 to 2,000,000.
    void addNovelty(const QString& contract, double value, int company = 1)
    {
        // The employee is looked up from the contract, so that the row names a matching pair and a
        // refusal can only come from what the test varies.
        const double employee =
            m_db->open()
                ->query(QStringLiteral("select cod_empl from nm_contr where cod_empr = :e and nro_cont = :c"),
                        {company, contract})
                .value(0, 0)
                .toDouble();
        SClientDataSet& n = *m_novelties;
        n.append();
        n.fieldByName(u"cod_empr").setAsInteger(company);
        n.fieldByName(u"cod_empl").setAsFloat(employee);
        n.fieldByName(u"nro_cont").setAsString(contract);
        n.fieldByName(u"cod_conc").setAsInteger(20);
        n.fieldByName(u"fec_pago").setAsDateTime(makeDateTime(QDate(2026, 6, 30)));
        n.fieldByName(u"tip_nove").setAsString(QStringLiteral("V"));
        n.fieldByName(u"val_cuot").setAsFloat(value);
        // Posting leaves the row pending in the dataset; the amount is not judged here but when
        // the form saves. That is why tests can add a row with an amount of 10 and see the save
        // refuse it.
        n.post();
    }

    // The counterpart of saved() for the novelties, likewise blind to rows that are still pending.
    qint64 savedNovelties(const QString& where)
    {
        return m_db->open()
            ->query(QStringLiteral("select count(*) from nm_noved where ") + where, {})
            .value(0, 0)
            .toLongLong();
    }

    // Declared first, so it is destroyed last, after whatever still refers to the database.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TfrmFormaMaestro> m_form;
    std::unique_ptr<SClientDataSet> m_contracts;
    std::unique_ptr<SClientDataSet> m_novelties;
    // Not owned by the fixture: it is created with the form as its argument, and stays null in
    // tests that call only create().
    TDataSource* m_noveltySource = nullptr;
    // Not owned: the recorder belongs to the dialog service slot, so this pointer is good until
    // TearDown empties that slot.
    test::RecordingDialogService* m_dialogs = nullptr;
};

TEST_P(MasterFormTest, LogsInAndOpensTheCompanysContracts)
{
    create();
    // The application's tag carries the number of the company being worked on; the company change
    // test sees it go from 1 to 2 and back.
    EXPECT_EQ(Application().Tag(), 1);
    EXPECT_EQ(gStCodiUsua, QStringLiteral("SUPERV"));
    EXPECT_TRUE(gStParPas.isEmpty()); // not kept once checked
    EXPECT_EQ(m_contracts->recordCount(), 25); // the inactive contract is not offered
    for (m_contracts->first(); !m_contracts->eof(); m_contracts->next())
        ASSERT_EQ(m_contracts->fieldByName(u"cod_empr").asInteger(), 1);
    EXPECT_EQ(m_form->companies().size(), 2);
    EXPECT_EQ(m_form->pnlEmpresa->text(), QStringLiteral("1 - Industrias Andinas S.A."));
    EXPECT_TRUE(m_form->pnlMotor->text().startsWith(GetParam() == "sqlite" ? QLatin1String("SQLite")
                                                                           : QLatin1String("PostgreSQL")));
}

TEST_P(MasterFormTest, RefusesAWrongPasswordAndAnUnknownUserAlike)
{
    // A wrong password, an unknown user and a quote in the user name have to give one and the same
    // message, so that the answer does not tell which users exist.
    for (const auto& [user, password] :
         {std::pair{"SUPERV", "otra"}, std::pair{"NADIE", "clave-superv"}, std::pair{"SUPERV' --", "x"}}) {
        login(QString::fromLatin1(user), QString::fromLatin1(password));
        try {
            create();
            ADD_FAILURE() << user << " logged in";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Usuario o contraseña incorrectos"));
        }
    }
    // Here the credentials are right and the company is not: 7 is not among the two companies of
    // the demo data, and "uno" is not a number. The password has to be gone after a refused login
    // too.
    login(QStringLiteral("SUPERV"), QStringLiteral("clave-superv"), QStringLiteral("7"));
    EXPECT_THROW(create(), Exception);
    EXPECT_TRUE(gStParPas.isEmpty());
    login(QStringLiteral("SUPERV"), QStringLiteral("clave-superv"), QStringLiteral("uno"));
    EXPECT_THROW(create(), Exception);
}

TEST_P(MasterFormTest, TellsTheUsersStateOnlyToWhoGaveItsPassword)
{
    const struct {
        const char* set;
        const char* message;
    } cases[] = {
        {"blo_usua = 'S'", "El usuario está bloqueado"},
        {"fec_acti = '2999-01-01 00:00:00'", "El usuario aún no está activo"},
        {"fec_expi = '2000-01-01 00:00:00'", "El usuario está vencido"},
    };
    for (const auto& c : cases) {
        auto backend = m_db->open();
        // Puts every user back in good standing, so that each case has a single reason to be
        // refused and nothing carries over from the case before.
        backend->execute(QStringLiteral("update gn_usuar set blo_usua = null, fec_acti = '2000-01-01 00:00:00', "
                                        "fec_expi = '2999-01-01 00:00:00'"),
                         {});
        backend->execute(QStringLiteral("update gn_usuar set %1 where cod_usua = 'NOMINA'").arg(QLatin1String(c.set)),
                         {});
        // Each state is tried with both passwords, six logins in all. The wrong one has to get the
        // general message even though the user is blocked, not yet active or expired; only the
        // right one is told the state.
        for (const char* password : {"otra", "clave-nomina"}) {
            login(QStringLiteral("NOMINA"), QString::fromLatin1(password));
            try {
                create();
                ADD_FAILURE() << c.set << " logged in";
            } catch (const Exception& e) {
                const bool right = QLatin1String(password) == QLatin1String("clave-nomina");
                EXPECT_EQ(e.message().toStdString(), right ? c.message : "Usuario o contraseña incorrectos")
                    << c.set << " " << password;
            }
        }
    }
}

TEST_P(MasterFormTest, HostConditionRestrictsFurther)
{
    // Set after the login of SetUp and before create(), since FormCreate is what opens the
    // contracts with the condition added.
    gStParHpv = QStringLiteral("AND cod_gpro = 2 AND cod_ccos IN (103, 104)");
    create();
    const qint64 expected =
        saved(QStringLiteral("cod_empr = 1 and ind_acti <> 'I' and cod_gpro = 2 and cod_ccos in (103, 104)"));
    // Without this, a demo database holding no such contracts would let the test pass with zero on
    // both sides.
    ASSERT_GT(expected, 0);
    EXPECT_EQ(m_contracts->recordCount(), expected);
}

TEST_P(MasterFormTest, ConditionsBeyondTheGrammarChangeNoQuery)
{
    const qint64 contracts = saved(QStringLiteral("1 = 1"));
    // In order: a second statement, a subquery, a line comment, a block comment hiding an OR, a
    // column that is not among the dataset's declared fields, and a comparison with no column at
    // all.
    const char* refused[] = {
        "AND cod_ccos = 101; DELETE FROM nm_contr",
        "AND cod_ccos IN (SELECT cod_ccos FROM nm_contr)",
        "AND cod_ccos = 101 -- ignored",
        "AND cod_ccos = 101 /* x */ OR 1 = 1",
        "AND sue_basi > 0",
        "AND 1 = 1",
    };
    for (const char* text : refused) {
        // Needed on every turn, because the create() before it emptied the password; a login
        // failure would then hide the answer about the condition.
        login(QStringLiteral("SUPERV"), QStringLiteral("clave-superv"));
        gStParHpv = QString::fromLatin1(text);
        try {
            create();
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("La condición de filtro no es válida"))) << e.what();
        }
    }
    // A quote inside a literal stays inside it.
    login(QStringLiteral("SUPERV"), QStringLiteral("clave-superv"));
    // The doubled quotes make one literal whose value is I' OR '1'='1, which no contract type
    // equals, so no row is expected. If the first inner quote ended the literal, the OR would hold
    // for every row and all the contracts would show.
    gStParHpv = QStringLiteral("AND tip_cont = 'I'' OR ''1''=''1'");
    create();
    EXPECT_EQ(m_contracts->recordCount(), 0);
    EXPECT_EQ(saved(QStringLiteral("1 = 1")), contracts);
    EXPECT_EQ(m_db->open()->query(QStringLiteral("select count(*) from nm_noved"), {}).value(0, 0).toInt(), 0);
}

TEST_P(MasterFormTest, QueryByExampleBindsWhatTheUserTyped)
{
    create();
    // setValues runs the query at once, so the count can be read straight after it. Part of a
    // number is enough to match: "C-000" finds 9 of the 25, while the bare "C" used below with a
    // cost centre leaves that centre's count unchanged.
    m_form->DBQbe1->setValues({{"nro_cont", QStringLiteral("C-000")}});
    EXPECT_EQ(m_contracts->recordCount(), 9);
    m_form->DBQbe1->setValues({{"nro_cont", QStringLiteral("C-0'1")}});
    EXPECT_EQ(m_contracts->recordCount(), 0);
    // Read as a LIKE wildcard, the underscore would match C-0001.
    m_form->DBQbe1->setValues({{"nro_cont", QStringLiteral("C-00_1")}}); // "_" is no wildcard here
    EXPECT_EQ(m_contracts->recordCount(), 0);
    m_form->DBQbe1->setValues({{"cod_ccos", QStringLiteral("101")}, {"nro_cont", QStringLiteral("C")}});
    EXPECT_EQ(m_contracts->recordCount(), saved(QStringLiteral("cod_empr = 1 and ind_acti <> 'I' and cod_ccos = 101")));
    // Text that cannot be a number is refused for a numeric field instead of being taken as no
    // condition.
    EXPECT_THROW(m_form->DBQbe1->setValues({{"cod_ccos", QStringLiteral("ciento uno")}}), EDatabaseError);
    // An empty example lifts the restriction and brings back the full list.
    m_form->DBQbe1->setValues({});
    EXPECT_EQ(m_contracts->recordCount(), 25);
}

// Ayuda > Acerca de, the menu opened from the keyboard and the item clicked: the version, the
// licence and the database the window works on.
TEST_P(MasterFormTest, AboutTellsTheVersionTheLicenceAndTheEngine)
{
    create();
    m_form->show();
    // The keys reach the form's menu shortcut only while its window is active.
    QApplication::setActiveWindow(m_form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    // Y is the mnemonic in the title "A&yuda"; if the ampersand moves, this key has to change with
    // it.
    QTest::keyClick(m_form.get(), Qt::Key_Y, Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Alt+Y opened no menu";
    EXPECT_EQ(menu->title(), QStringLiteral("A&yuda"));
    QAction* about = menu->findChild<QAction*>(QStringLiteral("mnuAcercaDe"));
    ASSERT_NE(about, nullptr) << "no Acerca de in the menu";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseMove(menu, menu->actionGeometry(about).center());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(about).center());
    ASSERT_EQ(m_dialogs->entries().size(), 1u);
    EXPECT_EQ(m_dialogs->entries()[0].kind, QStringLiteral("information"));
    const QString text = m_dialogs->entries()[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("Orvane " ORVANE_VERSION))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Apache License 2.0"))) << text.toStdString();
    const QString engine = GetParam() == "sqlite" ? QStringLiteral("Base de datos: SQLite 3.")
                                                  : QStringLiteral("Base de datos: PostgreSQL ");
    EXPECT_TRUE(text.contains(engine)) << text.toStdString();
}

TEST_P(MasterFormTest, CompanyChangeAsksBeforeDroppingPendingChanges)
{
    createWithNovelties();
    const int second = m_form->cmbEmpresa->findData(2);
    m_form->cmbEmpresa->setCurrentIndex(second);
    // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the test
    // sends the signal itself to make the form react.
    emit m_form->cmbEmpresa->activated(second);
    EXPECT_EQ(Application().Tag(), 2);
    EXPECT_EQ(m_contracts->recordCount(), 14);
    // With nothing pending, the change goes through without a question.
    EXPECT_TRUE(m_dialogs->entries().empty());

    openNovelties(2);
    // The row belongs to company 2, which is current by now, and the save at the end of the test
    // is expected to store it at 999.
    addNovelty(QStringLiteral("V-0001"), 999, 2);
    const int first = m_form->cmbEmpresa->findData(1);
    m_dialogs->setAnswer(mrCancel);
    m_form->cmbEmpresa->setCurrentIndex(first);
    emit m_form->cmbEmpresa->activated(first);
    EXPECT_EQ(Application().Tag(), 2); // stayed
    // The test had already moved the combo to company 1, so after Cancel the form has to put it
    // back.
    EXPECT_EQ(m_form->cmbEmpresa->currentData().toInt(), 2);
    EXPECT_EQ(m_novelties->changeCount(), 1);
    ASSERT_EQ(m_dialogs->entries().size(), 1u);
    EXPECT_EQ(m_dialogs->entries()[0].kind, QStringLiteral("confirmation"));

    m_dialogs->setAnswer(mrYes); // save, then change
    m_form->cmbEmpresa->setCurrentIndex(first);
    emit m_form->cmbEmpresa->activated(first);
    EXPECT_EQ(Application().Tag(), 1);
    EXPECT_EQ(savedNovelties(QStringLiteral("cod_empr = 2 and val_cuot = 999")), 1);
}

TEST_P(MasterFormTest, SaveWritesAllOrNothing)
{
    createWithNovelties();
    addNovelty(QStringLiteral("C-0001"), 501000);
    addNovelty(QStringLiteral("C-0002"), 502000);
    EXPECT_EQ(m_form->pendingChanges(), 2);
    EXPECT_TRUE(m_form->save());
    // addNovelty leaves act_usua unset, so finding SUPERV in the stored rows shows that the user
    // comes from the login.
    EXPECT_EQ(savedNovelties(QStringLiteral("val_cuot in (501000, 502000) and act_usua = 'SUPERV'")), 2);
    EXPECT_EQ(m_form->pendingChanges(), 0);

    addNovelty(QStringLiteral("C-0003"), 601000);
    addNovelty(QStringLiteral("C-0006"), 10); // below the bonus's minimum: the save refuses it
    // Read now, while the refused row is the current one; the next move leaves it, and both values
    // are needed to build the expected message.
    const QString refused = m_novelties->fieldByName(u"nro_cont").asString();
    const QString employee = m_novelties->fieldByName(u"cod_empl").asString();
    m_novelties->first(); // the clerk has moved on
    EXPECT_FALSE(m_form->save());
    EXPECT_EQ(m_form->pendingChanges(), 2);
    // The row of 601,000 is valid in itself and was added first; finding none stored shows that
    // the refusal of its companion kept it out as well.
    EXPECT_EQ(savedNovelties(QStringLiteral("val_cuot = 601000")), 0);
    ASSERT_EQ(m_dialogs->entries().size(), 1u);
    EXPECT_EQ(m_dialogs->entries()[0].kind, QStringLiteral("error"));
    // The refused row, by what the grid shows of it, and why in the clerk's words;
    // no table, column or dataset, and the grid is on that row.
    const QString& message = m_dialogs->entries()[0].text;
    const QAbstractItemModel& grid = *m_form->DBGFrm->model();
    // The grid's own headings and the row's values, in the form "heading employee, heading
    // contract", so a changed heading does not break the comparison.
    const QString naming = QStringLiteral("%1 %2, %3 %4")
                               .arg(grid.headerData(0, Qt::Horizontal).toString(), employee,
                                    grid.headerData(1, Qt::Horizontal).toString(), refused);
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("No se guardaron los cambios; siguen pendientes.\nNo se pudo guardar la fila "
                                          "de %1: ")
                               .arg(naming)))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Valor Menor Que el Tope Minimo asignado a este Concepto")))
        << message.toStdString();
    for (const char* internal : {"nm_noved", "val_cuot", "QryNovedades", "row 2"})
        EXPECT_FALSE(message.contains(QLatin1String(internal), Qt::CaseInsensitive)) << internal;
    EXPECT_EQ(m_novelties->fieldByName(u"nro_cont").asString(), refused);
    // Exactly one row is selected, the refused one, although the dataset had been moved to the
    // first row before the save.
    EXPECT_EQ(m_form->DBGFrm->selectedRows(), QList<Bookmark>{m_novelties->bookmark()});

    // Mend the row and save again: each written once.
    m_novelties->edit();
    m_novelties->fieldByName(u"val_cuot").setAsFloat(602000);
    m_novelties->post();
    EXPECT_TRUE(m_form->save());
    EXPECT_EQ(savedNovelties(QStringLiteral("val_cuot = 601000")), 1);
    EXPECT_EQ(savedNovelties(QStringLiteral("val_cuot = 602000")), 1);
    // Two from the first save and two from the last: the refused attempt in between left nothing
    // behind, and the retry did not write the valid row twice.
    EXPECT_EQ(savedNovelties(QStringLiteral("1 = 1")), 4);
}

// The server in this process holds the logged-in session to the same rules as
// orvane-server: what a forged dataset asks or sends is refused and writes nothing.
TEST_P(MasterFormTest, TheServerInThisProcessRefusesWhatTheSessionMayNotReadOrWrite)
{
    createWithNovelties();
    m_form->resize(800, 600);
    m_form->show();
    QApplication::setActiveWindow(m_form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    // Clears the recorded dialogs first, so each case can expect exactly one. The focus has to be
    // in the grid for the key press to go where a user's would.
    const auto saveWithKeys = [&] {
        m_dialogs->clear();
        m_form->DBGFrm->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    };
    // Row count and sum of the cost centres in one string: an edit of a cost centre changes the
    // second, a deletion the first. coalesce keeps the string from becoming null on an empty
    // table.
    const auto contractsState = [&] {
        return m_db->open()
            ->query(QStringLiteral("select count(*) || ' ' || coalesce(sum(cod_ccos), 0) from nm_contr"), {})
            .value(0, 0)
            .toString()
            .toStdString();
    };
    const std::string contractsBefore = contractsState();

    // Contracts are read, never written: an edit and a delete of the master's rows.
    for (const char* what : {"edit", "delete"}) {
        SCOPED_TRACE(what);
        m_contracts->first();
        if (QLatin1String(what) == QLatin1String("edit")) {
            m_contracts->edit();
            m_contracts->fieldByName(u"cod_ccos").setAsInteger(999);
            m_contracts->post();
        } else {
            m_contracts->remove();
        }
        saveWithKeys();
        EXPECT_EQ(m_dialogs->entries().size(), 1u);
        // Pending changes of the contracts count too, not just those of the novelties shown in the
        // grid. The refused change stays pending.
        EXPECT_EQ(m_form->pendingChanges(), 1);
        EXPECT_EQ(contractsState(), contractsBefore);
        // Drops the refused change, so the next case starts from zero and its count of one is its
        // own.
        m_contracts->cancelUpdates();
    }

    // Novelties outside the session: another company's, a concept of no capture, or
    // naming another user as the one who captured it.
    const struct {
        const char* what;
        std::function<void()> change;
    } novelties[] = {
        {"another company", [&] { addNovelty(QStringLiteral("V-0001"), 150000, 2); }},
        {"a concept of no capture",
         [&] {
             // The row is first added as a valid one and then altered while still pending, so the
             // insert and the edit together count as one change and only the altered field can
             // cause the refusal.
             addNovelty(QStringLiteral("C-0001"), 150000);
             m_novelties->edit();
             m_novelties->fieldByName(u"cod_conc").setAsInteger(99);
             m_novelties->post();
         }},
        {"another user",
         [&] {
             addNovelty(QStringLiteral("C-0001"), 150000);
             m_novelties->edit();
             m_novelties->fieldByName(u"act_usua").setAsString(QStringLiteral("NOMINA"));
             m_novelties->post();
         }},
    };
    for (const auto& c : novelties) {
        SCOPED_TRACE(c.what);
        c.change();
        saveWithKeys();
        EXPECT_EQ(m_dialogs->entries().size(), 1u);
        EXPECT_EQ(m_form->pendingChanges(), 1);
        EXPECT_EQ(savedNovelties(QStringLiteral("1 = 1")), 0);
        m_novelties->cancelUpdates();
    }

    // Texts no dataset of the capture sends, or values outside the session.
    SDCOMConnection& connection = *m_form->DCOMCnction;
    const QString master =
        QStringLiteral("select * from (\r\nselect  *  from nm_contr where  ind_acti  <> 'I' \r\n) m\r\n"
                       "where m.cod_empr = :pEmpresaFrm and ");
    // The employees' query appears twice: once under the wrong provider and once under its own but
    // for company 2. The same text under its own provider and for company 1 is answered at the end
    // of the test, so the refusals here come from the provider and the parameter, not from the
    // text.
    const struct {
        const char* what;
        const char* provider;
        QString text;
        QVariantList params;
    } reads[] = {
        {"any SQL", "DtsPEmpleados", QStringLiteral("select cod_usua, pas_usua from gn_usuar"), {}},
        {"another provider's text",
         "DtsPNmNoved",
         QStringLiteral(
             "select  cod_empr,cod_empl,ape_empl,nom_empl,cod_inte\r\n           from     bi_emple \r\nwhere  cod_empr  =  :pCodEmpr\r\n"),
         {1}},
        {"a subquery in the master's condition",
         "DtsPNmContr",
         master + QStringLiteral("m.cod_empl in (select cod_empl from gn_usuar)\r\n"),
         {1}},
        {"another company",
         "DtsPEmpleados",
         QStringLiteral(
             "select  cod_empr,cod_empl,ape_empl,nom_empl,cod_inte\r\n           from     bi_emple \r\nwhere  cod_empr  =  :pCodEmpr\r\n"),
         {2}},
        {"another user",
         "DtsPGnUsuar1",
         QStringLiteral("select  * from gn_usuar \r\nwhere cod_usua = :pcodusua\r\n"),
         {QStringLiteral("NOMINA")}},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.what);
        try {
            connection.getRecords(QString::fromLatin1(r.provider), r.text, r.params);
            ADD_FAILURE() << "answered";
        } catch (const EDatabaseError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    // What the capture's own datasets send is answered as ever.
    EXPECT_EQ(
        connection
            .getRecords(QStringLiteral("DtsPEmpleados"),
                        QStringLiteral(
                            "select  cod_empr,cod_empl,ape_empl,nom_empl,cod_inte\r\n           from     bi_emple \r\n"
                            "where  cod_empr  =  :pCodEmpr\r\n"),
                        {1})
            .rowCount(),
        24);
}

TEST_P(MasterFormTest, StatusAndGridFollowTheDataSetOnceEventsRun)
{
    // Views catch up once per command, not at each of its rows: after the events
    // have run they show where the dataset is and what is pending.
    createWithNovelties();
    addNovelty(QStringLiteral("C-0001"), 700000);
    addNovelty(QStringLiteral("C-0002"), 701000);
    m_novelties->last();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_form->Panel4->text(), QStringLiteral("Pendientes: 2"));
    EXPECT_EQ(m_form->DBGFrm->currentIndex().row(), m_novelties->currentDisplayRow());
    // Rows count from 0, so the second of two novelties is row 1.
    EXPECT_EQ(m_form->DBGFrm->currentIndex().row(), 1);

    EXPECT_TRUE(m_form->save());
    m_novelties->first();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_form->Panel4->text(), QStringLiteral("Sin cambios"));
    EXPECT_EQ(m_form->DBGFrm->currentIndex().row(), 0);
}

TEST_P(MasterFormTest, GridSelectionByBookmarkAndARefusedColumnExit)
{
    create();
    TOrvaneDBgrid& grid = *m_form->DBGFrm;
    grid.setOptions(dgTitles | dgIndicator | dgRowSelect | dgMultiSelect);
    // Marks the first and third contracts. The dataset stays on a selected row until prior() takes
    // it to the second, which lies between them and is not selected.
    m_contracts->first();
    const Bookmark a = m_contracts->bookmark();
    m_contracts->next();
    m_contracts->next();
    const Bookmark b = m_contracts->bookmark();
    grid.selectBookmarks({a, b});
    EXPECT_EQ(grid.selectedCount(), 2);
    EXPECT_TRUE(grid.currentRowSelected());
    m_contracts->prior();
    EXPECT_FALSE(grid.currentRowSelected());
    m_contracts->refresh(); // the selection outlives a refresh
    EXPECT_EQ(grid.selectedCount(), 2);

    int entered = 0;
    grid.onColEnter = [&] { ++entered; };
    // While this runs, selectedIndex() is still the column being left. Going to column 1 therefore
    // passes, and leaving it for column 2 throws: the grid stays on 1, onColEnter is not called
    // again, and the exception ends up in a dialog instead of reaching the caller.
    grid.onColExit = [&] {
        if (grid.selectedIndex() == 1)
            throw Exception(QStringLiteral("Valor excede el Tope Maximo asignado a este Concepto"));
    };
    grid.setSelectedIndex(1);
    EXPECT_EQ(grid.selectedIndex(), 1);
    EXPECT_EQ(entered, 1);
    grid.setSelectedIndex(2); // refused
    EXPECT_EQ(grid.selectedIndex(), 1);
    EXPECT_EQ(grid.currentIndex().column(), 1);
    EXPECT_EQ(entered, 1);
    ASSERT_EQ(m_dialogs->entries().size(), 1u);
    EXPECT_EQ(m_dialogs->entries()[0].kind, QStringLiteral("exception"));
    EXPECT_EQ(m_dialogs->entries()[0].text, QStringLiteral("Valor excede el Tope Maximo asignado a este Concepto"));

    // Selecting with the mouse as a clerk would: click, then Ctrl+click.
    m_form->pgcFrm->setCurrentIndex(1);
    m_form->resize(800, 600);
    m_form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    grid.clearRowSelection();
    // The grid is still on column 1, so with the check in place the click on column 0 would be
    // refused.
    grid.onColExit = nullptr;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(0, 0)).center());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      grid.visualRect(grid.model()->index(3, 0)).center());
    EXPECT_EQ(grid.selectedCount(), 2);
    // The grid's model counts rows from 0 and recNo from 1, so model row 3 is record 4. The two
    // rows in between stay unselected.
    EXPECT_EQ(m_contracts->recNo(), 4);
    EXPECT_TRUE(grid.currentRowSelected());
}

// What a reset of the grid's rows gives back is the same selection, held as one range
// per run of neighbouring rows: each paint and each question about a row walks the
// ranges, so a range per row would make both cost the whole selection.
TEST_P(MasterFormTest, ASelectionComesBackFromARefreshAsOneRangePerRunOfRows)
{
    create();
    TOrvaneDBgrid& grid = *m_form->DBGFrm;
    grid.setOptions(dgTitles | dgIndicator | dgRowSelect | dgMultiSelect);
    m_form->pgcFrm->setCurrentIndex(1);
    m_form->resize(800, 600);
    m_form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    const int rows = m_contracts->recordCount();
    // The cases below use rows up to 6, so at least seven are needed.
    ASSERT_GE(rows, 7);
    struct Case {
        const char* what;
        std::vector<int> rows; // empty: Ctrl+A
        int ranges;
    };
    // The range count is the number of unbroken runs: 0, 1, 2, 4, 5 splits into 0 to 2 and 4 to 5,
    // giving two, while 1, 3, 6 has no neighbours and gives three.
    const Case cases[] = {
        {"Ctrl+A", {}, 1},
        {"two runs", {0, 1, 2, 4, 5}, 2},
        {"rows apart", {1, 3, 6}, 3},
        {"the last rows", {rows - 2, rows - 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> wanted = c.rows;
        if (wanted.empty()) {
            grid.setFocus();
            QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
            for (int row = 0; row < rows; ++row)
                wanted.push_back(row);
        } else {
            QList<Bookmark> marks;
            // Bookmarks are taken by row without moving the dataset.
            for (int row : wanted)
                marks << m_contracts->bookmarkAt(row);
            grid.selectBookmarks(marks);
        }
        m_contracts->refresh();
        // The grid catches up with its dataset through the event loop, so the selection is read
        // only after the events have run.
        QCoreApplication::processEvents();
        std::vector<int> selected;
        for (const QModelIndex& index : grid.selectionModel()->selectedRows())
            selected.push_back(index.row());
        // selectedRows() promises no order, while the wanted rows are listed in ascending order.
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, wanted);
        EXPECT_EQ(grid.selectedCount(), int(wanted.size()));
        EXPECT_EQ(grid.selectionModel()->selection().size(), c.ranges);
    }
}

// A cell still being typed in counts: the close prompt asks for it, and saving or
// answering Yes commits it first, through the grid's column exit check.
TEST_P(MasterFormTest, AnOpenCellEditorIsCommittedBeforeSavingOrClosing)
{
    createWithNovelties();
    TOrvaneDBgrid& grid = *m_form->DBGFrm;
    // The check reads the field, so it can only see the typed amount if the editor has already
    // been written to the dataset. Its limit of 1,900,000 lies below the 2,000,000 that the save
    // accepts, so a refusal of 1,999,000 has to come from here and not from the server.
    grid.onColExit = [&] {
        if (grid.selectedIndex() == 2 && m_novelties->fieldByName(u"val_cuot").asFloat() > 1900000)
            throw Exception(QStringLiteral("Valor excede el Tope Maximo asignado a este Concepto"));
    };
    m_form->pgcFrm->setCurrentIndex(1);
    m_form->resize(800, 600);
    m_form->show();
    QApplication::setActiveWindow(m_form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    // Each case on a novelty of its own, added as the grid's last row and not saved yet.
    const auto typeOverTheValue = [&](const QString& contract, const char* text) {
        addNovelty(contract, 150000);
        const int row = m_novelties->currentDisplayRow();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(row, 2)).center());
        QTest::keyClick(&grid, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, &grid);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QString::fromLatin1(text));
    };
    // 0: none saved.
    const auto savedValue = [&](const QString& contract) {
        return m_db->open()
            ->query(
                QStringLiteral("select coalesce(sum(val_cuot), 0) from nm_noved where cod_empr = 1 and nro_cont = :n"),
                {contract})
            .value(0, 0)
            .toDouble();
    };
    // The refused case has to stay last: it leaves the dataset in edit state with its row still
    // pending, and the first case expects exactly one pending change.
    const struct {
        const char* how;
        const char* contract;
        const char* typed;
        std::function<void()> finish;
        double saved;
    } cases[] = {
        {"close prompt, Yes", "C-0001", "881000",
         [&] {
             EXPECT_EQ(m_form->pendingChanges(), 1);
             m_dialogs->setAnswer(mrYes);
             EXPECT_TRUE(m_form->confirmDiscard(
                 QStringLiteral("Hay novedades sin guardar. ¿Desea guardarlas antes de salir?")));
             EXPECT_EQ(m_dialogs->entries().size(), 1u);
         },
         881000},
        {"Ctrl+S", "C-0002", "882000",
         [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier); }, 882000},
        {"Ctrl+S refused", "C-0003", "1999000",
         [&] {
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
             EXPECT_EQ(m_dialogs->texts(),
                       QStringList{QStringLiteral("Valor excede el Tope Maximo asignado a este Concepto")});
             // The edit stays open after the refusal, so the amount can still be corrected.
             EXPECT_EQ(m_novelties->state(), DataSetState::Edit);
         },
         0}, // not saved
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        m_dialogs->clear();
        typeOverTheValue(QString::fromLatin1(c.contract), c.typed);
        c.finish();
        EXPECT_EQ(savedValue(QString::fromLatin1(c.contract)), c.saved);
    }
}

// Runs each MasterFormTest once per engine, with engineName supplying the suffix of the test
// names.
INSTANTIATE_TEST_SUITE_P(Engines, MasterFormTest, allEngines(), engineName);

// What the form looks like does not depend on the engine: once, on SQLite.
class BareFormTest : public MasterFormTest { };

// The picture of the bare form is the size the form was given, and its controls are
// painted in it where they stand: the tabs, the query grid's header and rows and the
// status panels each show their texts or lines, not only their fill.
TEST_P(BareFormTest, ScreenshotShowsTheFormsControls)
{
    create();
    m_form->resize(800, 640);
    m_form->pgcFrm->setCurrentIndex(1);
    m_form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    const QPixmap shot = m_form->grab();
    // grab() returns device pixels; on a screen with scale 2 the picture is 1600 by 1280, so the
    // size is compared after dividing by the scale.
    ASSERT_EQ(shot.deviceIndependentSize().toSize(), QSize(800, 640));
    const QImage image = shot.toImage();
    const qreal scale = shot.devicePixelRatio();
    // The ink within |w|'s contents (its frame left out): the pixels there that are not
    // of the colour most of them have, which is what the control is filled with.
    const auto ink = [&](QWidget* w) {
        const QRect contents = w->contentsRect().translated(w->mapTo(m_form.get(), QPoint(0, 0)));
        // Widget coordinates are scaled to those of the picture and clipped to it, so
        // image.pixel() is never asked for a point outside.
        const QRect pixels =
            QRectF(QPointF(contents.topLeft()) * scale, QSizeF(contents.size()) * scale).toRect() & image.rect();
        std::map<QRgb, int> colours;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                ++colours[image.pixel(x, y)];
        int fill = 0;
        for (const auto& [colour, n] : colours)
            fill = std::max(fill, n);
        // For example, a control of 100 by 20 pixels with 1,900 of one colour has 100 pixels of
        // ink. A control wholly outside the picture has none and fails the check below.
        return pixels.width() * pixels.height() - fill;
    };
    const struct {
        const char* what;
        QWidget* widget;
    } controls[] = {
        {"tabs", m_form->pgcFrm->tabBar()},        {"grid header", m_form->DBGFrm->horizontalHeader()},
        {"grid rows", m_form->DBGFrm->viewport()}, {"user panel", m_form->pnlUsuario},
        {"company panel", m_form->pnlEmpresa},
    };
    for (const auto& c : controls) {
        ASSERT_TRUE(c.widget->isVisible()) << c.what;
        // A control painted with nothing but its fill gives 0; the margin of 20 keeps a few stray
        // pixels from passing for text or lines.
        EXPECT_GT(ink(c.widget), 20) << c.what << " at " << c.widget->mapTo(m_form.get(), QPoint(0, 0)).x() << ","
                                     << c.widget->mapTo(m_form.get(), QPoint(0, 0)).y();
    }
    // The picture is kept only when this variable names a directory. The directory has to exist,
    // since saving does not create it, and a failed save fails the test.
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOTS");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("master_form.png"))));
    }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, BareFormTest, ::testing::Values(std::string("sqlite")), engineName);

} // namespace
} // namespace orvane::test
