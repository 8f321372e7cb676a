// SPDX-License-Identifier: Apache-2.0
#include "tests/capture/capture_fixture.h"

#include "module/framework/db_grid.h"
#include "server/schema/demo_data.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace orvane::test {

// Builds a small payroll database and drives the capture module over it for the test suites. The
// builder creates the schema and writes every row, and CaptureTest::SetUp calls it on a fresh
// database before each test, but does not load the module. A test does that through load,
// loadError or loadWithBono, and only after a successful load may it use form(), dm() and the
// helpers that press, select or read. The helpers work through the module's global form and data
// module and share m_dialogs, which answers the dialogs. GeneratedCompanyTest loads in its own
// SetUp over a generated company instead.
void buildCaptureFixture(server::Backend& backend)
{
    server::createSchema(backend);
    // The tables must exist before the first insert. The writer gets a fixed date, not today's, so
    // the rows do not depend on the day of the run.
    server::RowWriter w(backend, makeDateTime(QDate(2026, 1, 1)));
    const auto day = [](int y, int m, int d) { return makeDateTime(QDate(y, m, d)); };
    w.insert("gn_empre", {{"cod_empr", 1}, {"nom_empr", QStringLiteral("Uno S.A.")}});
    w.insert("gn_empre", {{"cod_empr", 2}, {"nom_empr", QStringLiteral("Dos Ltda.")}});

    // An empty level is stored as null, not as an empty string, so J0 is a job that exists but has
    // no level. The job JX used by contract C5 is left out here on purpose of the data: it has no
    // row at all.
    for (const auto& [company, job, level] :
         {std::tuple{1, "J1", "01"}, {1, "J2", "02"}, {1, "J0", ""}, {2, "J1", "01"}})
        w.insert("nm_cargo",
                 {{"cod_empr", company},
                  {"cod_carg", QString::fromLatin1(job)},
                  {"cod_nive", *level ? QVariant(QString::fromLatin1(level)) : QVariant()}});
    // Each contract reaches its periods through this table: cod_gpro gives cod_pare, and nm_perio
    // is keyed by cod_pare. Group 9, used by contract C8, has no row.
    for (const auto& [company, group, pare] : {std::tuple{1, 1, 10}, {1, 2, 20}, {1, 3, 30}, {2, 1, 10}})
        w.insert("nm_gprot", {{"cod_empr", company}, {"cod_gpro", group}, {"cod_pare", pare}});
    struct Period {
        int company, pare, number;
        QDateTime from, to;
        QVariant blocked;
    };
    // The payment date picks the case. For pare 10 the months January to April hold blo_nove as N,
    // null, empty and S, so 15/01/2026 falls in the N period and 15/04/2026 in the S one. Pare 20
    // has S for the whole year, and pare 30, reached through group 3, has no period at all.
    for (const Period& p : {Period{1, 10, 1, day(2026, 1, 1), day(2026, 1, 31), QStringLiteral("N")},
                            Period{1, 10, 2, day(2026, 2, 1), day(2026, 2, 28), QVariant()},
                            Period{1, 10, 3, day(2026, 3, 1), day(2026, 3, 31), QStringLiteral("")},
                            Period{1, 10, 4, day(2026, 4, 1), day(2026, 4, 30), QStringLiteral("S")},
                            Period{1, 20, 1, day(2026, 1, 1), day(2026, 12, 31), QStringLiteral("S")},
                            Period{2, 10, 1, day(2026, 1, 1), day(2026, 12, 31), QStringLiteral("N")}})
        w.insert("nm_perio",
                 {{"cod_empr", p.company},
                  {"cod_pare", p.pare},
                  {"num_peri", p.number},
                  {"fec_desd", p.from},
                  {"fec_hast", p.to},
                  {"blo_nove", p.blocked},
                  {"per_cier", QStringLiteral("S")}});

    struct Concept {
        int company, code;
        const char *name, *resSald, *mode, *costCentre;
        QVariant maximum, minimum;
        const char* kind;
    };
    // Edge values sit in single concepts: 12 has a null maximum, a negative minimum and a
    // lower-case kind, 13 is the one with res_sald "S", and 14 has a mode that is neither V nor C,
    // with an empty kind stored as null. The short name is cut to five characters, so "HORAS
    // EXTRA" gives "HORAS". Changing a name can also change which concept comes first in the lists
    // the tests check.
    for (const Concept& c : {Concept{1, 10, "BONO", "N", "V", "N", 100.0, 10.0, "I"},
                             Concept{1, 11, "HORAS EXTRA", "N", "C", "S", 8.0, 0.0, "E"},
                             Concept{1, 12, "AUXILIO", "N", "V", "N", QVariant(), -5.0, "i"},
                             Concept{1, 13, "SALDO INICIAL", "S", "V", "N", 0.0, 0.0, "I"},
                             Concept{1, 14, "ZONA SIN MODO", "N", "X", "N", 0.0, 0.0, ""},
                             Concept{2, 20, "PRIMA", "N", "C", "N", 0.0, 0.0, "I"}})
        w.insert("nm_conce",
                 {{"cod_empr", c.company},
                  {"cod_conc", c.code},
                  {"nom_conc", QString::fromLatin1(c.name)},
                  {"res_sald", QString::fromLatin1(c.resSald)},
                  {"cap_como", QString::fromLatin1(c.mode)},
                  {"exi_ccos", QString::fromLatin1(c.costCentre)},
                  {"val_maxi", c.maximum},
                  {"val_mini", c.minimum},
                  {"abr_conc", QString::fromLatin1(c.name).left(5)},
                  {"tip_conc", *c.kind ? QVariant(QString::fromLatin1(c.kind)) : QVariant()}});
    // Pairs a concept with the job levels it has. Contract C2 has job J2 and so level 02: concepts
    // 10 and 12 have a row for it, while 11 and 14 have one for level 01 alone. Concept 13 has
    // none.
    for (const auto& [company, code, level] : {std::tuple{1, 10, "01"},
                                               {1, 10, "02"},
                                               {1, 11, "01"},
                                               {1, 12, "01"},
                                               {1, 12, "02"},
                                               {1, 14, "01"},
                                               {2, 20, "01"}})
        w.insert("nm_nconc", {{"cod_empr", company}, {"cod_conc", code}, {"cod_nive", QString::fromLatin1(level)}});

    struct Employee {
        int company;
        double id;
        const char *surnames, *names, *code;
    };
    // Employee 0 gives a row whose key is zero, and 1001 has surnames padded with spaces on both
    // sides, so trimming shows up in what the tests read.
    for (const Employee& e :
         {Employee{1, 0, "CERO", "NADIE", "E000"}, Employee{1, 1001, "  GARCIA LOPEZ ", "ANA MARIA", "E001"},
          Employee{1, 1002, "PEREZ", "LUIS", "E002"}, Employee{1, 1003, "DIAZ", "EVA", "E003"},
          Employee{1, 1004, "RUIZ", "JOSE", "E004"}, Employee{1, 1005, "MORA", "IVAN", "E005"},
          Employee{1, 1006, "SOTO", "LINA", "E006"}, Employee{1, 1007, "VEGA", "OLGA", "E007"},
          Employee{1, 1008, "LEON", "RAUL", "E008"}, Employee{1, 1009, "ROJAS", "PIA", "E009"},
          Employee{1, 1010, "CANO", "TITO", "E010"}, Employee{2, 2001, "ARIAS", "DORA", "E201"}})
        w.insert("bi_emple",
                 {{"cod_empr", e.company},
                  {"cod_empl", e.id},
                  {"ape_empl", QString::fromLatin1(e.surnames)},
                  {"nom_empl", QString::fromLatin1(e.names)},
                  {"cod_inte", QString::fromLatin1(e.code)}});

    struct Contract {
        int company;
        double id;
        const char *number, *job;
        QVariant costCentre, group;
        const char* active;
    };
    // C1 is the plain case; the others mostly change one thing from it. C2 and C6 have no cost
    // centre, C4 has a job without level, C5 an unknown job, C7 no group, C8 an unknown group, C9
    // a group without periods and C10 one whose only period has blo_nove "S". C11 is a second
    // contract of employee 1001, and C12 is inactive. Keep such rows apart, or a test can no
    // longer tell which condition it met.
    for (const Contract& c :
         {Contract{1, 0, "C0", "J1", 5, 1, "A"}, Contract{1, 1001, "C1", "J1", 5, 1, "A"},
          Contract{1, 1002, "C2", "J2", QVariant(), 1, "A"}, Contract{1, 1003, "C3", "J1", 7, 1, "A"},
          Contract{1, 1004, "C4", "J0", 5, 1, "A"}, Contract{1, 1005, "C5", "JX", 5, 1, "A"},
          Contract{1, 1006, "C6", "J1", QVariant(), 1, "A"}, Contract{1, 1007, "C7", "J1", 5, QVariant(), "A"},
          Contract{1, 1008, "C8", "J1", 5, 9, "A"}, Contract{1, 1009, "C9", "J1", 5, 3, "A"},
          Contract{1, 1010, "C10", "J1", 5, 2, "A"}, Contract{1, 1001, "C11", "J1", 12, 1, "A"},
          Contract{1, 1003, "C12", "J1", 5, 1, "I"}, Contract{2, 2001, "D1", "J1", 3, 1, "A"}})
        w.insert("nm_contr",
                 {{"cod_empr", c.company},
                  {"cod_empl", c.id},
                  {"nro_cont", QString::fromLatin1(c.number)},
                  {"cod_carg", QString::fromLatin1(c.job)},
                  {"cod_ccos", c.costCentre},
                  {"cod_gpro", c.group},
                  {"ind_acti", QString::fromLatin1(c.active)},
                  {"CAS_CONT", 0}});
    // A saved novelty of company 1: never brought back by the novelty query.
    w.insert("nm_noved",
             {{"cod_empr", 1},
              {"cod_empl", 1001.0},
              {"nro_cont", QStringLiteral("C1")},
              {"cod_conc", 10},
              {"fec_pago", day(2026, 1, 15)},
              {"tip_nove", QStringLiteral("V")},
              {"est_nove", QStringLiteral("D")}});

    server::addUser(backend, {"SUPERV", "Supervisora", "D", "clave-s"});
    server::addUser(backend, {"NOMINA", "Auxiliar", "N", "clave-n"});
    server::addUser(backend, {"SINPERM", "Sin permisos", "N", "clave-x"});
    server::addUser(backend, {"O'NEIL", "Con comilla", "N", "clave-q"});
    // SUPERV gets no row here and still sees concepts, because its type is D; users of type N see
    // what is granted. The quote in O'NEIL makes any SQL text that pastes the name in unescaped
    // fail.
    for (const auto& [company, user, code] :
         {std::tuple{1, "NOMINA", 10}, {1, "NOMINA", 11}, {1, "NOMINA", 13}, {2, "NOMINA", 20}, {1, "O'NEIL", 12}})
        w.insert("nm_uconc", {{"cod_empr", company}, {"cod_usua", QString::fromLatin1(user)}, {"cod_conc", code}});
}

