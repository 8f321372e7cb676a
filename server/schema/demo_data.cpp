// SPDX-License-Identifier: Apache-2.0
#include "server/schema/demo_data.h"

#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"
#include "server/backend.h"
#include "server/password.h"
#include "server/schema/row_writer.h"
#include "server/schema/schema.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace orvane::server {

namespace {

QDateTime day(int y, int m, int d)
{
    return makeDateTime(QDate(y, m, d));
}

// Characters as the columns count them: a pair of surrogates is one.
qsizetype characters(const QString& text)
{
    // Counts code points, not what the eye sees: a letter followed by a separate combining accent
    // is two.
    return text.toUcs4().size();
}

// A user that does not fit gn_usuar is refused whole rather than stored cut, and one
// without a password would let anyone log in with an empty one.
void checkUser(const DemoUser& user)
{
    // Runs before the user's row is looked up or written, so a malformed code costs no query.
    if (user.code.isEmpty() || characters(user.code) > 8)
        throw Exception(
            QCoreApplication::translate("DemoData", "A user code has 1 to 8 characters: \"%1\"").arg(user.code));
    if (characters(user.name) > 40)
        throw Exception(QCoreApplication::translate("DemoData", "A user name has at most 40 characters; \"%1\" has %2")
                            .arg(user.name)
                            .arg(characters(user.name)));
    // Refuses an empty type as well as a longer one. Which letter it is goes unchecked here;
    // seedDemo treats "D" apart.
    if (characters(user.type) != 1)
        throw Exception(QCoreApplication::translate("DemoData", "A user type is one character: \"%1\"").arg(user.type));
    if (user.password.isEmpty())
        throw Exception(QCoreApplication::translate("DemoData", "The password of %1 is empty").arg(user.code));
}

// What is there already is named instead of the database's duplicate-key message.
void requireNewUser(Backend& backend, const DemoUser& user)
{
    // The code is bound as a parameter, so a quote inside it cannot change the statement. Only
    // whether a row comes back matters, hence the constant 1.
    const DataPacket found =
        backend.query(QStringLiteral("select 1 from gn_usuar where cod_usua = :pcodusua"), {user.code});
    if (found.rowCount() > 0)
        throw Exception(QCoreApplication::translate("DemoData", "The user %1 exists already").arg(user.code));
}

// Asks for the name rather than a constant, because the message shows which company is in the way.
// Reading value(0, 0) relies on the row count having been tested first.
void requireNewCompany(Backend& backend, int company)
{
    const DataPacket found =
        backend.query(QStringLiteral("select nom_empr from gn_empre where cod_empr = :pcodempr"), {company});
    if (found.rowCount() > 0)
        throw Exception(QCoreApplication::translate("DemoData",
                                                    "The database holds company %1 (\"%2\") already: it has "
                                                    "been seeded before")
                            .arg(company)
                            .arg(found.value(0, 0).toString().trimmed()));
}

// The order matters: the form of the user is checked first, then the database is asked for the
// code, and only then is the row written. The caller passes the stamp so that act_hora agrees with
// the other rows of the same run.
void insertUser(Backend& backend, RowWriter& w, const DemoUser& user, const QDateTime& stamp)
{
    checkUser(user);
    requireNewUser(backend, user);
    // The password reaches the row only as the result of hashPassword. fec_acti and fec_expi are
    // fixed dates that do not move with the stamp.
    w.insert("gn_usuar",
             {{"cod_usua", user.code},
              {"nom_usua", user.name},
              {"tip_usua", user.type},
              {"pas_usua", hashPassword(user.password)},
              {"fec_acti", day(2026, 1, 1)},
              {"fec_expi", day(2030, 12, 31)},
              {"cod_gusu", 1},
              {"ver_actu", QStringLiteral("S")},
              {"est_usua", QStringLiteral("A")},
              {"act_usua", QStringLiteral("ORVANEDB")},
              {"act_hora", stamp},
              {"act_esta", QStringLiteral("A")}});
}

// Monthly periods (or two a month) of 2026 and 2027 for one period code.
void insertPeriods(RowWriter& w, int company, int pare, bool fortnightly, const QDate& blockedDate)
{
    // Runs on across both years instead of restarting in January: monthly periods are numbered 1
    // to 24, fortnightly ones 1 to 48. January 2027 is therefore 13 in the first case, 25 and 26
    // in the second.
    int number = 0;
    for (int year = 2026; year <= 2027; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const QDate first(year, month, 1);
            QList<QPair<QDate, QDate>> spans;
            // The last day is found by going to the first of the next month and back one day,
            // which handles short months and leap years. February 2026 gives 1 to 15 and 16 to 28.
            if (fortnightly)
                spans = {{first, QDate(year, month, 15)}, {QDate(year, month, 16), first.addMonths(1).addDays(-1)}};
            else
                spans = {{first, first.addMonths(1).addDays(-1)}};
            for (const auto& [from, to] : spans) {
                // Both ends count as inside. The spans follow each other without gap or overlap,
                // so a valid date within the two years blocks exactly one period, and an empty
                // date blocks none.
                const bool blocked = blockedDate.isValid() && from <= blockedDate && blockedDate <= to;
                w.insert("nm_perio",
                         {{"cod_empr", company},
                          {"cod_pare", pare},
                          {"num_peri", ++number},
                          {"fec_desd", makeDateTime(from)},
                          {"fec_hast", makeDateTime(to)},
                          {"blo_nove", blocked ? QStringLiteral("S") : QStringLiteral("N")},
                          {"per_cier", QStringLiteral("N")}});
            }
        }
    }
}

