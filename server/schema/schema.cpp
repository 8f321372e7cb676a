// SPDX-License-Identifier: Apache-2.0
#include "server/schema/schema.h"

#include "server/backend.h"
#include "server/schema/schema_version.h"

namespace orvane::server {

namespace {

using T = FieldType;

// Audit columns that every table of the suite carries.
void addAudit(std::vector<ColumnDef>& columns)
{
    // The flags are 0 here, so columnSql writes no NOT NULL and a row may leave these three empty.
    // gn_usuar and nm_contr list the same names themselves as Required, and there a row without
    // them is refused.
    columns.push_back({"act_usua", T::String, 8, 0});
    columns.push_back({"act_hora", T::DateTime, 0, 0});
    columns.push_back({"act_esta", T::String, 1, 0});
}

// Works on its own copy of the table and puts the audit columns after the table's own. A table
// that already lists act_usua, act_hora and act_esta, as gn_usuar, nm_contr and nm_noved do, must
// not pass through here: the names would stand twice in its CREATE TABLE and the database would
// refuse it.
TableDef withAudit(TableDef table)
{
    addAudit(table.columns);
    return table;
}

// The order of the entries is the order in which schemaDdl creates the tables. nm_noved has a
// foreign key to nm_contr, so nm_contr has to stay ahead of it. An entry gives the name, the
// columns, the primary key, further constraints as raw SQL and, for some tables, indexes. Nothing
// here checks that a key or an index names a column that exists; a misspelt one shows only when
// the database runs the statement.
std::vector<TableDef> buildTables()
{
    std::vector<TableDef> tables;

    tables.push_back(withAudit({"gn_empre",
                                {
                                    {"cod_empr", T::Smallint, 0, Required},
                                    {"nom_empr", T::String, 60, Required},
                                },
                                {"cod_empr"},
                                {}}));

    // Kept out of withAudit because its audit columns stand in the middle of the list and are
    // Required. RowWriter stamps those three, but fec_acti, fec_expi, cod_gusu and ver_actu must
    // come from whoever inserts a user. captureGrants builds the clerk's readable columns from
    // this list, leaving out pas_usua alone, so a column added here becomes readable to that role
    // unless it is excluded there too.
    tables.push_back({"gn_usuar",
                      {
                          {"cod_usua", FieldType::String, 8, Required | Fixed},
                          {"nom_usua", FieldType::String, 40, Required | Fixed},
                          {"tip_usua", FieldType::String, 1, Required | Fixed},
                          {"pas_usua", FieldType::String, 100, 0},
                          {"fec_acti", FieldType::DateTime, 0, Required},
                          {"fec_expi", FieldType::DateTime, 0, Required},
                          {"cod_gusu", FieldType::Smallint, 0, Required},
                          {"ver_actu", FieldType::String, 1, Required | Fixed},
                          {"act_usua", FieldType::String, 8, Required | Fixed},
                          {"act_hora", FieldType::DateTime, 0, Required},
                          {"act_esta", FieldType::String, 1, Required | Fixed},
                          {"est_usua", FieldType::String, 1, Fixed},
                          {"ult_entr", FieldType::DateTime, 0, 0},
                          {"cam_pass", FieldType::String, 1, Fixed},
                          {"per_pass", FieldType::Smallint, 0, 0},
                          {"ult_camb", FieldType::DateTime, 0, 0},
                          {"blo_usua", FieldType::String, 1, Fixed},
                          {"per_bloq", FieldType::Smallint, 0, 0},
                          {"per_lune", FieldType::String, 1, Fixed},
                          {"hin_lune", FieldType::DateTime, 0, 0},
                          {"hfi_lune", FieldType::DateTime, 0, 0},
                          {"per_mart", FieldType::String, 1, Fixed},
                          {"hin_mart", FieldType::DateTime, 0, 0},
                          {"hfi_mart", FieldType::DateTime, 0, 0},
                          {"per_mier", FieldType::String, 1, Fixed},
                          {"hin_mier", FieldType::DateTime, 0, 0},
                          {"hfi_mier", FieldType::DateTime, 0, 0},
                          {"per_juev", FieldType::String, 1, Fixed},
                          {"hin_juev", FieldType::DateTime, 0, 0},
                          {"hfi_juev", FieldType::DateTime, 0, 0},
                          {"per_vier", FieldType::String, 1, Fixed},
                          {"hin_vier", FieldType::DateTime, 0, 0},
                          {"hfi_vier", FieldType::DateTime, 0, 0},
                          {"per_saba", FieldType::String, 1, Fixed},
                          {"hin_saba", FieldType::DateTime, 0, 0},
                          {"hfi_saba", FieldType::DateTime, 0, 0},
                          {"per_domi", FieldType::String, 1, Fixed},
                          {"hin_domi", FieldType::DateTime, 0, 0},
                          {"hfi_domi", FieldType::DateTime, 0, 0},
                          {"per_fest", FieldType::String, 1, Fixed},
                          {"hin_fest", FieldType::DateTime, 0, 0},
                          {"hfi_fest", FieldType::DateTime, 0, 0},
                          {"usu_mbox", FieldType::String, 50, Fixed},
                          {"usu_emai", FieldType::String, 50, Fixed},
                          {"pas_mbox", FieldType::String, 15, Fixed},
                          {"mod_cadm", FieldType::String, 1, Fixed},
                          {"COD_EMPL", FieldType::Float, 0, 0},
                          {"USU_WIND", FieldType::String, 30, 0},
                          {"ver_cump", FieldType::String, 1, Fixed},
                          {"VER_FOTO", FieldType::String, 1, Fixed},
                      },
                      {"cod_usua"},
                      {}});

    // An employee is known by company and number together, so the same cod_empl may occur in two
    // companies. nm_contr and nm_noved hold cod_empl as Float as well; the type should change in
    // all three or in none, since the values are compared across the tables.
    tables.push_back(withAudit({"bi_emple",
                                {
                                    {"cod_empr", T::Smallint, 0, Required},
                                    {"cod_empl", T::Float, 0, Required},
                                    {"ape_empl", T::String, 25, 0},
                                    {"nom_empl", T::String, 25, 0},
                                    {"cod_inte", T::String, 6, 0},
                                },
                                {"cod_empr", "cod_empl"},
                                {}}));

    // Jobs and their level: the server's job-data provider joins contracts to it.
    tables.push_back(withAudit({"nm_cargo",
                                {
                                    {"cod_empr", T::Smallint, 0, Required},
                                    {"cod_carg", T::String, 6, Required},
                                    {"nom_carg", T::String, 40, 0},
                                    {"cod_nive", T::String, 2, 0},
                                },
                                {"cod_empr", "cod_carg"},
                                {}}));

    // Prototype groups; cod_pare is the code under which the group's periods are kept.
    tables.push_back(withAudit({"nm_gprot",
                                {
                                    {"cod_empr", T::Smallint, 0, Required},
                                    {"cod_gpro", T::Smallint, 0, Required},
                                    {"nom_gpro", T::String, 40, 0},
                                    {"cod_pare", T::Smallint, 0, 0},
                                },
                                {"cod_empr", "cod_gpro"},
                                {}}));

    // num_peri is unique only within one company and one cod_pare, so two period codes can both
    // have a period 1. Beyond NOT NULL the dates carry no constraint, and the index is not a
    // unique one, so the database accepts two periods that start on the same day. The table also
    // needs the act_hora that withAudit adds, because captureGrants grants UPDATE on that column
    // by name.
    tables.push_back(withAudit({"nm_perio",
                                {
                                    {"cod_empr", T::Smallint, 0, Required},
                                    {"cod_pare", T::Smallint, 0, Required},
                                    {"num_peri", T::Smallint, 0, Required},
                                    {"fec_desd", T::DateTime, 0, Required},
                                    {"fec_hast", T::DateTime, 0, Required},
                                    {"blo_nove", T::String, 1, 0},
                                    {"per_cier", T::String, 1, 0},
                                },
                                {"cod_empr", "cod_pare", "num_peri"},
                                {},
                                // The capture asks, for every contract, which periods of a period code hold one
                                // payment date: the walk stops at the first period starting after it and reads
                                // the end of each from the index.
                                {{"nm_perio_pare_fech", {"cod_empr", "cod_pare", "fec_desd", "fec_hast"}}}}));

    // Outside the key, every column may be null, the limits val_maxi and val_mini included, so a
    // reader has to allow for a concept without them. nm_nconc, nm_uconc and nm_noved repeat
    // cod_empr and cod_conc without a foreign key to this table, so the database itself does not
    // stop a concept from being deleted while they still mention it. As with nm_perio,
    // captureGrants relies on act_hora being here.
    tables.push_back(withAudit({"nm_conce",
                                {
                                    {"cod_empr", T::Smallint, 0, Required},
                                    {"cod_conc", T::Smallint, 0, Required},
                                    {"nom_conc", T::String, 40, 0},
                                    {"res_sald", T::String, 1, 0},
                                    {"cap_como", T::String, 1, 0},
                                    {"exi_ccos", T::String, 1, 0},
                                    {"exi_terc", T::String, 1, 0},
                                    {"val_maxi", T::Float, 0, 0},
                                    {"val_mini", T::Float, 0, 0},
                                    {"abr_conc", T::String, 8, 0},
                                    {"tip_conc", T::String, 1, 0},
                                },
                                {"cod_empr", "cod_conc"},
                                {}}));

    // Which job levels a concept may be paid to.
    tables.push_back(withAudit({"nm_nconc",
                                {
                                    {"cod_empr", T::Smallint, 0, Required},
                                    {"cod_conc", T::Smallint, 0, Required},
                                    {"cod_nive", T::String, 2, Required},
                                },
                                {"cod_empr", "cod_conc", "cod_nive"},
                                {}}));

    // Concepts granted to a user who does not see them all.
    tables.push_back(withAudit({"nm_uconc",
                                {
                                    {"cod_empr", T::Smallint, 0, Required},
                                    {"cod_usua", T::String, 8, Required},
                                    {"cod_conc", T::Smallint, 0, Required},
                                },
                                {"cod_empr", "cod_usua", "cod_conc"},
                                {}}));

    // The three key columns are what the foreign key of nm_noved refers to, in this same order;
    // they must remain the primary key, or another unique key, for that reference to be accepted.
    // CAS_CONT is the one Required column that is neither in the key nor stamped by RowWriter, so
    // each inserted contract has to give it. The mixed case of the names does no harm: columnSql
    // writes them unquoted and TableDef::column ignores case.
    tables.push_back({"nm_contr",
                      {
                          {"cod_empr", FieldType::Smallint, 0, Required},
                          {"cod_empl", FieldType::Float, 0, Required},
                          {"nro_cont", FieldType::String, 12, Required | Fixed},
                          {"tip_cont", FieldType::String, 1, Fixed},
                          {"tip_remu", FieldType::String, 1, Fixed},
                          {"por_remu", FieldType::Float, 0, 0},
                          {"man_turn", FieldType::String, 1, Fixed},
                          {"rot_turn", FieldType::String, 1, Fixed},
                          {"cod_turn", FieldType::Smallint, 0, 0},
                          {"cod_gtur", FieldType::Smallint, 0, 0},
                          {"tip_sala", FieldType::String, 1, Fixed},
                          {"fec_cont", FieldType::DateTime, 0, 0},
                          {"fec_ingr", FieldType::DateTime, 0, 0},
                          {"fec_venc", FieldType::DateTime, 0, 0},
                          {"tip_rete", FieldType::String, 1, Fixed},
                          {"ind_sind", FieldType::String, 1, Fixed},
                          {"cod_carg", FieldType::String, 6, Fixed},
                          {"cod_esca", FieldType::String, 5, Fixed},
                          {"cod_cenp", FieldType::Smallint, 0, 0},
                          {"cod_ccos", FieldType::Smallint, 0, 0},
                          {"for_pago", FieldType::String, 1, Fixed},
                          {"mar_tarj", FieldType::String, 1, Fixed},
                          {"ind_acti", FieldType::String, 1, Fixed},
                          {"fec_nomb", FieldType::DateTime, 0, 0},
                          {"res_nomb", FieldType::String, 20, 0},
                          {"fec_pose", FieldType::DateTime, 0, 0},
                          {"res_pose", FieldType::String, 20, 0},
                          {"cod_mdej", FieldType::String, 5, Fixed},
                          {"res_deja", FieldType::String, 10, Fixed},
                          {"fec_deja", FieldType::DateTime, 0, 0},
                          {"cod_tnom", FieldType::Smallint, 0, 0},
                          {"cod_gpro", FieldType::Smallint, 0, 0},
                          {"tip_pens", FieldType::String, 1, Fixed},
                          {"reg_cesa", FieldType::String, 1, Fixed},
                          {"fec_cesa", FieldType::DateTime, 0, 0},
                          {"fec_vaca", FieldType::DateTime, 0, 0},
                          {"fec_anti", FieldType::DateTime, 0, 0},
                          {"sue_basi", FieldType::Float, 0, 0},
                          {"fec_suel", FieldType::DateTime, 0, 0},
                          {"sue_ante", FieldType::Float, 0, 0},
                          {"con_fij1", FieldType::Float, 0, 0},
                          {"fec_fij1", FieldType::DateTime, 0, 0},
                          {"ant_fij1", FieldType::Float, 0, 0},
                          {"con_fij2", FieldType::Float, 0, 0},
                          {"fec_fij2", FieldType::DateTime, 0, 0},
                          {"ant_fij2", FieldType::Float, 0, 0},
                          {"con_fij3", FieldType::Float, 0, 0},
                          {"fec_fij3", FieldType::DateTime, 0, 0},
                          {"ant_fij3", FieldType::Float, 0, 0},
                          {"cod_arbo", FieldType::Smallint, 0, 0},
                          {"ide_arbo", FieldType::String, 2, Fixed},
                          {"cod_niv1", FieldType::Integer, 0, 0},
                          {"cod_niv2", FieldType::Integer, 0, 0},
                          {"cod_niv3", FieldType::Integer, 0, 0},
                          {"cod_niv4", FieldType::Integer, 0, 0},
                          {"cod_niv5", FieldType::Integer, 0, 0},
                          {"cod_niv6", FieldType::Integer, 0, 0},
                          {"cod_niv7", FieldType::Integer, 0, 0},
                          {"rmt_nive", FieldType::Integer, 0, 0},
                          {"obs_erva", FieldType::String, 120, Fixed},
                          {"act_usua", FieldType::String, 8, Required | Fixed},
                          {"act_hora", FieldType::DateTime, 0, Required},
                          {"act_esta", FieldType::String, 1, Required | Fixed},
                          {"rmt_imag", FieldType::Integer, 0, 0},
                          {"cod_area", FieldType::Integer, 0, 0},
                          {"fol_cont", FieldType::String, 20, 0},
                          {"com_flex", FieldType::String, 1, Fixed},
                          {"val_comp", FieldType::Float, 0, 0},
                          {"cod_frep", FieldType::Float, 0, 0},
                          {"fec_reso", FieldType::DateTime, 0, 0},
                          {"pen_tipo", FieldType::Smallint, 0, 0},
                          {"cod_pens", FieldType::Smallint, 0, 0},
                          {"pen_comp", FieldType::String, 1, Fixed},
                          {"est_pens", FieldType::String, 1, Fixed},
                          {"tip_coti", FieldType::String, 1, Fixed},
                          {"csr_pamp", FieldType::Smallint, 0, 0},
                          {"RMT_PLAN", FieldType::Integer, 0, 0},
                          {"CAS_CONT", FieldType::Integer, 0, Required},
                          {"POR_RUAF", FieldType::Float, 0, 0},
                          {"FEC_REVI", FieldType::DateTime, 0, 0},
                          {"COD_CARE", FieldType::String, 6, 0},
                          {"DIA_CONF", FieldType::Smallint, 0, 0},
                          {"MOD_PENS", FieldType::Smallint, 0, 0},
                          {"OBS_ERV2", FieldType::String, 255, 0},
                          {"ARB_SUCU", FieldType::Integer, 0, 0},
                          {"ARB_CSUC", FieldType::String, 15, 0},
                          {"ARB_PROY", FieldType::Integer, 0, 0},
                          {"ARB_CPRO", FieldType::String, 15, 0},
                          {"ARB_AREA", FieldType::Integer, 0, 0},
                          {"ARB_CARE", FieldType::String, 15, 0},
                          {"FEC_NOVE", FieldType::DateTime, 0, 0},
                          {"REG_SALA", FieldType::String, 1, Fixed},
                          {"SUS_PATR", FieldType::String, 1, Fixed},
                          {"TIP_VILA", FieldType::String, 6, 0},
                          {"TIP_CNFJ", FieldType::String, 1, Fixed},
                          {"EXN_NOCP", FieldType::String, 1, Fixed},
                      },
                      {"cod_empr", "cod_empl", "nro_cont"},
                      {}});

    // ide_nove finds one saved novelty again even when two rows share contract,
    // concept and dates; the capture module never reads or writes it.
    tables.push_back({"nm_noved",
                      {
                          {"ide_nove", T::Integer, 0, Serial},   {"cod_empr", T::Smallint, 0, Required},
                          {"rmt_nove", T::Integer, 0, 0},        {"cod_empl", T::Float, 0, Required},
                          {"nro_cont", T::String, 12, Required}, {"cod_conc", T::Smallint, 0, Required},
                          {"sec_conc", T::Smallint, 0, 0},       {"fec_pago", T::DateTime, 0, Required},
                          {"fec_real", T::DateTime, 0, 0},       {"tip_nove", T::String, 1, 0},
                          {"can_nove", T::Float, 0, 0},          {"val_cuot", T::Float, 0, 0},
                          {"num_cuot", T::Smallint, 0, 0},       {"val_tota", T::Float, 0, 0},
                          {"sal_nove", T::Float, 0, 0},          {"for_vaca", T::String, 25, 0},
                          {"for_pri1", T::String, 25, 0},        {"for_pri2", T::String, 25, 0},
                          {"for_cesa", T::String, 25, 0},        {"cod_ccos", T::Smallint, 0, 0},
                          {"cod_terc", T::Float, 0, 0},          {"abr_apli", T::String, 2, 0},
                          {"sec_apli", T::Integer, 0, 0},        {"obs_erva", T::String, 40, 0},
                          {"est_nove", T::String, 1, 0},         {"act_usua", T::String, 8, 0},
                          {"act_hora", T::DateTime, 0, 0},       {"act_esta", T::String, 1, 0},
                      },
                      {"ide_nove"},
                      {"FOREIGN KEY (cod_empr, cod_empl, nro_cont) REFERENCES nm_contr (cod_empr, cod_empl, nro_cont)",
                       "CHECK (tip_nove IN ('F', 'V'))", "CHECK (est_nove IN ('P', 'D'))"},
                      // The capture asks which novelties are saved for a concept and payment date.
                      {{"nm_noved_conc_pago", {"cod_empr", "cod_conc", "fec_pago"}}}});

    // Ours, not the suite's: failed logins per typed user code (known or not), which
    // slow the next attempt down; kept apart so gn_usuar keeps only its own meaning.
    // Databases made before it get it from the upgrade to version 2. It carries the
    // audit columns as every table does; the login leaves them empty.
    tables.push_back(withAudit({"orv_fallo_login",
                                {
                                    {"cod_usua", T::String, 8, Required},
                                    {"num_fall", T::Integer, 0, Required},
                                    {"fec_fall", T::DateTime, 0, Required},
                                },
                                {"cod_usua"},
                                {}}));

    // Ours: failed logins that came over the network, per typed code and client
    // address (server/login.h); from version 3.
    tables.push_back(withAudit({"orv_fallo_cliente",
                                {
                                    {"cod_usua", T::String, 8, Required},
                                    {"dir_clie", T::String, 64, Required},
                                    {"num_fall", T::Integer, 0, Required},
                                    {"fec_fall", T::DateTime, 0, Required},
                                },
                                {"cod_usua", "dir_clie"},
                                {}}));

    // Ours: the application server's sessions (server/sessions.h), by the hash of
    // their token; from version 3.
    tables.push_back(withAudit({"orv_sesion",
                                {
                                    {"has_sesi", T::String, 64, Required},
                                    {"cod_usua", T::String, 8, Required},
                                    {"cod_empr", T::Smallint, 0, Required},
                                    {"fec_expi", T::DateTime, 0, Required},
                                },
                                {"has_sesi"},
                                {}}));

    // Ours: one row per schema version the database was brought to, by create or by
    // upgrade (server/schema/schema_version.h); the highest is the schema's.
    tables.push_back(withAudit({"orv_esquema",
                                {
                                    {"num_vers", T::Integer, 0, Required},
                                },
                                {"num_vers"},
                                {}}));

    // Ours: one row per save a client made with a token (AppServer::applyUpdates),
    // written in the save's own transaction, so that a client that lost the answer
    // learns from it alone whether the save is in. A token the client gave up on is
    // kept too ('A', no rows), so that the save can never commit later.
    tables.push_back(withAudit({"orv_grabacion",
                                {
                                    {"tok_grab", T::String, 32, Required},
                                    {"cod_usua", T::String, 8, Required},
                                    {"fec_grab", T::DateTime, 0, Required},
                                    {"num_fila", T::Integer, 0, Required},
                                    {"est_grab", T::String, 1, Required},
                                },
                                {"tok_grab"},
                                {"CHECK (est_grab IN ('G', 'A'))"}}));

    return tables;
}

} // namespace

// Case is ignored because the schema itself mixes it: "cas_cont" finds CAS_CONT. The result points
// into this table's own column vector, so it is good only while the table lives and its columns
// stay unchanged. An unknown name gives nullptr, which callers have to check, as RowWriter::insert
// does.
const ColumnDef* TableDef::column(QStringView wanted) const
{
    for (const ColumnDef& c : columns)
        if (c.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// The list is built on the first call and shared from then on. C++ initialises a local static once
// even when several threads arrive together, and the list is const afterwards, so references and
// pointers into it stay valid while the program runs.
const std::vector<TableDef>& schemaTables()
{
    static const std::vector<TableDef> tables = buildTables();
    return tables;
}

// Goes through the tables one by one, ignoring case, and gives nullptr for a name the schema does
// not have. The pointer leads into the shared list of schemaTables, so the caller neither frees it
// nor needs to copy the table.
const TableDef* findTable(QStringView name)
{
    for (const TableDef& t : schemaTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Gives one column's line of a CREATE TABLE. The database's own type names come from the backend,
// so the table list above stays the same for each of them.
QString columnSql(const Backend& backend, const ColumnDef& column)
{
    // A serial column is described entirely by the backend, so this has to come before the general
    // case: the type, size and other flags given in the schema have no effect on its text.
    // createTableSql counts on that text to declare the key as well.
    if (column.flags & Serial)
        return backend.serialKeyColumn(column.name);
    // For {"cod_empr", T::Smallint, 0, Required} the result is the name, a space, the backend's
    // type and " NOT NULL". Without Required nothing is added, which in SQL leaves the column open
    // to null.
    QString part = column.name + QLatin1Char(' ') + backend.columnType(column);
    if (column.flags & Required)
        part += QLatin1String(" NOT NULL");
    return part;
}

// Puts the columns first, in schema order, then the key, then the constraints, with commas between
// them. orv_esquema, for example, has five parts: num_vers, the three audit columns and PRIMARY
// KEY (num_vers). With ifMissing a table that exists is passed over as it stands, whatever its
// columns, so this cannot be used to add a column to it.
QString createTableSql(const Backend& backend, const TableDef& table, bool ifMissing)
{
    QStringList parts;
    bool serialKey = false;
    for (const ColumnDef& c : table.columns) {
        parts << columnSql(backend, c);
        serialKey = serialKey || (c.flags & Serial);
    }
    // Without a serial column the key is written as a clause of its own, which also serves keys of
    // several columns: bi_emple gets PRIMARY KEY (cod_empr, cod_empl). For nm_noved the clause is
    // left out, because its key is left to the text from serialKeyColumn and a table can have only
    // one primary key.
    if (!serialKey)
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(table.primaryKey.join(QLatin1String(", ")));
    // Constraints go in word for word, so each must be SQL that the backends in use understand. An
    // empty list adds nothing, not even a comma.
    parts << table.constraints;
    // The optional words carry their own trailing space, so the name follows correctly with or
    // without them. All three texts are passed to one arg call, which replaces the marks in a
    // single pass; a percent sign inside a constraint is therefore not taken for another mark.
    return QStringLiteral("CREATE TABLE %1%2 (\n  %3\n)")
        .arg(ifMissing ? QStringLiteral("IF NOT EXISTS ") : QString(), table.name, parts.join(QLatin1String(",\n  ")));
}

// Gives one statement for each index and an empty list for a table that has none. The statements
// do not create the table, so they must run after the one from createTableSql.
QStringList createIndexSql(const TableDef& table, bool ifMissing)
{
    QStringList statements;
    // The columns keep their order, which decides what a search can use: nm_noved gives CREATE
    // INDEX nm_noved_conc_pago ON nm_noved (cod_empr, cod_conc, fec_pago), where the two codes are
    // matched first and the date within them.
    for (const IndexDef& index : table.indexes)
        statements << QStringLiteral("CREATE INDEX %1%2 ON %3 (%4)")
                          .arg(ifMissing ? QStringLiteral("IF NOT EXISTS ") : QString(), index.name, table.name,
                               index.columns.join(QLatin1String(", ")));
    return statements;
}

// Only builds the statements for an empty database and runs nothing. Both calls pass false for
// ifMissing, so on a database that already has one of the tables the statement fails instead of
// quietly keeping a table of another shape.
QStringList schemaDdl(const Backend& backend)
{
    QStringList statements;
    // The indexes of a table follow it directly, so each finds its table in place when the list is
    // run from first to last.
    for (const TableDef& table : schemaTables())
        statements << createTableSql(backend, table, false) << createIndexSql(table, false);
    return statements;
}

// Creates the tables and indexes and records the version under a single commit at the end. An
// exception from any statement leaves the function before that commit is reached.
void createSchema(Backend& backend)
{
    Transaction transaction(backend);
    for (const QString& statement : schemaDdl(backend))
        backend.executeScript(statement);
    // Has to follow the loop, which creates orv_esquema, the table that holds the versions. A new
    // database is put down as being at kSchemaVersion straight away, without passing through the
    // upgrades, so buildTables must describe that version in full: a change to the tables needs a
    // new version number and an upgrade that brings older databases to the same result.
    recordSchemaVersion(backend, kSchemaVersion);
    transaction.commit();
}

// Gives one entry for every table of the schema, in schema order. SELECT is the starting point, so
// a table added to buildTables is readable to a clerk's role unless a case below says otherwise;
// orv_fallo_login and orv_esquema, which have no case, are read only.
std::vector<TableGrant> captureGrants()
{
    std::vector<TableGrant> grants;
    for (const TableDef& table : schemaTables()) {
        // The server's sessions and its count of failed logins are the server's alone:
        // nothing, and whatever a server's grant gave the role before is taken back.
        if (table.name == QLatin1String("orv_sesion") || table.name == QLatin1String("orv_fallo_cliente")) {
            // The entry is made with an empty list and not left out, because the table's name is
            // needed to take earlier privileges back. serverGrants also goes by the empty list to
            // find these tables.
            grants.push_back({table.name, {}});
            continue;
        }
        QStringList privileges{QStringLiteral("SELECT")};
        // The names are compared with regard to case here, unlike in findTable, so they have to
        // match the spelling in buildTables. At most one branch applies to a table.
        if (table.name == QLatin1String("nm_noved"))
            privileges << QStringLiteral("INSERT") << QStringLiteral("UPDATE") << QStringLiteral("DELETE");
        else if (table.name == QLatin1String("orv_grabacion"))
            privileges << QStringLiteral("INSERT");
        // The password hashes are read by the server's role only, so a clerk's role
        // cannot take them away for guessing; nor may it clear or forge the failed
        // logins that slow a login down. A login through such a role is refused
        // (checkUserLogin): the clerks log in through orvane-server.
        else if (table.name == QLatin1String("gn_usuar")) {
            // PostgreSQL cannot take one column out of a SELECT on the whole table, so the columns
            // that may be read are listed one by one. Taking them from the schema keeps the list
            // in step with the table.
            QStringList columns;
            for (const ColumnDef& column : table.columns)
                if (column.name != QLatin1String("pas_usua"))
                    columns << column.name;
            // Assigned, not appended: the plain SELECT put in at the start would cover pas_usua
            // again. In PostgreSQL a role with these privileges must name its columns, since
            // SELECT * on gn_usuar asks for the hash too and is refused.
            privileges = {QStringLiteral("SELECT (%1)").arg(columns.join(QLatin1String(", "))),
                          QStringLiteral("UPDATE (ult_entr)")};
        }
        // PostgreSQL lets a row be held (SELECT ... FOR SHARE), as a save holds the
        // period and the concept it relied on, only to a role that may update a column
        // of it; the server never writes this one.
        else if (table.name == QLatin1String("nm_perio") || table.name == QLatin1String("nm_conce"))
            privileges << QStringLiteral("UPDATE (act_hora)");
        grants.push_back({table.name, privileges});
    }
    return grants;
}

// Starts from the clerk's privileges and changes four tables, so whatever is altered in
// captureGrants reaches the server's role as well. The rest stay as they are: in orv_grabacion,
// for instance, the server may read and insert rows but not update or delete them.
std::vector<TableGrant> serverGrants()
{
    std::vector<TableGrant> grants = captureGrants();
    // The loop needs the reference, since the entries are changed in place.
    for (TableGrant& grant : grants) {
        // An empty list marks orv_sesion and orv_fallo_cliente, which the server alone uses.
        // orv_fallo_login has to be named because captureGrants gives it SELECT and its list is
        // not empty. Any further table left without privileges there would receive all four here.
        if (grant.privileges.isEmpty() || grant.table == QLatin1String("orv_fallo_login"))
            grant.privileges = {QStringLiteral("SELECT"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
                                QStringLiteral("DELETE")};
        else if (grant.table == QLatin1String("gn_usuar"))
            grant.privileges = {QStringLiteral("SELECT"), QStringLiteral("UPDATE (ult_entr)")};
    }
    return grants;
}

} // namespace orvane::server