void CaptureTest::SetUp()
{
    ORVANE_REQUIRE_ENGINE(GetParam());
    QLocale::setDefault(QLocale(QStringLiteral("es_CO")));
    m_db = std::make_unique<TestDatabase>(QString::fromStdString(GetParam()));
    m_backend = m_db->open();
    buildCaptureFixture(*m_backend);
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. The
    // fixture only borrows the recorder; ownership goes to the dialog service.
    auto recorder = std::make_unique<test::RecordingDialogService>();
    m_dialogs = recorder.get();
    setDialogService(std::move(recorder));
}

void CaptureTest::TearDown()
{
    // The reverse of the set-up: the module goes first, while the recorder and database it works
    // with still exist, and the backend is closed before the database it was opened from.
    OvOpUnLoadDll();
    setDialogService(nullptr);
    m_backend.reset();
    m_db.reset();
}

void CaptureTest::load(const QString& user, const QString& password, const QString& company, const QString& filter)
{
    // The ASSERT macros need a function returning void, which is why the failure comes back as
    // text from loadError and is checked here.
    const QString error = loadError(user, password, company, filter);
    ASSERT_EQ(error, QString());
    ASSERT_NE(FrmNmNovRL, nullptr);
    FrmNmNovRL->resize(800, 700);
}