// A row for nm_conce, filled by position in the tables below: a field moved or added here shifts
// the meaning of every initializer. The maximum comes before the minimum.
struct Concept {
    int code;
    // Read as UTF-8, so accents are allowed here; the other strings go through fromLatin1 and have
    // to stay plain ASCII.
    const char* name;
    const char* resSald;
    const char* mode;
    const char* costCentre;
    double maximum;
    double minimum;
    const char* abbreviation;
    const char* kind;
};

// Writes the concept alone. The levels it applies to are rows of nm_nconc, which the callers add
// right after it.
void insertConcept(RowWriter& w, int company, const Concept& c)
{
    w.insert("nm_conce",
             {{"cod_empr", company},
              {"cod_conc", c.code},
              {"nom_conc", QString::fromUtf8(c.name)},
              {"res_sald", QString::fromLatin1(c.resSald)},
              {"cap_como", QString::fromLatin1(c.mode)},
              {"exi_ccos", QString::fromLatin1(c.costCentre)},
              {"exi_terc", QStringLiteral("N")},
              {"val_maxi", c.maximum},
              {"val_mini", c.minimum},
              {"abr_conc", QString::fromLatin1(c.abbreviation)},
              {"tip_conc", QString::fromLatin1(c.kind)}});
}

struct Person {
    // A double holds whole numbers exactly up to 2^53, far above the ten digits used here.
    double id;
    const char* surnames;
    const char* names;
};

