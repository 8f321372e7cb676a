// SPDX-License-Identifier: Apache-2.0
#include "data/data_module.h"

#include "data/record_layouts.h"
#include "module/framework/application.h"
#include "module/framework/dataset/dcom_connection.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"

#include <QScopedValueRollback>

namespace orvane {

// Builds the datasets and data sources of the capture and gives them their SQL, parameters, fields
// and calculated-field handlers. The constructor opens nothing; it finishes by caching pointers to
// the fields that the handlers and the insertion use. Novelties and contracts take employee names
// by moving the cursor of QryEmpleados, and a contract is marked when the novelties in memory
// already hold its key. InsertaNovedad adds rows to that same novelty dataset, with m_finishing
// telling a complete row from a half-written one. The connection has to be handed out through
// setRemoteServer before any dataset opens.
TDtmNmNoved* DtmNmNoved = nullptr;

namespace {

// One entry of a declared parameter list. An empty value declares the parameter with its type but
// leaves it unset until a caller fills it in.
struct ParamDecl {
    QString name;
    ParamType type;
    QVariant value;
};

// Applies the settings common to the datasets here and turns each entry of the sql list into one
// line of the text. An empty list gives an empty text, as for QryCargos, whose parameters then
// come only from declare.
SClientDataSet* makeDataSet(QObject* owner, const char* name, const char* provider, const char* mainTable,
                            const char* filter, std::initializer_list<const char*> sql)
{
    auto* ds = new SClientDataSet(QLatin1String(name), owner);
    ds->setProviderName(QLatin1String(provider));
    ds->setSMainTable(QLatin1String(mainTable));
    ds->setFilter(QLatin1String(filter));
    ds->setCompany(0);
    ds->setSAuditFields(true);
    ds->setStoreDefs(true);
    QStringList lines;
    for (const char* line : sql)
        lines << QString::fromUtf8(line);
    ds->setSql(lines);
    return ds;
}

// The parameters as declared, in place of those read from the text.
void declare(SClientDataSet* ds, std::initializer_list<ParamDecl> params)
{
    // Clearing first is what makes this a replacement. Call it after setSql, and keep the list in
    // order, because openForConceptAndDate addresses parameters by position.
    ds->params().clear();
    for (const ParamDecl& p : params)
        ds->params().add(p.name, p.type, p.value);
}

// Has to run before fieldByName is asked for any of these names, so the constructor calls it right
// after creating the dataset and resolves its field pointers at the end.
void addFields(SClientDataSet* ds, const std::vector<FieldDef>& defs)
{
    for (const FieldDef& def : defs)
        ds->addField(def);
}

} // namespace

TDtmNmNoved::TDtmNmNoved(QObject* owner)
    : QObject(owner)
{
    setObjectName(QStringLiteral("DtmNmNoved"));

    QryEmpleados = makeDataSet(this, "QryEmpleados", "DtsPEmpleados", "", "cod_empl  > 0",
                               {"select  cod_empr,cod_empl,ape_empl,nom_empl,cod_inte", "           from     bi_emple ",
                                "where  cod_empr  =  :pCodEmpr"});
    declare(QryEmpleados, {{"pCodEmpr", ParamType::Integer, {}}});
    addFields(QryEmpleados, layouts::employee());
    QryEmpleados->setStoredDefs(layouts::employee());

    // The condition 1 = 0 matches no row, so with this text the dataset opens with its columns but
    // empty, and then holds what InsertaNovedad appends.
    QryNmNoved = makeDataSet(this, "QryNmNoved", "DtsPNmNoved", "NM_NOVED", "cod_empl > 0",
                             {"select * from Nm_Noved", " where 1= 0 ", " and     cod_empr = :pCodEmpr"});
    declare(QryNmNoved, {{"pCodEmpr", ParamType::Integer, {}}});
    addFields(QryNmNoved, layouts::novelty());
    QryNmNoved->setOnCalcFields([this](SClientDataSet& ds) { QryNmNovedCalcFields(ds); });
    // The dataset asks this to learn whether a row in insertion is incomplete. The answer is yes
    // except during the post inside InsertaNovedad, the one moment when m_finishing is true.
    QryNmNoved->setUnfinishedInsert([this](const SClientDataSet&) { return !m_finishing; });

    // As with the novelties, 1 = 0 makes this text return columns and no rows. No parameters are
    // declared here, so the dataset keeps those read from the text.
    QryNmConce = makeDataSet(
        this, "QryNmConce", "DtsPNmConce", "", "cod_conc > 0",
        {"select  a.cod_empr ,a.cod_conc,nom_conc,res_sald,cap_como,exi_ccos,exi_terc,",
         "           val_maxi,val_mini,b.cod_nive,abr_conc,tip_conc,a.act_usua,a.act_esta,a.act_hora",
         "from     nm_conce a,nm_nconc b ", "where  a.cod_empr = :pcodempr ", "and     a.cod_conc  =  b.cod_conc ",
         "and     a.cod_empr  =  b.cod_empr ", "and     1 = 0 ", "order by nom_conc "});
    addFields(QryNmConce, layouts::conceptRow());
    QryNmConce->setOnCalcFields([this](SClientDataSet& ds) { QryNmConceCalcFields(ds); });

    QryGnUsuar = makeDataSet(this, "QryGnUsuar", "DtsPGnUsuar1", "", "",
                             {"select  * from gn_usuar ", "where cod_usua = :pcodusua"});
    declare(QryGnUsuar, {{"pcodusua", ParamType::String, {}}});
    addFields(QryGnUsuar, layouts::user());
    QryGnUsuar->setStoredDefs(layouts::user());

    QryNmNConc =
        makeDataSet(this, "QryNmNConc", "DtsPNmNConc", "", "cod_nive > 0",
                    {"select    *  from nm_nconc ", "where   cod_empr = :pCodEmpr  ", "order     by cod_nive"});
    declare(QryNmNConc, {{"pCodEmpr", ParamType::Integer, {}}});

    // In SQL a null ind_acti does not satisfy <> 'I', so contracts with no value there are left
    // out along with those marked 'I'.
    QryNmContr = makeDataSet(this, "QryNmContr", "DtsPNmContr", "NM_CONTR", "cod_empl > 0",
                             {"select  *  from nm_contr where  ind_acti  <> 'I' "});
    addFields(QryNmContr, layouts::contractFields());
    QryNmContr->setStoredDefs(layouts::contractDefs());
    QryNmContr->setOnCalcFields([this](SClientDataSet& ds) { QryNmContrCalcFields(ds); });
    // The contracts open first; the row current then is worked out again once the
    // employees and the novelties it reads are open too.
    for (SClientDataSet* source : {QryEmpleados, QryNmNoved})
        connect(source, &SClientDataSet::stateChanged, this, [this] {
            // Acts on the change from "not both open" to "both open", not on every state change.
            // Say the employees open first: the result is false. The novelties open next: it is
            // true, the flag is still false, and the current contract is recalculated. A later
            // append also changes state, but the flag is already true and nothing runs.
            const bool open = QryEmpleados->active() && QryNmNoved->active();
            if (open && !m_contractSourcesOpen && QryNmContr->active())
                QryNmContr->recalculate();
            // Stored even when the contracts are closed, since rows computed after they open will
            // find both sources ready. Closing either source sets it back to false, so reopening
            // triggers the recalculation again.
            m_contractSourcesOpen = open;
        });

    QryCargos = makeDataSet(this, "QryCargos", "DtsPCargos", "", "cod_empl  > 0", {});
    declare(QryCargos, {{"pCodEmpr", ParamType::Integer, {}}});
    addFields(QryCargos, layouts::jobs());

    // Selects the periods that contain the payment date, both ends included. The text uses
    // pFecPago twice and the declaration lists it twice, so there is one entry for each place, in
    // the order of the text.
    QrynmPerio = makeDataSet(this, "QrynmPerio", "DtsPnmPerio", "", "num_peri  > 0",
                             {"select num_peri,fec_desd,fec_hast,blo_nove,per_cier ", "from nm_perio  ",
                              "where cod_empr =  :pCodEmpr  ", "and cod_pare     =  :pCodPare  ",
                              "and fec_desd   <=   :pFecPago  ", "and fec_hast    >=   :pFecPago  "});
    // The date-time 0 of the suite's calendar is 30 December 1899.
    declare(QrynmPerio,
            {{"pCodEmpr", ParamType::Smallint, 0},
             {"pCodPare", ParamType::Smallint, 0},
             {"pFecPago", ParamType::DateTime, makeDateTime(QDate(1899, 12, 30))},
             {"pFecPago", ParamType::DateTime, {}}});
    addFields(QrynmPerio, layouts::period());

    QryNmGprot = makeDataSet(this, "QryNmGprot", "DtsPNmGprot", "", "cod_gpro > 0", {});
    declare(QryNmGprot, {{"pcodempr", ParamType::Integer, {}}});

    // Both ends of the concept range are included, so equal CODINIC and CODFINA ask for a single
    // concept. DISTINCT returns one row per contract and concept however many novelties it has.
    QrNovFilter =
        makeDataSet(this, "QrNovFilter", "QrNovFilter", "NM_NOVED", "",
                    {"SELECT DISTINCT COD_EMPR, COD_EMPL, NRO_CONT, COD_CONC", "FROM NM_NOVED",
                     "WHERE COD_EMPR = :CODEMPR", "  AND COD_CONC >= :CODINIC", "  AND COD_CONC <= :CODFINA"});
    declare(QrNovFilter,
            {{"CODEMPR", ParamType::Smallint, {}},
             {"CODINIC", ParamType::Integer, {}},
             {"CODFINA", ParamType::Integer, {}}});
    addFields(QrNovFilter, layouts::noveltyKeys());

    QrConcFilter = makeDataSet(
        this, "QrConcFilter", "QrConcFilter", "NM_CONCE", "",
        {"SELECT COD_CONC, NOM_CONC ", "FROM NM_CONCE ", "WHERE COD_EMPR = :CODEMPR ", "ORDER BY NOM_CONC"});
    declare(QrConcFilter, {{"CODEMPR", ParamType::Smallint, {}}});
    addFields(QrConcFilter, layouts::conceptNames());

    // The order company, concept, start day, next day is a contract with openForConceptAndDate,
    // which fills the four by index. QryNmNovGuar declares the same four in the same order for
    // that reason.
    QryNovGuardadas = makeDataSet(this, "QryNovGuardadas", "DtsPNmNovGuar", "", "", {});
    declare(QryNovGuardadas,
            {{"pCodEmpr", ParamType::Integer, {}},
             {"pCodConc", ParamType::Integer, {}},
             {"pFecPago", ParamType::DateTime, {}},
             {"pFecSigu", ParamType::DateTime, {}}});
    addFields(QryNovGuardadas, layouts::noveltyKeys());

    // Its fields are the packet's: the rows are only shown.
    QryNmNovGuar = makeDataSet(this, "QryNmNovGuar", "DtsPNmNovGuarLis", "", "", {});
    declare(QryNmNovGuar,
            {{"pCodEmpr", ParamType::Integer, {}},
             {"pCodConc", ParamType::Integer, {}},
             {"pFecPago", ParamType::DateTime, {}},
             {"pFecSigu", ParamType::DateTime, {}}});

    // These pointers are looked up once and used for the life of the module, so the datasets must
    // keep the same Field objects. Anything that rebuilds a field list would have to resolve them
    // again.
    QryNmNovedcod_empl = &QryNmNoved->fieldByName(u"cod_empl");
    QryNmNovedDtfInfo = &QryNmNoved->fieldByName(u"DtfInfo");
    QryEmpleadosape_empl = &QryEmpleados->fieldByName(u"ape_empl");
    QryEmpleadosnom_empl = &QryEmpleados->fieldByName(u"nom_empl");
    QryEmpleadoscod_inte = &QryEmpleados->fieldByName(u"cod_inte");
    QryNmContrcod_empl = &QryNmContr->fieldByName(u"cod_empl");
    QryNmContrnro_cont = &QryNmContr->fieldByName(u"nro_cont");
    QryNmContrcod_ccos = &QryNmContr->fieldByName(u"cod_ccos");
    QryNmContrcod_gpro = &QryNmContr->fieldByName(u"cod_gpro");
    QryNmContrDtfNomEmpl = &QryNmContr->fieldByName(u"DtfNomEmpl");
    QryNmContrDtfApeEmpl = &QryNmContr->fieldByName(u"DtfApeEmpl");
    QryNmContrDtfCodInte = &QryNmContr->fieldByName(u"DtfCodInte");
    QryNmContrDtfIndSele = &QryNmContr->fieldByName(u"DtfIndSele");
    QryCargoscod_nive = &QryCargos->fieldByName(u"cod_nive");
    QryNmConcecod_conc = &QryNmConce->fieldByName(u"cod_conc");
    QryNmConceexi_ccos = &QryNmConce->fieldByName(u"exi_ccos");
    QrynmPerioblo_nove = &QrynmPerio->fieldByName(u"blo_nove");
    const auto nov = [this](const char16_t* name) { return &QryNmNoved->fieldByName(name); };
    // The struct is filled by position, so this list must follow the member order of NoveltyFields
    // exactly. All members are Field*, so two swapped names would still compile and values would
    // go to the wrong columns.
    m_nov = {nov(u"cod_empr"), nov(u"rmt_nove"), nov(u"cod_empl"), nov(u"nro_cont"), nov(u"cod_conc"), nov(u"sec_conc"),
             nov(u"fec_pago"), nov(u"fec_real"), nov(u"tip_nove"), nov(u"can_nove"), nov(u"val_cuot"), nov(u"num_cuot"),
             nov(u"val_tota"), nov(u"sal_nove"), nov(u"for_vaca"), nov(u"for_pri1"), nov(u"for_pri2"), nov(u"for_cesa"),
             nov(u"cod_ccos"), nov(u"cod_terc"), nov(u"abr_apli"), nov(u"sec_apli"), nov(u"obs_erva"), nov(u"est_nove"),
             nov(u"act_usua"), nov(u"act_hora"), nov(u"act_esta")};

    DtsBiEmple = new TDataSource(this);
    DtsBiEmple->setObjectName(QStringLiteral("DtsBiEmple"));
    DtsNmNoved = new TDataSource(this);
    DtsNmNoved->setObjectName(QStringLiteral("DtsNmNoved"));
    DtsNmNoved->setDataSet(QryNmNoved);
    DtsNmConce = new TDataSource(this);
    DtsNmConce->setObjectName(QStringLiteral("DtsNmConce"));
    DtsNmConce->setDataSet(QryNmConce);
    DtsNmNovGuar = new TDataSource(this);
    DtsNmNovGuar->setObjectName(QStringLiteral("DtsNmNovGuar"));
    DtsNmNovGuar->setDataSet(QryNmNovGuar);
}

// The global is cleared only if it points to this object, so destroying another instance does not
// disconnect the one in use.
TDtmNmNoved::~TDtmNmNoved()
{
    if (DtmNmNoved == this)
        DtmNmNoved = nullptr;
}

// Written out by hand: a dataset added to the constructor must be added here too, or
// setRemoteServer will not give it a connection.
QList<SClientDataSet*> TDtmNmNoved::dataSets() const
{
    return {QryEmpleados, QryNmNoved, QryNmConce,  QryGnUsuar,   QryNmNConc,      QryNmContr,  QryCargos,
            QrynmPerio,   QryNmGprot, QrNovFilter, QrConcFilter, QryNovGuardadas, QryNmNovGuar};
}

void TDtmNmNoved::setRemoteServer(SDCOMConnection* connection)
{
    for (SClientDataSet* ds : dataSets())
        ds->setRemoteServer(connection);
}

// Works on the member datasets, not on its argument. A row still being inserted, or one without an
// employee, is skipped, and an unknown employee leaves DtfInfo unwritten. Otherwise surnames
// "PEREZ " and names "ANA" give "PEREZ  ANA", with two spaces between. The lookup leaves
// QryEmpleados on the employee found.
void TDtmNmNoved::QryNmNovedCalcFields(SClientDataSet&)
{
    if (QryNmNoved->state() == DataSetState::Insert || QryNmNovedcod_empl->isNull())
        return;
    if (!QryEmpleados->locateKey(QStringLiteral("cod_empl"), {QryNmNovedcod_empl->asFloat()}))
        return;
    const QString surnames = trimText(QryEmpleadosape_empl->asString());
    const QString names = trimText(QryEmpleadosnom_empl->asString());
    QryNmNovedDtfInfo->setAsString(surnames + QStringLiteral("  ") + names);
}

// The comparison is exact: "I" and "E" get a text, and any other kind leaves DtfTipConcepto
// untouched.
void TDtmNmNoved::QryNmConceCalcFields(SClientDataSet&)
{
    const QString kind = QryNmConce->fieldByName(u"tip_conc").asString();
    if (kind == QLatin1String("I"))
        QryNmConce->fieldByName(u"DtfTipConcepto").setAsString(QStringLiteral("INGRESO"));
    if (kind == QLatin1String("E"))
        QryNmConce->fieldByName(u"DtfTipConcepto").setAsString(QStringLiteral("EGRESO"));
}

// Fills the employee's names and code into the contract row, then decides its mark from the
// novelties held in memory. It moves the cursor of QryEmpleados, so callers should not count on
// that dataset's current row.
void TDtmNmNoved::QryNmContrCalcFields(SClientDataSet&)
{
    // The master form opens the contracts before the capture form opens the employees
    // and the novelties; until then the names stay empty and the mark 0, and the rows
    // are computed afresh once both are open.
    const Field& employee = *QryNmContrcod_empl;
    Field& mark = *QryNmContrDtfIndSele;
    if (!QryEmpleados->active() || !QryNmNoved->active()) {
        mark.setAsInteger(0);
        return;
    }
    const QVariant codEmpl = employee.value();
    if (QryEmpleados->locateKey(QStringLiteral("cod_empl"),
                                {codEmpl.isNull() ? KeyValue() : KeyValue(codEmpl.toDouble())})) {
        QryNmContrDtfNomEmpl->setAsString(QryEmpleadosnom_empl->asString());
        QryNmContrDtfApeEmpl->setAsString(QryEmpleadosape_empl->asString());
        QryNmContrDtfCodInte->setAsString(QryEmpleadoscod_inte->asString());
    }
    // Only a missing mark becomes 0. A mark that already has a value is kept, and the lookup below
    // can raise it to 1 but never lowers it.
    if (mark.isNull())
        mark.setAsInteger(0);
    const QString nroCont = QryNmContrnro_cont->asString();
    // The company code serves only as proof that a row exists for this employee and contract. It
    // works because InsertaNovedad writes cod_empr in every row it adds.
    const QVariant company = QryNmNoved->lookupKey(QStringLiteral("cod_empl;nro_cont"), {employee.asFloat(), nroCont},
                                                   QStringLiteral("cod_empr"));
    if (!company.isNull())
        mark.setAsInteger(1);
    // Runs for a mark that was already 1 as well as for one just set. The second test is needed
    // because calling an empty std::function throws.
    if (mark.asInteger() == 1 && m_markedContract)
        m_markedContract();
}

namespace {

// The saved-novelty questions take the same parameters, in this order: the payment
// day is from its start to the next day's, whatever time the typed date carries.
void openForConceptAndDate(SClientDataSet& ds, int company, int codConc, const QDateTime& payment)
{
    // Closing first makes the open below read again with the new parameters. For a payment typed
    // as 5 March 14:30, the last two become the start of 5 March and the start of 6 March.
    ds.close();
    ds.params()[0].setAsInteger(company);
    ds.params()[1].setAsInteger(codConc);
    ds.params()[2].setAsDateTime(makeDateTime(payment.date()));
    ds.params()[3].setAsDateTime(makeDateTime(payment.date().addDays(1)));
    ds.open();
}

} // namespace

// Reads the answer into a set, so several novelties of one contract count as one key. The row
// count reserved is therefore an upper limit.
QSet<ContractKey> TDtmNmNoved::savedNovelties(int company, int codConc, const QDateTime& payment)
{
    SClientDataSet& saved = *QryNovGuardadas;
    openForConceptAndDate(saved, company, codConc, payment);
    QSet<ContractKey> keys;
    keys.reserve(saved.recordCount());
    // The fields are found once, outside the loop; the references then read whichever row the
    // cursor is on, so each next() changes what they return.
    const Field& employee = saved.fieldByName(u"COD_EMPL");
    const Field& contract = saved.fieldByName(u"NRO_CONT");
    for (saved.first(); !saved.eof(); saved.next())
        keys.insert({employee.asFloat(), contract.asString()});
    // Only the keys are wanted; the rows need not stay in memory.
    saved.close();
    return keys;
}

// Unlike savedNovelties, this leaves the dataset open, because DtsNmNovGuar shows its rows.
// Calling it again closes and reads afresh.
void TDtmNmNoved::openSavedList(int company, int codConc, const QDateTime& payment)
{
    openForConceptAndDate(*QryNmNovGuar, company, codConc, payment);
}

void TDtmNmNoved::closeSavedList()
{
    QryNmNovGuar->close();
}

// Acts only on a row in insertion; a dataset that is browsing or editing is left as it is, so it
// can be called at any time.
void TDtmNmNoved::dropUnfinishedNovelty()
{
    if (QryNmNoved->state() == DataSetState::Insert)
        QryNmNoved->cancel();
}

// Writes through the cached m_nov pointers. The amount in pValTota is stored in val_cuot, while
// val_tota and sal_nove receive 0: an amount of 50000 gives val_cuot 50000 and val_tota 0. On
// failure the row is not cancelled here; it stays in insertion until the next call or
// dropUnfinishedNovelty removes it.
void TDtmNmNoved::InsertaNovedad(double pCodEmpl, double pCanNove, double pValTota, const QString& pNroCont,
                                 const QString& pEstNove, const QString& pTipNove, qint16 pCodConc,
                                 const QDateTime& pFecPago, const QDateTime& pFecReal, QVariant pVrCodCCos)
{
    try {
        // Clears what a failed earlier call may have left, so that append starts from a dataset
        // with no pending insertion.
        dropUnfinishedNovelty();
        SClientDataSet& ds = *QryNmNoved;
        ds.append();
        const NoveltyFields& f = m_nov;
        f.cod_empr->setAsInteger(Application().Tag());
        f.rmt_nove->setAsInteger(0);
        f.cod_empl->setAsFloat(pCodEmpl);
        f.nro_cont->setAsString(pNroCont);
        f.cod_conc->setAsInteger(pCodConc);
        f.sec_conc->setAsInteger(0);
        f.fec_pago->setAsDateTime(pFecPago);
        f.fec_real->setAsDateTime(pFecReal);
        f.tip_nove->setAsString(pTipNove);
        f.can_nove->setAsFloat(pCanNove);
        f.val_cuot->setAsFloat(pValTota);
        f.num_cuot->setAsInteger(0);
        f.val_tota->setAsFloat(0.0);
        f.sal_nove->setAsFloat(0.0);
        f.for_vaca->setAsString(QStringLiteral(""));
        f.for_pri1->setAsString(QStringLiteral(""));
        f.for_pri2->setAsString(QStringLiteral(""));
        f.for_cesa->setAsString(QStringLiteral(""));
        f.cod_ccos->setAsInteger(variantToInteger(pVrCodCCos));
        f.cod_terc->setAsFloat(0.0);
        f.abr_apli->setAsString(QStringLiteral("US"));
        f.sec_apli->setAsInteger(0);
        f.obs_erva->setAsString(QStringLiteral("CAPTURA NOVEDADES RAPIDAS"));
        f.est_nove->setAsString(pEstNove);
        // Without a user source the code is stored as an empty string instead of calling an empty
        // function.
        f.act_usua->setAsString(m_userCode ? m_userCode() : QString());
        f.act_hora->setAsDateTime(now());
        f.act_esta->setAsString(QStringLiteral("A"));
        // Set only after every field is written, so an assignment that throws leaves the row
        // counted as unfinished. The guard restores the old value on leaving the try block, also
        // when post() throws.
        const QScopedValueRollback<bool> finishing(m_finishing, true);
        ds.post();
    } catch (const std::exception& error) {
        // Wraps whatever derives from std::exception, including an error raised by the cancel at
        // the start, so callers get one kind of error with the cause after the carriage return.
        throw Exception(QStringLiteral("Problemas Insertando Registro en Novedades") + QChar(13) + messageOf(error));
    }
}

} // namespace orvane