QString CaptureTest::loadError(const QString& user, const QString& password, const QString& company,
                               const QString& filter)
{
    // The strings stay in this array because the load entry receives bare pointers into them,
    // which must remain valid for the whole call.
    const std::u16string texts[] = {QString::fromStdString(GetParam()).toStdU16String(),
                                    m_db->params().alias.toStdU16String(),
                                    u"",
                                    user.toStdU16String(),
                                    password.toStdU16String(),
                                    company.toStdU16String(),
                                    filter.toStdU16String(),
                                    u"1.0;2026-01-01"};
    try {
        if (OvOpLoadDllW(0, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(), texts[4].c_str(),
                         texts[5].c_str(), texts[6].c_str(), texts[7].c_str())
            == 0)
            return QStringLiteral("no window");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    // A null string counts as equal to an empty one, so callers may test for success with isEmpty
    // or by comparing with QString().
    return {};
}

server::Backend& CaptureTest::database()
{
    return *m_backend;
}

qint64 CaptureTest::count(const QString& sql)
{
    // Reads the first cell of the first row, and the statement takes no parameters, so values
    // belong in its text.
    return m_backend->query(sql, {}).value(0, 0).toLongLong();
}

void CaptureTest::chooseConcept(int code)
{
    // The handler is registered before the click, because the click is what opens the dialog. It
    // moves the cursor of the concept dataset, which the dialog shares with the form, and then
    // answers OK.
    m_dialogs->onModal(QStringLiteral("orvane::TFrmBuscar"), [this, code](QDialog&) {
        EXPECT_TRUE(dm().QryNmConce->locate(QStringLiteral("cod_conc"), {code})) << code;
        return int(mrOk);
    });
    form().SpeedButton5Click(form().SpeedButton5);
}

void CaptureTest::loadWithBono(const char* paymentDate)
{
    load();
    // The concept comes before the value: choosing one empties the value edit, so a 50 typed
    // earlier would be lost.
    chooseConcept(10);
    form().EdtVal_tota->setText(QStringLiteral("50"));
    form().Edtfec_pago->setText(QString::fromLatin1(paymentDate));
    form().Edtfec_real->setText(QStringLiteral("10/01/2026"));
}

void CaptureTest::selectContracts(const QStringList& numbers)
{
    QList<Bookmark> marks;
    SClientDataSet& ds = *dm().QryNmContr;
    for (int row = 0; row < ds.displayRowCount(); ++row)
        if (numbers.contains(ds.displayValue(row, ds.fieldByName(u"nro_cont")).toString()))
            marks << ds.bookmarkAt(row);
    // Catches a number that is misspelt or absent from the grid. Numbers match whole, so "C1" does
    // not take C10 or C11 along.
    ASSERT_EQ(marks.size(), numbers.size());
    form().DBGrdEmpleado->selectBookmarks(marks);
}

void CaptureTest::selectNovelties(const QStringList& numbers)
{
    QList<Bookmark> marks;
    SClientDataSet& ds = *dm().QryNmNoved;
    for (int row = 0; row < ds.displayRowCount(); ++row)
        if (numbers.contains(ds.displayValue(row, ds.fieldByName(u"nro_cont")).toString()))
            marks << ds.bookmarkAt(row);
    // No count is checked here: a contract with several novelties has all its rows marked, and one
    // with none marks nothing.
    form().DBGrdNovedad->selectBookmarks(marks);
}

QStringList CaptureTest::noveltyContracts()
{
    QStringList out;
    SClientDataSet& ds = *dm().QryNmNoved;
    // Follows the display order and repeats a contract once for each of its rows.
    for (int row = 0; row < ds.displayRowCount(); ++row)
        out << ds.displayValue(row, ds.fieldByName(u"nro_cont")).toString();
    return out;
}

void GeneratedCompanyTest::SetUp()
{
    QLocale::setDefault(QLocale(QStringLiteral("es_CO")));
    server::createSchema(*m_backend);
    server::generateCompany(*m_backend, 400, {{"SUPERV", "Supervisora", "D", "clave-s"}});
    auto recorder = std::make_unique<test::RecordingDialogService>();
    m_dialogs = recorder.get();
    setDialogService(std::move(recorder));
    const std::u16string texts[] = {
        u"sqlite", m_db.params().alias.toStdU16String(), u"", u"SUPERV", u"clave-s", u"1", u"", u""};
    ASSERT_NE(OvOpLoadDllW(0, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(), texts[4].c_str(),
                           texts[5].c_str(), texts[6].c_str(), texts[7].c_str()),
              0u);
    m_dialogs->onModal(QStringLiteral("orvane::TFrmBuscar"), [](QDialog&) {
        DtmNmNoved->QryNmConce->locate(QStringLiteral("cod_conc"), {20});
        return int(mrOk);
    });
    FrmNmNovRL->SpeedButton5Click(nullptr);
    FrmNmNovRL->EdtVal_tota->setText(QStringLiteral("1000"));
    FrmNmNovRL->Edtfec_pago->setText(QStringLiteral("15/03/2026"));
    // Comes last, so that a test does not find messages left over from the set-up.
    m_dialogs->clear();
}

void CaptureTest::settle()
{
    const auto anyButtonDown = [] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isDown())
                return true;
        return false;
    };
    // Waiting runs the event loop, so the animation that releases the button can end. After five
    // seconds the check fails and the steps below are skipped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !anyButtonDown(); }, 5000)) << "a button stayed pressed";
    // The queued focus moves, and what they queue in turn; dialogs closed meanwhile go.
    QCoreApplication::sendPostedEvents();
    // Asked for by type, because Qt does not deliver deferred deletions in a plain processEvents
    // call made outside a running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

void GeneratedCompanyTest::TearDown()
{
    // No resets are needed here: members are destroyed in reverse order of declaration, so
    // m_backend goes before m_db.
    OvOpUnLoadDll();
    setDialogService(nullptr);
}

} // namespace orvane::test