// Positions carry meaning. The first 24 entries are the staff of company 1, the remaining 14 that
// of company 2; Contract::person indexes this table, and generateCompany mixes names from the
// first 24. A person added in the first block shifts all of these, and the literal 24 and 23 in
// the loops must follow.
const Person kPeople[] = {
    {79845123, "GARCIA LOPEZ", "CARLOS ANDRES"},
    {52367891, "RODRIGUEZ PEREZ", "MARIA FERNANDA"},
    {80123456, "MARTINEZ GOMEZ", "JUAN PABLO"},
    {43876512, "HERNANDEZ DIAZ", "LUISA FERNANDA"},
    {1020345678, "LOPEZ RAMIREZ", "ANDRES FELIPE"},
    {39456123, "GONZALEZ TORRES", "ANA MARIA"},
    {71234567, "SANCHEZ RUIZ", "JORGE ENRIQUE"},
    {1032456789, "RAMIREZ CASTRO", "PAULA ANDREA"},
    {19345678, "TORRES VARGAS", "LUIS ALBERTO"},
    {52987654, "DIAZ MORENO", "SANDRA MILENA"},
    {1015432198, "MORENO ROJAS", "DIEGO ALEJANDRO"},
    {41234987, "ROJAS JIMENEZ", "CLAUDIA PATRICIA"},
    {79567234, "JIMENEZ MUÑOZ", "RICARDO"},
    {1098765432, "MUÑOZ ORTIZ", "VALENTINA"},
    {80765432, "ORTIZ SUAREZ", "MAURICIO"},
    {51876234, "SUAREZ CASTILLO", "GLORIA INES"},
    {1019876543, "CASTILLO REYES", "SEBASTIAN"},
    {35678123, "REYES GUTIERREZ", "MARTHA LUCIA"},
    {79234876, "GUTIERREZ ALVAREZ", "FERNANDO"},
    {1023987612, "ALVAREZ ROMERO", "CAMILA"},
    {73456234, "ROMERO HERRERA", "OSCAR IVAN"},
    {1030678345, "HERRERA MEDINA", "NATALIA"},
    {17890234, "MEDINA AGUILAR", "HERNANDO"},
    {1012345987, "AGUILAR CARDENAS", "LAURA CRISTINA"},
    // The second company's staff.
    {91234876, "CARDENAS PATIÑO", "WILSON"},
    {63456789, "PATIÑO OSORIO", "LILIANA"},
    {1098234567, "OSORIO VALENCIA", "JULIAN DAVID"},
    {66789123, "VALENCIA RIOS", "DIANA CAROLINA"},
    {94567123, "RIOS SALAZAR", "HECTOR FABIO"},
    {1113456789, "SALAZAR MEJIA", "KAREN JULIETH"},
    {16789234, "MEJIA GIRALDO", "ALVARO"},
    {1144567890, "GIRALDO ARIAS", "ANGELA MARIA"},
    {98765234, "ARIAS QUINTERO", "JHON JAIRO"},
    {31234567, "QUINTERO ZAPATA", "BEATRIZ ELENA"},
    {1107654321, "ZAPATA LONDOÑO", "CRISTIAN"},
    {29876123, "LONDOÑO ACOSTA", "MARIA JOSE"},
    {14567890, "ACOSTA BEDOYA", "RAMIRO"},
    {1118234567, "BEDOYA CANO", "MANUELA"},
};

// One contract of the demo, tied to its employee by position in kPeople rather than by id.
struct Contract {
    int person; // index into kPeople
    const char* number;
    const char* job; // cod_carg
    // A QVariant, as is the group, so that a contract can be stored with a null here.
    QVariant costCentre;
    QVariant group; // cod_gpro
    const char* active;
};

// The index counts from 1 within the company. Employee 14 of company 2 gives 2014 and so "E02014";
// in company 1, index 99000 gives 100000, whose remainder is written "E00000".
void insertEmployee(RowWriter& w, int company, int index, const Person& p)
{
    w.insert("bi_emple",
             {{"cod_empr", company},
              {"cod_empl", p.id},
              {"ape_empl", QString::fromUtf8(p.surnames)},
              {"nom_empl", QString::fromUtf8(p.names)},
              // Five digits, so that the code fits its six characters for any company size.
              {"cod_inte", QStringLiteral("E%1").arg((company * 1000 + index) % 100000, 5, 10, QLatin1Char('0'))}});
}

// The serial, never negative, varies the rows without randomness, so the same serial gives the
// same dates and salary. Serial 8 starts on 2022-09-01, has ind_sind "S" and a sue_basi of 1300000
// + 8 * 150000 = 2500000. The years run from 2020 to 2025, so every contract starts before the
// first period of 2026.
void insertContract(RowWriter& w, int company, double employee, const QString& number, const QString& job,
                    const QVariant& costCentre, const QVariant& group, const QString& active, int serial)
{
    // Job, cost centre and group are stored as given, without a lookup: the demo needs contracts
    // whose job or group does not exist.
    w.insert("nm_contr",
             {{"cod_empr", company},
              {"cod_empl", employee},
              {"nro_cont", number},
              {"tip_cont", QStringLiteral("I")},
              {"tip_remu", QStringLiteral("F")},
              {"por_remu", 100.0},
              {"man_turn", QStringLiteral("N")},
              {"rot_turn", QStringLiteral("N")},
              {"tip_sala", QStringLiteral("B")},
              {"fec_cont", day(2020 + serial % 6, 1 + serial % 12, 1)},
              {"fec_ingr", day(2020 + serial % 6, 1 + serial % 12, 1)},
              {"tip_rete", QStringLiteral("1")},
              {"ind_sind", serial % 4 == 0 ? QStringLiteral("S") : QStringLiteral("N")},
              {"cod_carg", job},
              {"cod_cenp", 1},
              {"cod_ccos", costCentre},
              {"for_pago", QStringLiteral("T")},
              {"mar_tarj", QStringLiteral("N")},
              {"ind_acti", active},
              {"cod_tnom", 1},
              {"cod_gpro", group},
              {"tip_pens", QStringLiteral("N")},
              {"sue_basi", 1300000.0 + 150000.0 * (serial % 9)},
              {"CAS_CONT", 0}});
}

