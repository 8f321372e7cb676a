// SPDX-License-Identifier: Apache-2.0
#include "data/record_layouts.h"

namespace orvane::layouts {

namespace {
using T = FieldType;
} // namespace

// Builds the column lists the data module's datasets are set up from, one function per list, each
// returning a new vector the caller owns; nothing is shared or kept between calls. An entry gives
// its values by position: column name, type, String size, caption, three flags, kind, a ninth slot
// left empty here and the field object's name. A later value needs the ones before it filled,
// hence the 0 size before a caption on a Float. Entries of kind Calculated have names starting
// with Dtf and are no table columns. Other code reads the columns by these names, so a rename has
// to reach it too.
std::vector<FieldDef> novelty()
{
    // Held in a local instead of being returned at once, because one entry still gets a setting
    // that its braces do not give. A contract number of 13 characters, 1234567890123, cut to the
    // 12 of nro_cont would read 123456789012, which can be a contract in its own right. The
    // capture checks read cod_conc, can_nove and val_cuot from this list by name.
    std::vector<FieldDef> fields{
        {"cod_empr", T::Smallint},
        {"rmt_nove", T::Integer},
        {"cod_empl", T::Float, 0, QStringLiteral("Identificación")},
        {"nro_cont", T::String, 12, QStringLiteral("Contrato")},
        {"cod_conc", T::Smallint},
        {"sec_conc", T::Smallint},
        {"fec_pago", T::DateTime},
        {"fec_real", T::DateTime},
        {"tip_nove", T::String, 1},
        {"can_nove", T::Float, 0, QStringLiteral("Cantidad")},
        {"val_cuot", T::Float, 0, QStringLiteral("Valor")},
        {"num_cuot", T::Smallint},
        {"val_tota", T::Float, 0, QStringLiteral("Valor Total")},
        {"sal_nove", T::Float},
        {"for_vaca", T::String, 25},
        {"for_pri1", T::String, 25},
        {"for_pri2", T::String, 25},
        {"for_cesa", T::String, 25},
        {"cod_ccos", T::Smallint},
        {"cod_terc", T::Float},
        {"abr_apli", T::String, 2},
        {"sec_apli", T::Integer},
        {"obs_erva", T::String, 40},
        {"est_nove", T::String, 1},
        {"act_usua", T::String, 8},
        {"act_hora", T::DateTime},
        {"act_esta", T::String, 1},
        {"DtfInfo", T::String, 30, QStringLiteral("Nombres"), false, false, false, FieldKind::Calculated},
    };
    // The contract a novelty is for: a number cut to the column would be another's.
    for (FieldDef& f : fields)
        if (f.name == QLatin1String("nro_cont"))
            f.keepWhole = true;
    // By now nro_cont alone has had keepWhole set by the loop; the other entries keep FieldDef's
    // default. The loop compares names exactly, case included, so respelling the entry as NRO_CONT
    // would leave the flag unset without any error.
    return fields;
}

// Describes the row of a concept, which also supplies the limits for novelty entries:
// currentLimits() reads val_maxi and val_mini from the current row, while limitsOf() looks a row
// up by cod_conc and asks for both columns at once. Renaming any of the three breaks those reads.
std::vector<FieldDef> conceptRow()
{
    // val_maxi and val_mini stay Float because the checks take both as doubles and compare them
    // with quantities and amounts that may have decimals. In the last entry the empty braces stand
    // for the caption and the three false values for the flags, present only so that the kind can
    // follow.
    return {
        {"cod_empr", T::Smallint},
        {"cod_conc", T::Smallint},
        {"nom_conc", T::String, 40},
        {"res_sald", T::String, 1},
        {"cap_como", T::String, 1},
        {"exi_ccos", T::String, 1},
        {"exi_terc", T::String, 1},
        {"val_maxi", T::Float},
        {"val_mini", T::Float},
        {"abr_conc", T::String, 8},
        {"tip_conc", T::String, 1},
        {"act_usua", T::String, 8},
        {"act_esta", T::String, 1},
        {"act_hora", T::DateTime},
        {"DtfTipConcepto", T::String, 10, {}, false, false, false, FieldKind::Calculated},
    };
}

// One list serves both as the field objects and as the stored column definitions, so a change here
// alters both together. That is also why it holds no Calculated entry: such a field has no stored
// column behind it.
std::vector<FieldDef> employee()
{
    // cod_empl is a Float here as in the novelty, contract and job lists. Keep the type the same
    // in all of them, since it is the value that ties an employee's rows together across the
    // datasets.
    return {
        {"cod_empr", T::Smallint},   {"cod_empl", T::Float},     {"ape_empl", T::String, 25},
        {"nom_empl", T::String, 25}, {"cod_inte", T::String, 6},
    };
}

// Gives the contract dataset's field objects, with the Spanish captions a user reads. It covers a
// part of the columns in contractDefs(): each entry that is not Calculated has one of the same
// name and type there, though the order differs, rot_turn for example coming much later here. A
// new data field therefore needs its column in both lists.
std::vector<FieldDef> contractFields()
{
    // The third flag is set on cod_empr, cod_empl and nro_cont alone, the three values that
    // together single out a contract. The second is true on String entries only, though not on all
    // of them: res_nomb and res_pose have it false. The four Dtf entries at the end are
    // Calculated, so contractDefs() has no counterpart for them.
    return {
        {"cod_empr", T::Smallint, 0, QStringLiteral("Código Empresa"), true, false, true},
        {"cod_empl", T::Float, 0, QStringLiteral("Identificación"), true, false, true},
        {"nro_cont", T::String, 12, QStringLiteral("Nro. Contrato"), true, true, true},
        {"tip_cont", T::String, 1, QStringLiteral("Tipo Contrato"), false, true, false},
        {"tip_remu", T::String, 1, QStringLiteral("Remuneración"), false, true, false},
        {"por_remu", T::Float, 0, QStringLiteral("% Remuneración"), false, false, false},
        {"man_turn", T::String, 1, QStringLiteral("Turnos"), false, true, false},
        {"tip_sala", T::String, 1, QStringLiteral("Tipo Salario"), false, true, false},
        {"fec_cont", T::DateTime, 0, QStringLiteral("Fecha Contrato"), false, false, false},
        {"fec_ingr", T::DateTime, 0, QStringLiteral("Fecha Inicio"), false, false, false},
        {"fec_venc", T::DateTime, 0, QStringLiteral("Fecha Vencimiento"), false, false, false},
        {"tip_rete", T::String, 1, QStringLiteral("Tipo Retención"), false, true, false},
        {"ind_sind", T::String, 1, QStringLiteral("Indicador Sindicato"), false, true, false},
        {"cod_carg", T::String, 6, QStringLiteral("Cargo"), false, true, false},
        {"cod_esca", T::String, 5, QStringLiteral("Estado Funcionario"), false, true, false},
        {"cod_cenp", T::Smallint, 0, QStringLiteral("Centro de Trabajo"), false, false, false},
        {"cod_ccos", T::Smallint, 0, QStringLiteral("Centro de Costo"), false, false, false},
        {"for_pago", T::String, 1, QStringLiteral("Forma de Pago"), false, true, false},
        {"mar_tarj", T::String, 1, QStringLiteral("Tarjeta"), false, true, false},
        {"fec_nomb", T::DateTime, 0, QStringLiteral("Fecha Nombramiento"), false, false, false},
        {"res_nomb", T::String, 10, QStringLiteral("Resolución Nombramiento"), false, false, false},
        {"fec_pose", T::DateTime, 0, QStringLiteral("Fecha Posesión"), false, false, false},
        {"res_pose", T::String, 10, QStringLiteral("Resolución de Posesión"), false, false, false},
        {"cod_mdej", T::String, 5, QStringLiteral("Código Retiro"), false, true, false},
        {"res_deja", T::String, 10, QStringLiteral("Resolución Retiro"), false, true, false},
        {"fec_deja", T::DateTime, 0, QStringLiteral("Fecha Retiro"), false, false, false},
        {"cod_tnom", T::Smallint, 0, QStringLiteral("Clase de Nómina"), false, false, false},
        {"cod_gpro", T::Smallint, 0, QStringLiteral("Grupo de Prototipos"), false, false, false},
        {"cod_arbo", T::Smallint, 0, QStringLiteral("Arbol"), false, false, false},
        {"ide_arbo", T::String, 2, QStringLiteral("Aplicacion de Arbol"), false, true, false},
        {"rmt_nive", T::Integer, 0, QStringLiteral("Identificador de Arbol"), false, false, false},
        {"obs_erva", T::String, 120, QStringLiteral("Observaciones"), false, true, false},
        {"rot_turn", T::String, 1, QStringLiteral("Rotacion Turnos"), false, true, false},
        {"cod_turn", T::Smallint, 0, QStringLiteral("Código Turno"), false, false, false},
        {"cod_gtur", T::Smallint, 0, QStringLiteral("Grupo Turno"), false, false, false},
        {"tip_pens", T::String, 1, QStringLiteral("Tipo Pensión"), false, true, false},
        {"act_usua", T::String, 8, QStringLiteral("Usuario"), true, true, false},
        {"act_hora", T::DateTime, 0, QStringLiteral("Fecha"), true, false, false},
        {"act_esta", T::String, 1, QStringLiteral("Operación"), true, true, false},
        {"DtfNomEmpl", T::String, 35, QStringLiteral("Nombres"), false, false, false, FieldKind::Calculated},
        {"DtfCodInte", T::String, 10, QStringLiteral("Codigo"), false, false, false, FieldKind::Calculated},
        {"DtfApeEmpl", T::String, 35, QStringLiteral("Apellidos"), false, false, false, FieldKind::Calculated},
        {"DtfIndSele", T::Integer, 0, QStringLiteral("Identificador de Selección"), false, false, false,
         FieldKind::Calculated},
    };
}

// Gives the stored column definitions of the contract dataset, as opposed to its field objects in
// contractFields(). It is the wider list: columns such as sue_basi or ind_acti are defined here
// without a field object there. The captions are left empty, since the texts for the user come
// with the field objects.
std::vector<FieldDef> contractDefs()
{
    // Each entry stops after two flags, so the third and all that follows keep FieldDef's
    // defaults. The first flag marks the three contract keys, the act_ columns and CAS_CONT. Names
    // turn to upper case from RMT_PLAN on; keep each as spelled, and mind near twins such as
    // cod_carg, cod_area and COD_CARE, which are separate columns.
    return {
        {"cod_empr", T::Smallint, 0, {}, true, false},  {"cod_empl", T::Float, 0, {}, true, false},
        {"nro_cont", T::String, 12, {}, true, true},    {"tip_cont", T::String, 1, {}, false, true},
        {"tip_remu", T::String, 1, {}, false, true},    {"por_remu", T::Float, 0, {}, false, false},
        {"man_turn", T::String, 1, {}, false, true},    {"rot_turn", T::String, 1, {}, false, true},
        {"cod_turn", T::Smallint, 0, {}, false, false}, {"cod_gtur", T::Smallint, 0, {}, false, false},
        {"tip_sala", T::String, 1, {}, false, true},    {"fec_cont", T::DateTime, 0, {}, false, false},
        {"fec_ingr", T::DateTime, 0, {}, false, false}, {"fec_venc", T::DateTime, 0, {}, false, false},
        {"tip_rete", T::String, 1, {}, false, true},    {"ind_sind", T::String, 1, {}, false, true},
        {"cod_carg", T::String, 6, {}, false, true},    {"cod_esca", T::String, 5, {}, false, true},
        {"cod_cenp", T::Smallint, 0, {}, false, false}, {"cod_ccos", T::Smallint, 0, {}, false, false},
        {"for_pago", T::String, 1, {}, false, true},    {"mar_tarj", T::String, 1, {}, false, true},
        {"ind_acti", T::String, 1, {}, false, true},    {"fec_nomb", T::DateTime, 0, {}, false, false},
        {"res_nomb", T::String, 20, {}, false, false},  {"fec_pose", T::DateTime, 0, {}, false, false},
        {"res_pose", T::String, 20, {}, false, false},  {"cod_mdej", T::String, 5, {}, false, true},
        {"res_deja", T::String, 10, {}, false, true},   {"fec_deja", T::DateTime, 0, {}, false, false},
        {"cod_tnom", T::Smallint, 0, {}, false, false}, {"cod_gpro", T::Smallint, 0, {}, false, false},
        {"tip_pens", T::String, 1, {}, false, true},    {"reg_cesa", T::String, 1, {}, false, true},
        {"fec_cesa", T::DateTime, 0, {}, false, false}, {"fec_vaca", T::DateTime, 0, {}, false, false},
        {"fec_anti", T::DateTime, 0, {}, false, false}, {"sue_basi", T::Float, 0, {}, false, false},
        {"fec_suel", T::DateTime, 0, {}, false, false}, {"sue_ante", T::Float, 0, {}, false, false},
        {"con_fij1", T::Float, 0, {}, false, false},    {"fec_fij1", T::DateTime, 0, {}, false, false},
        {"ant_fij1", T::Float, 0, {}, false, false},    {"con_fij2", T::Float, 0, {}, false, false},
        {"fec_fij2", T::DateTime, 0, {}, false, false}, {"ant_fij2", T::Float, 0, {}, false, false},
        {"con_fij3", T::Float, 0, {}, false, false},    {"fec_fij3", T::DateTime, 0, {}, false, false},
        {"ant_fij3", T::Float, 0, {}, false, false},    {"cod_arbo", T::Smallint, 0, {}, false, false},
        {"ide_arbo", T::String, 2, {}, false, true},    {"cod_niv1", T::Integer, 0, {}, false, false},
        {"cod_niv2", T::Integer, 0, {}, false, false},  {"cod_niv3", T::Integer, 0, {}, false, false},
        {"cod_niv4", T::Integer, 0, {}, false, false},  {"cod_niv5", T::Integer, 0, {}, false, false},
        {"cod_niv6", T::Integer, 0, {}, false, false},  {"cod_niv7", T::Integer, 0, {}, false, false},
        {"rmt_nive", T::Integer, 0, {}, false, false},  {"obs_erva", T::String, 120, {}, false, true},
        {"act_usua", T::String, 8, {}, true, true},     {"act_hora", T::DateTime, 0, {}, true, false},
        {"act_esta", T::String, 1, {}, true, true},     {"rmt_imag", T::Integer, 0, {}, false, false},
        {"cod_area", T::Integer, 0, {}, false, false},  {"fol_cont", T::String, 20, {}, false, false},
        {"com_flex", T::String, 1, {}, false, true},    {"val_comp", T::Float, 0, {}, false, false},
        {"cod_frep", T::Float, 0, {}, false, false},    {"fec_reso", T::DateTime, 0, {}, false, false},
        {"pen_tipo", T::Smallint, 0, {}, false, false}, {"cod_pens", T::Smallint, 0, {}, false, false},
        {"pen_comp", T::String, 1, {}, false, true},    {"est_pens", T::String, 1, {}, false, true},
        {"tip_coti", T::String, 1, {}, false, true},    {"csr_pamp", T::Smallint, 0, {}, false, false},
        {"RMT_PLAN", T::Integer, 0, {}, false, false},  {"CAS_CONT", T::Integer, 0, {}, true, false},
        {"POR_RUAF", T::Float, 0, {}, false, false},    {"FEC_REVI", T::DateTime, 0, {}, false, false},
        {"COD_CARE", T::String, 6, {}, false, false},   {"DIA_CONF", T::Smallint, 0, {}, false, false},
        {"MOD_PENS", T::Smallint, 0, {}, false, false}, {"OBS_ERV2", T::String, 255, {}, false, false},
        {"ARB_SUCU", T::Integer, 0, {}, false, false},  {"ARB_CSUC", T::String, 15, {}, false, false},
        {"ARB_PROY", T::Integer, 0, {}, false, false},  {"ARB_CPRO", T::String, 15, {}, false, false},
        {"ARB_AREA", T::Integer, 0, {}, false, false},  {"ARB_CARE", T::String, 15, {}, false, false},
        {"FEC_NOVE", T::DateTime, 0, {}, false, false}, {"REG_SALA", T::String, 1, {}, false, true},
        {"SUS_PATR", T::String, 1, {}, false, true},    {"TIP_VILA", T::String, 6, {}, false, false},
        {"TIP_CNFJ", T::String, 1, {}, false, true},    {"EXN_NOCP", T::String, 1, {}, false, true},
    };
}

// Describes the user row, again as one list for both field objects and stored definitions, so it
// too holds table columns only. All three flags are written out for every entry, and the third is
// true for cod_usua alone, the code that identifies the row.
std::vector<FieldDef> user()
{
    // From per_lune to hfi_fest the columns come in eight groups of three with the same shape: a
    // one-character per_ column, then hin_ and hfi_ as DateTime. For lune that is per_lune,
    // hin_lune and hfi_lune. A change to one group normally belongs in all eight, fest included.
    return {
        {"cod_usua", T::String, 8, {}, true, true, true},      {"nom_usua", T::String, 40, {}, true, true, false},
        {"tip_usua", T::String, 1, {}, true, true, false},     {"pas_usua", T::String, 100, {}, false, false, false},
        {"fec_acti", T::DateTime, 0, {}, true, false, false},  {"fec_expi", T::DateTime, 0, {}, true, false, false},
        {"cod_gusu", T::Smallint, 0, {}, true, false, false},  {"ver_actu", T::String, 1, {}, true, true, false},
        {"act_usua", T::String, 8, {}, true, true, false},     {"act_hora", T::DateTime, 0, {}, true, false, false},
        {"act_esta", T::String, 1, {}, true, true, false},     {"est_usua", T::String, 1, {}, false, true, false},
        {"ult_entr", T::DateTime, 0, {}, false, false, false}, {"cam_pass", T::String, 1, {}, false, true, false},
        {"per_pass", T::Smallint, 0, {}, false, false, false}, {"ult_camb", T::DateTime, 0, {}, false, false, false},
        {"blo_usua", T::String, 1, {}, false, true, false},    {"per_bloq", T::Smallint, 0, {}, false, false, false},
        {"per_lune", T::String, 1, {}, false, true, false},    {"hin_lune", T::DateTime, 0, {}, false, false, false},
        {"hfi_lune", T::DateTime, 0, {}, false, false, false}, {"per_mart", T::String, 1, {}, false, true, false},
        {"hin_mart", T::DateTime, 0, {}, false, false, false}, {"hfi_mart", T::DateTime, 0, {}, false, false, false},
        {"per_mier", T::String, 1, {}, false, true, false},    {"hin_mier", T::DateTime, 0, {}, false, false, false},
        {"hfi_mier", T::DateTime, 0, {}, false, false, false}, {"per_juev", T::String, 1, {}, false, true, false},
        {"hin_juev", T::DateTime, 0, {}, false, false, false}, {"hfi_juev", T::DateTime, 0, {}, false, false, false},
        {"per_vier", T::String, 1, {}, false, true, false},    {"hin_vier", T::DateTime, 0, {}, false, false, false},
        {"hfi_vier", T::DateTime, 0, {}, false, false, false}, {"per_saba", T::String, 1, {}, false, true, false},
        {"hin_saba", T::DateTime, 0, {}, false, false, false}, {"hfi_saba", T::DateTime, 0, {}, false, false, false},
        {"per_domi", T::String, 1, {}, false, true, false},    {"hin_domi", T::DateTime, 0, {}, false, false, false},
        {"hfi_domi", T::DateTime, 0, {}, false, false, false}, {"per_fest", T::String, 1, {}, false, true, false},
        {"hin_fest", T::DateTime, 0, {}, false, false, false}, {"hfi_fest", T::DateTime, 0, {}, false, false, false},
        {"usu_mbox", T::String, 50, {}, false, true, false},   {"usu_emai", T::String, 50, {}, false, true, false},
        {"pas_mbox", T::String, 15, {}, false, true, false},   {"mod_cadm", T::String, 1, {}, false, true, false},
        {"COD_EMPL", T::Float, 0, {}, false, false, false},    {"USU_WIND", T::String, 30, {}, false, false, false},
        {"ver_cump", T::String, 1, {}, false, true, false},    {"VER_FOTO", T::String, 1, {}, false, true, false},
    };
}

// Each entry is spelled out to its tenth value, the object name, so the kind is given as Data and
// the ninth slot as empty braces merely to get there. The numbers count per type, not per
// position: cod_empr is the third entry but SmallintField1, and cod_ccos after it is
// SmallintField2.
std::vector<FieldDef> jobs()
{
    // The field objects keep generic names; the columns are what the provider returns.
    return {
        {"cod_empl", T::Float, 0, {}, false, false, false, FieldKind::Data, {}, QStringLiteral("FloatField1")},
        {"nro_cont", T::String, 12, {}, false, false, false, FieldKind::Data, {}, QStringLiteral("StringField1")},
        {"cod_empr", T::Smallint, 0, {}, false, false, false, FieldKind::Data, {}, QStringLiteral("SmallintField1")},
        {"cod_ccos", T::Smallint, 0, {}, false, false, false, FieldKind::Data, {}, QStringLiteral("SmallintField2")},
        {"cod_carg", T::String, 6, {}, false, false, false, FieldKind::Data, {}, QStringLiteral("StringField2")},
        {"cod_nive", T::String, 2, {}, false, false, false, FieldKind::Data, {}, QStringLiteral("StringField3")},
    };
}

// Describes a period row: its number, two dates and two one-character columns. Captions, flags and
// kind are all left to FieldDef's defaults.
std::vector<FieldDef> period()
{
    // The String entries need their size of 1 spelled out, while the Smallint and DateTime ones
    // leave it at the default.
    return {
        {"num_peri", T::Smallint},  {"fec_desd", T::DateTime},  {"fec_hast", T::DateTime},
        {"blo_nove", T::String, 1}, {"per_cier", T::String, 1},
    };
}

// Repeats four columns of novelty(), in upper case, for a dataset of its own that carries no
// amounts or dates.
std::vector<FieldDef> noveltyKeys()
{
    // Types and sizes equal those in novelty(), NRO_CONT with its 12 characters included. Change
    // them in both places, or values taken from one dataset may not match those in the other.
    return {
        {"COD_EMPR", T::Smallint},
        {"COD_EMPL", T::Float},
        {"NRO_CONT", T::String, 12},
        {"COD_CONC", T::Smallint},
    };
}

// The short form of conceptRow(): the code and the name, without limits or other settings.
std::vector<FieldDef> conceptNames()
{
    // NOM_CONC has the same 40 characters as nom_conc in conceptRow(), so a name that fits one
    // list fits the other.
    return {
        {"COD_CONC", T::Smallint},
        {"NOM_CONC", T::String, 40},
    };
}

} // namespace orvane::layouts