// Comes before the company's other rows, so that a database seeded earlier is refused by name at
// the start and not by a key clash halfway.
void insertCompanyData(Backend& backend, RowWriter& w, int company, const char* name)
{
    requireNewCompany(backend, company);
    w.insert("gn_empre", {{"cod_empr", company}, {"nom_empr", QString::fromUtf8(name)}});
}

} // namespace

// Writes the single gn_usuar row, without opening a Transaction as the seeders do and without
// granting concepts in nm_uconc.
void addUser(Backend& backend, const DemoUser& user)
{
    const QDateTime stamp = now();
    RowWriter w(backend, stamp);
    insertUser(backend, w, user, stamp);
}

// Everything goes through one writer inside one transaction, companies first, then what the
// contracts refer to, then people, contracts and users. An exception on the way leaves before the
// commit at the end.
void seedDemo(Backend& backend, const QVector<DemoUser>& users)
{
    // Taken once: the writer, the users' act_hora and the choice of the blocked period all use the
    // same moment, even if the run crosses midnight.
    const QDateTime stamp = now();
    Transaction transaction(backend);
    RowWriter w(backend, stamp);

    insertCompanyData(backend, w, 1, "Industrias Andinas S.A.");
    insertCompanyData(backend, w, 2, "Comercializadora del Valle Ltda.");

    struct Job {
        int company;
        const char* code;
        const char* name;
        const char* level;
    };
    const Job jobs[] = {
        {1, "GER01", "Gerente", "01"},       {1, "JEF02", "Jefe de Área", "02"}, {1, "ANA03", "Analista", "03"},
        {1, "OPE04", "Operario", "04"},      {1, "APR05", "Aprendiz", nullptr},  {2, "VEN01", "Vendedor", "01"},
        {2, "ADM02", "Administrador", "02"}, {2, "BOD03", "Bodeguero", "03"},
    };
    // A missing level becomes a null column, not an empty string. APR05 relies on it to be the job
    // without a level.
    for (const Job& j : jobs)
        w.insert("nm_cargo",
                 {{"cod_empr", j.company},
                  {"cod_carg", QString::fromLatin1(j.code)},
                  {"nom_carg", QString::fromUtf8(j.name)},
                  {"cod_nive", j.level ? QVariant(QString::fromLatin1(j.level)) : QVariant()}});

    // Group 3's period code has no periods and group 4's period of the seeding day is
    // blocked, so both period messages show on the day the demo runs.
    struct Group {
        int company;
        int code;
        const char* name;
        int pare;
    };
    // The last number is the period code that ties a group to its rows in nm_perio. Both companies
    // use 10 and 20, yet each has periods of its own, since those rows carry the company too.
    const Group groups[] = {{1, 1, "Nómina mensual", 10}, {1, 2, "Nómina quincenal", 20},
                            {1, 3, "Pensionados", 30},    {1, 4, "Contratistas", 40},
                            {2, 1, "Nómina mensual", 10}, {2, 2, "Nómina quincenal", 20}};
    for (const Group& g : groups)
        w.insert("nm_gprot",
                 {{"cod_empr", g.company},
                  {"cod_gpro", g.code},
                  {"nom_gpro", QString::fromUtf8(g.name)},
                  {"cod_pare", g.pare}});
    QDate blocked = stamp.date();
    // Outside the generated years no period would contain the day and none would be blocked. A run
    // on 2028-05-10 blocks January 2026 instead.
    if (blocked < QDate(2026, 1, 1) || blocked > QDate(2027, 12, 31))
        blocked = QDate(2026, 1, 1);
    for (int company : {1, 2}) {
        insertPeriods(w, company, 10, false, {});
        insertPeriods(w, company, 20, true, {});
    }
    // Only company 1 has a group with code 40. Seeding on 2026-03-15 blocks period 3, from 1 to 31
    // March.
    insertPeriods(w, 1, 40, false, blocked);

    // Concept 22 has a maximum of 0 beside a minimum of 10000, so a 0 there cannot be read as an
    // ordinary upper limit.
    const Concept concepts1[] = {
        {10, "HORAS EXTRA DIURNAS", "N", "C", "N", 48, 0, "HED", "I"},
        {11, "HORAS EXTRA NOCTURNAS", "N", "C", "S", 48, 1, "HEN", "I"},
        {12, "RECARGO DOMINICAL", "N", "C", "N", 0, 0, "RDOM", "I"},
        {20, "BONIFICACIÓN POR DESEMPEÑO", "N", "V", "N", 2000000, 50000, "BONIF", "I"},
        {21, "AUXILIO DE ALIMENTACIÓN", "N", "V", "S", 0, 0, "AUXALI", "I"},
        {22, "COMISIÓN POR VENTAS", "N", "V", "N", 0, 10000, "COMIS", "I"},
        {30, "DESCUENTO CASINO", "N", "V", "N", 300000, 0, "DCAS", "E"},
        {31, "CUOTA SINDICAL", "N", "V", "N", 0, 0, "CSIND", "E"},
        {32, "DÍAS NO REMUNERADOS", "N", "C", "N", 30, 0, "DNR", "E"},
        {33, "EMBARGO JUDICIAL", "N", "V", "S", 0, 0, "EMBJ", "E"},
        {40, "SALARIO BÁSICO", "S", "V", "N", 0, 0, "SALB", "I"},
        {41, "PRÉSTAMO EMPRESA", "P", "V", "N", 0, 0, "PREST", "E"},
    };
    // Codes shared with company 1 are separate rows with their own limits: concept 20 runs from 0
    // to 1500000 here, from 50000 to 2000000 there.
    const Concept concepts2[] = {
        {10, "HORAS EXTRA DIURNAS", "N", "C", "N", 48, 0, "HED", "I"},
        {20, "BONIFICACIÓN POR DESEMPEÑO", "N", "V", "N", 1500000, 0, "BONIF", "I"},
        {21, "AUXILIO DE ALIMENTACIÓN", "N", "V", "S", 0, 0, "AUXALI", "I"},
        {30, "DESCUENTO CASINO", "N", "V", "N", 250000, 0, "DCAS", "E"},
        {31, "CUOTA SINDICAL", "N", "V", "N", 0, 0, "CSIND", "E"},
        {40, "SALARIO BÁSICO", "S", "V", "N", 0, 0, "SALB", "I"},
    };
    for (const Concept& c : concepts1) {
        insertConcept(w, 1, c);
        // These must match the cod_nive values given to the jobs above. A job with a null level
        // matches none of the rows.
        for (const char* level : {"01", "02", "03", "04"}) {
            // Overtime is not paid to managers, the performance bonus not to operators.
            const bool excluded = ((c.code == 10 || c.code == 11) && qstrcmp(level, "01") == 0)
                || (c.code == 20 && qstrcmp(level, "04") == 0);
            // An exclusion is stored as the absence of a row. Of the 12 * 4 pairs three are left
            // out, 10 and 11 at level 01 and 20 at level 04, so company 1 gets 45 rows.
            if (!excluded)
                w.insert("nm_nconc", {{"cod_empr", 1}, {"cod_conc", c.code}, {"cod_nive", QString::fromLatin1(level)}});
        }
    }
    for (const Concept& c : concepts2) {
        insertConcept(w, 2, c);
        for (const char* level : {"01", "02", "03"})
            w.insert("nm_nconc", {{"cod_empr", 2}, {"cod_conc", c.code}, {"cod_nive", QString::fromLatin1(level)}});
    }

    for (int i = 0; i < 24; ++i)
        insertEmployee(w, 1, i + 1, kPeople[i]);
    // Starts numbering again for the second company: position 24 becomes employee 1 and position
    // 37 employee 14.
    for (int i = 24; i < int(std::size(kPeople)); ++i)
        insertEmployee(w, 2, i - 23, kPeople[i]);

    const QVariant none;
    // The person counts from 0 and the number from 1, and they drift apart once C-0017 reuses
    // person 0: C-0018 belongs to person 16. Row order also sets the serial, so a contract
    // inserted in the middle changes the dates and salaries of those after it.
    const Contract contracts1[] = {
        {0, "C-0001", "GER01", 101, 1, "A"},     {1, "C-0002", "JEF02", 102, 1, "A"},
        {2, "C-0003", "ANA03", 103, 1, "A"},     {3, "C-0004", "ANA03", 103, 2, "A"},
        {4, "C-0005", "JEF02", 104, 2, "A"},     {5, "C-0006", "ANA03", 104, 1, "A"},
        {6, "C-0007", "ANA03", 101, 2, "A"},     {7, "C-0008", "JEF02", 102, 1, "A"},
        {8, "C-0009", "ANA03", 103, 1, "A"},     {9, "C-0010", "JEF02", 105, 2, "A"},
        {10, "C-0011", "ANA03", 105, 1, "A"},    {11, "C-0012", "ANA03", 101, 1, "A"},
        {12, "C-0013", "GER01", 102, 2, "A"},    {13, "C-0014", "ANA03", 104, 1, "A"},
        {14, "C-0015", "JEF02", 103, 1, "A"},    {15, "C-0016", "ANA03", 105, 2, "A"},
        {0, "C-0017", "JEF02", 101, 1, "A"}, // a second contract of the first employee
        {16, "C-0018", "OPE04", 104, 1, "A"}, // bonus not applicable to operators
        {17, "C-0019", "APR05", 102, 1, "A"}, // job without a level
        {18, "C-0020", "XXX99", 103, 1, "A"}, // job not defined
        {19, "C-0021", "ANA03", none, 1, "A"}, // no cost centre
        {20, "C-0022", "ANA03", 101, none, "A"}, // no prototype group
        {21, "C-0023", "ANA03", 102, 9, "A"}, // prototype group not defined
        {22, "C-0024", "ANA03", 103, 3, "A"}, // no period for the date
        {23, "C-0025", "ANA03", 104, 4, "A"}, // blocked period
        {2, "C-0026", "ANA03", 103, 1, "I"}, // inactive: never offered
    };
    // Shared by both companies: the first takes 1 to 26, the second continues with 27 to 40.
    int serial = 0;
    for (const Contract& c : contracts1)
        insertContract(w, 1, kPeople[c.person].id, QString::fromLatin1(c.number), QString::fromLatin1(c.job),
                       c.costCentre, c.group, QString::fromLatin1(c.active), ++serial);
    const char* jobs2[] = {"VEN01", "ADM02", "BOD03"};
    // The remainders spread the staff over three jobs, cost centres 201 to 203 and groups 1 and 2,
    // all of which have jobs and groups in company 2. Position 25 gives V-0002 with ADM02, cost
    // centre 202 and group 2.
    for (int i = 24; i < int(std::size(kPeople)); ++i)
        insertContract(w, 2, kPeople[i].id, QStringLiteral("V-%1").arg(i - 23, 4, 10, QLatin1Char('0')),
                       QString::fromLatin1(jobs2[i % 3]), 201 + i % 3, 1 + i % 2, QStringLiteral("A"), ++serial);

    for (const DemoUser& user : users) {
        insertUser(backend, w, user, stamp);
        // A user of type "D" gets no rows in nm_uconc; any other type gets six, four in company 1
        // and two in company 2.
        if (user.type == QLatin1String("D"))
            continue;
        for (int code : {10, 11, 20, 30})
            w.insert("nm_uconc", {{"cod_empr", 1}, {"cod_usua", user.code}, {"cod_conc", code}});
        // Concept 11 does not exist in company 2, so the list of company 1 cannot simply be
        // reused.
        for (int code : {10, 20})
            w.insert("nm_uconc", {{"cod_empr", 2}, {"cod_usua", user.code}, {"cod_conc", code}});
    }
    transaction.commit();
}

// Fills company 1 with as many uniform contracts as asked, one per employee. It uses the same
// company number as seedDemo, so the two cannot share a database: whichever runs second is
// refused. Users get no nm_uconc rows here, whatever their type.
void generateCompany(Backend& backend, int contracts, const QVector<DemoUser>& users)
{
    // Tested before the transaction opens, so a bad count touches nothing.
    if (contracts < 1)
        throw Exception(QCoreApplication::translate("DemoData", "A generated company needs at least one contract"));
    // A fixed moment instead of now(), so the stamp does not depend on the day of the run.
    const QDateTime stamp = makeDateTime(QDate(2026, 1, 1), QTime(8, 0));
    Transaction transaction(backend);
    RowWriter w(backend, stamp);
    insertCompanyData(backend, w, 1, "Empresa Generada");
    w.insert("nm_cargo",
             {{"cod_empr", 1},
              {"cod_carg", QStringLiteral("CAR01")},
              {"nom_carg", QStringLiteral("Operario")},
              {"cod_nive", QStringLiteral("01")}});
    w.insert("nm_gprot",
             {{"cod_empr", 1}, {"cod_gpro", 1}, {"nom_gpro", QStringLiteral("Nómina mensual")}, {"cod_pare", 10}});
    insertPeriods(w, 1, 10, false, {});
    const Concept concepts[] = {
        {20, "BONIFICACIÓN", "N", "V", "N", 0, 0, "BONIF", "I"},
        {10, "HORAS EXTRA", "N", "C", "N", 0, 0, "HED", "I"},
        {21, "AUXILIO", "N", "V", "S", 0, 0, "AUX", "I"},
    };
    // Level 01 is that of the only job, so all three concepts apply to every generated contract.
    for (const Concept& c : concepts) {
        insertConcept(w, 1, c);
        w.insert("nm_nconc", {{"cod_empr", 1}, {"cod_conc", c.code}, {"cod_nive", QStringLiteral("01")}});
    }
    for (int i = 0; i < contracts; ++i) {
        const double id = 1000000.0 + i;
        // Surnames change at each step and given names every 24, which gives 576 combinations
        // before the first returns. For i = 49 the surnames come from entry 1 and the names from
        // entry 2. Only the id tells apart people beyond that.
        const Person p{id, kPeople[i % 24].surnames, kPeople[(i / 24) % 24].names};
        insertEmployee(w, 1, i + 1, p);
        // Cost centres cycle from 1 to 50, so G0000051 is back at 1. The serial starts at 0 here,
        // not at 1 as in seedDemo.
        insertContract(w, 1, id, QStringLiteral("G%1").arg(i + 1, 7, 10, QLatin1Char('0')), QStringLiteral("CAR01"),
                       1 + i % 50, 1, QStringLiteral("A"), i);
    }
    // Users come last, so one that is malformed or already present stops the run after the
    // contracts were inserted but before the commit.
    for (const DemoUser& user : users)
        insertUser(backend, w, user, stamp);
    transaction.commit();
}

QString describeContents(Backend& backend)
{
    QStringList lines;
    // Table names cannot be bound as parameters and are put into the statement as text; keep this
    // list to literals.
    for (const char* table : {"gn_empre", "gn_usuar", "bi_emple", "nm_contr", "nm_conce", "nm_nconc", "nm_uconc",
                              "nm_cargo", "nm_gprot", "nm_perio", "nm_noved"}) {
        const auto packet = backend.query(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)), {});
        // A count returns one row even for an empty table, so value(0, 0) exists. After seedDemo
        // on empty tables the lines include "bi_emple: 38", "nm_contr: 40" and "nm_perio: 168".
        lines << QStringLiteral("%1: %2").arg(QLatin1String(table)).arg(packet.value(0, 0).toLongLong());
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace orvane::server
