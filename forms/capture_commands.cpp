// SPDX-License-Identifier: Apache-2.0
// Generation of one novelty per contract, and the association commands around it.

#include "forms/capture_form.h"

#include "data/data_module.h"
#include "forms/capture_report.h"
#include "module/framework/application.h"
#include "module/framework/data_source.h"
#include "module/framework/dataset/ask_ahead.h"
#include "module/framework/dataset/server_worker.h"
#include "module/framework/db_grid.h"
#include "module/framework/dialogs.h"
#include "module/framework/guards.h"
#include "module/framework/radio_group.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"
#include "rules/novelty_rules.h"

#include <QLineEdit>

namespace orvane {

namespace {

// Brush colour for contracts whose DtfIndSele is 1. The form file holds a constant of the same
// value for the same purpose, so a change belongs in both.
const QColor kSilver(192, 192, 192);

void inform(const QString& text)
{
    MessageDlg(text, MsgDlgType::Information, mbOK, 0);
}

// A progress display for a walk long enough to want one; null otherwise.
std::unique_ptr<ProgressReporter> progressFor(const QString& label, int total)
{
    // A total equal to the threshold still gets no display. The result can therefore be null, and
    // the walks test it before calling advance().
    if (total <= TFrmNmNovRL::kProgressThreshold)
        return nullptr;
    return dialogService().beginProgress(label, total);
}

// Runs |walk|, then |refresh| whether or not the walk ended by an error. When it did,
// that error is the one that propagates: a refresh failing after it would only hide
// what stopped the walk.
template<typename Walk, typename Refresh> void walkThenRefresh(Walk&& walk, Refresh&& refresh)
{
    try {
        // The walk runs first because the refresh re-reads what the walk has changed. The callers
        // pass RefrescarContratos, or a lambda that may decide to leave it out.
        walk();
    } catch (...) {
        try {
            refresh();
        } catch (...) {
        }
        // By now the inner handler has finished, so this bare throw sends on the walk's own
        // exception with its type intact.
        throw;
    }
    // Reached when the walk returned normally, including after a stop by the clerk. The refresh
    // thus runs once on either path, and a failure here does reach the caller.
    refresh();
}

double numberOf(const QString& text)
{
    // Empty text counts as zero because ValidarDatos lets an edit be empty when it is disabled. A
    // concept with cap_como "V" disables and clears the quantity, so "" becomes 0.0 there.
    return text.isEmpty() ? 0.0 : strToFloat(text);
}

// Whether the contract on |row| has a novelty row, as its mark DtfIndSele says,
// found without moving any cursor.
bool markedAt(int row)
{
    // The novelty is sought by employee and contract together. Its cod_empr is read merely as
    // proof that a row was found, a null meaning there is none.
    TDtmNmNoved& dm = *DtmNmNoved;
    SClientDataSet& contracts = *dm.QryNmContr;
    const QString nroCont = contracts.displayValue(row, *dm.QryNmContrnro_cont).toString();
    return !dm.QryNmNoved
                ->lookupKey(QStringLiteral("cod_empl;nro_cont"),
                            {contracts.displayValue(row, *dm.QryNmContrcod_empl).toDouble(), nroCont},
                            QStringLiteral("cod_empr"))
                .isNull();
}

// While it lives, the form's walk has its period questions asked ahead.
class PeriodsAheadScope {
public:
    // |slot| is the form's m_periodsAhead, which includeCurrent uses to pause the questions.
    // |ahead| may be null, as periodsAhead returns when the header does not convert; the slot is
    // then null too.
    PeriodsAheadScope(SAskAhead*& slot, std::unique_ptr<SAskAhead> ahead)
        : m_slot(slot),
          m_ahead(std::move(ahead))
    {
        m_slot = m_ahead.get();
    }
    // The body of a destructor runs before the members are destroyed, so the form's pointer is
    // cleared while the object it points to still exists.
    ~PeriodsAheadScope() { m_slot = nullptr; }
    PeriodsAheadScope(const PeriodsAheadScope&) = delete;
    PeriodsAheadScope& operator=(const PeriodsAheadScope&) = delete;
    // The walk is about to check the contract on |row|.
    void reach(int row)
    {
        if (m_ahead)
            m_ahead->reach(row);
    }

private:
    // A reference to the form's plain pointer, which owns nothing. Ownership stays with m_ahead,
    // so the form must outlive this scope.
    SAskAhead*& m_slot;
    std::unique_ptr<SAskAhead> m_ahead;
};

} // namespace

// Prepares the period questions for the rows that |walked| accepts. The parameters are worked out
// from contract and group lookups by row, so the cursors the walk depends on stay put. |walked|
// has to make the same choice as the loop it serves. Returns null when a header text does not
// convert.
std::unique_ptr<SAskAhead> TFrmNmNovRL::periodsAhead(std::function<bool(int row)> walked)
{
    QDateTime payment;
    try {
        // Texts that do not convert fail every contract before its period question.
        NoveltyValues header;
        // This also fills the cache in m_convertedHeader, so the first contract checked can reuse
        // the conversion.
        convertHeader(header);
        payment = header.paymentDate;
    } catch (const std::exception&) {
        return nullptr;
    }
    TDtmNmNoved& dm = *DtmNmNoved;
    SClientDataSet& contracts = *dm.QryNmContr;
    const int company = Application().Tag();
    // The parameters ValidarPeriodo sets for the contract on |row|, when it gets so far.
    auto paramsOf = [&dm, &contracts, walked = std::move(walked), company,
                     payment](int row) -> std::optional<QVariantList> {
        if (!walked(row))
            return std::nullopt;
        // From here the steps mirror ValidarPeriodo: a contract without a group, or whose group is
        // not found, is refused there before the period query opens, so nothing is asked for it.
        const QVariant group = contracts.displayValue(row, *dm.QryNmContrcod_gpro);
        if (group.isNull())
            return std::nullopt;
        const QVariant parent =
            dm.QryNmGprot->lookupKey(QStringLiteral("cod_gpro"), {group.toDouble()}, QStringLiteral("cod_pare"));
        if (parent.isNull())
            return std::nullopt;
        try {
            // Same values in the same order as ValidarPeriodo sets them: company, cod_pare, and
            // the payment date twice. With company 5 and cod_pare 12 the list is 5, 12, date,
            // date. A change to one method's parameters must be made in the other.
            return QVariantList{company, variantToInteger(parent), payment, payment};
        } catch (const std::exception&) {
            // A cod_pare that is no integer asks nothing here; the same conversion in
            // ValidarPeriodo raises when the walk gets to that contract.
            return std::nullopt;
        }
    };
    return std::make_unique<SAskAhead>(*dm.QrynmPerio, contracts.recordCount(), std::move(paramsOf));
}

// Runs the checks on the current contract and the current concept, throwing the first refusal or
// returning the values for the novelty. It writes no novelty, which lets VerificarBtnClick use it
// alone. It does move the cursors of the job, concept level and group datasets and reopens the
// period query.
TFrmNmNovRL::NoveltyValues TFrmNmNovRL::checkContract()
{
    TDtmNmNoved& dm = *DtmNmNoved;
    NoveltyValues v;
    v.codEmpl = dm.QryNmContrcod_empl->asFloat();
    v.nroCont = dm.QryNmContrnro_cont->asString();

    // The rules answer with a message, and an empty one means passed. This turns any other answer
    // into the exception that ends the check of this contract.
    const auto fail = [](const QString& refusal) {
        if (!refusal.isEmpty())
            throw Exception(refusal);
    };
    // The level is read from QryCargos only when the locate succeeded. Otherwise the row there
    // belongs to some other contract, and the rule is given no level at all.
    const bool hasJob = dm.QryCargos->locateKey(QStringLiteral("cod_empl;nro_cont"), {v.codEmpl, v.nroCont});
    fail(rules::jobLevel(hasJob && !dm.QryCargoscod_nive->isNull() ? std::optional(dm.QryCargoscod_nive->asString())
                                                                   : std::nullopt));
    // Taken from the row the locate above made current, so nothing that moves QryCargos may come
    // in between.
    const QString level = dm.QryCargoscod_nive->asString();

    fail(rules::applicability(
        dm.QryNmNConc->locateKey(QStringLiteral("cod_conc;cod_nive"), {dm.QryNmConcecod_conc->asInteger(), level}),
        dm.QryNmContrDtfNomEmpl->asString(), dm.QryNmContrDtfApeEmpl->asString()));

    // Zero stands when the concept needs no cost centre. Otherwise the contract's own value is
    // taken, possibly null, and the rule decides whether null is acceptable.
    v.costCentre = 0;
    const QString exiCcos = dm.QryNmConceexi_ccos->asString();
    if (rules::needsCostCentre(exiCcos)) {
        v.costCentre = dm.QryNmContrcod_ccos->value();
        fail(rules::costCentre(exiCcos, !v.costCentre.isNull()));
    }

    v.codConc = qint16(dm.QryNmConcecod_conc->asInteger());
    // Index 0 is the first item that buildControls gives the group, "Pendiente". Any other index
    // yields "D", even -1 for no choice, which is why ValidarDatos refuses -1 beforehand. The type
    // below works alike, with "Fija" first.
    v.state = RdGrpEstado->itemIndex() == 0 ? QStringLiteral("P") : QStringLiteral("D");
    v.type = RdGrpTipo->itemIndex() == 0 ? QStringLiteral("F") : QStringLiteral("V");
    convertHeader(v);

    // Last, because it needs the converted payment date and opens a query. A contract refused by
    // an earlier rule never causes that query.
    ValidarPeriodo(v.paymentDate);
    return v;
}

// Converts the four header texts, or reuses the last conversion while the texts, the locale and
// the calendar year are unchanged. A walk over many contracts thus converts once, not once per
// contract.
void TFrmNmNovRL::convertHeader(NoveltyValues& v)
{
    ConvertedHeader& h = m_convertedHeader;
    const QString quantity = EdtCan_nove->text();
    const QString value = EdtVal_tota->text();
    const QString payment = Edtfec_pago->text();
    const QString novelty = Edtfec_real->text();
    const QLocale locale;
    // One clock reading serves both the test and the new limits. yearBegins is inside the window
    // and yearEnds outside it: a conversion made on 31 December at 23:59 is redone for a contract
    // checked at midnight.
    const qint64 clock = QDateTime::currentMSecsSinceEpoch();
    if (!h.valid || quantity != h.quantityText || value != h.valueText || payment != h.paymentText
        || novelty != h.noveltyText || clock < h.yearBegins || clock >= h.yearEnds || !(locale == h.locale)) {
        // Quantity, value, then the dates: the first text that does not convert raises,
        // here and for every contract that reads it after.
        h.valid = false;
        h.quantity = numberOf(quantity);
        h.value = numberOf(value);
        h.payment = strToDateTime(payment);
        h.novelty = strToDateTime(novelty);
        h.quantityText = quantity;
        h.valueText = value;
        h.paymentText = payment;
        h.noveltyText = novelty;
        h.locale = locale;
        const int year = QDateTime::fromMSecsSinceEpoch(clock).date().year();
        h.yearBegins = QDateTime(QDate(year, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
        h.yearEnds = QDateTime(QDate(year + 1, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
        // Set after the last assignment, so a valid cache has values, texts, locale and year
        // limits from one and the same conversion.
        h.valid = true;
    }
    v.quantity = h.quantity;
    v.value = h.value;
    v.paymentDate = h.payment;
    v.noveltyDate = h.novelty;
}

void TFrmNmNovRL::IngresaNovedad()
{
    // The check comes before the lookup in the selection list, so a listed contract that fails a
    // rule is reported as refused, not as listed.
    const NoveltyValues v = checkContract();
    if (BuscarEmpleado(*gLstEmpleados, v.nroCont, v.codEmpl) >= 0)
        return;
    DtmNmNoved->InsertaNovedad(v.codEmpl, v.quantity, v.value, v.nroCont, v.state, v.type, v.codConc, v.paymentDate,
                               v.noveltyDate, v.costCentre);
    // Listed after the insertion has succeeded. Had InsertaNovedad thrown, the contract would stay
    // out of the list and could be included again.
    gLstEmpleados->addObject(floatToStr(v.codEmpl), std::make_unique<TRegEmpleado>(v.codEmpl, v.nroCont));
}

// The contracts that already have a saved novelty for this company, concept and payment date. It
// is read once before a walk, and reportContract uses it to add a note; it does not stop an
// include.
QSet<ContractKey> TFrmNmNovRL::savedNovelties()
{
    QDateTime payment;
    try {
        payment = strToDateTime(Edtfec_pago->text());
    } catch (const EConvertError&) {
        return {}; // every contract will say so itself
    }
    if (DtmNmNoved->QryNmConce->isEmpty())
        return {};
    return DtmNmNoved->savedNovelties(Application().Tag(), DtmNmNoved->QryNmConcecod_conc->asInteger(), payment);
}

// Writes one report line from the current contract and the current concept. It must therefore be
// called before the walk moves to the next contract.
void TFrmNmNovRL::reportCurrent(TCaptureReport::Outcome outcome, const QString& message)
{
    const TDtmNmNoved& dm = *DtmNmNoved;
    // The outer trim removes the joining space when either name is blank.
    const QString names = (dm.QryNmContrDtfNomEmpl->asString().trimmed() + QLatin1Char(' ')
                           + dm.QryNmContrDtfApeEmpl->asString().trimmed())
                              .trimmed();
    TCaptureReport::Line line{outcome, dm.QryNmContrcod_empl->asFloat(), dm.QryNmContrnro_cont->asString(), names,
                              message};
    line.codConc = dm.QryNmConcecod_conc->asInteger();
    Informe->add(line);
}

// A refusal takes precedence over |generated|. With no refusal and nothing generated, the one case
// left is the early return of IngresaNovedad.
void TFrmNmNovRL::reportContract(bool generated, const QString& refusal, const QSet<ContractKey>& saved)
{
    const TDtmNmNoved& dm = *DtmNmNoved;
    if (!refusal.isEmpty()) {
        reportCurrent(TCaptureReport::Outcome::Refused, refusal);
    } else if (generated) {
        const bool exists = saved.contains({dm.QryNmContrcod_empl->asFloat(), dm.QryNmContrnro_cont->asString()});
        reportCurrent(TCaptureReport::Outcome::Generated,
                      exists ? QStringLiteral("ya existe una novedad guardada") : QString());
    } else {
        // IngresaNovedad passes over a contract of the selection list.
        reportSkipped(true);
    }
}

// |listed| tells the selection list from the DtfIndSele mark. VerificarBtnClick passes false for
// both cases, so its report says "ya asociada" for either.
void TFrmNmNovRL::reportSkipped(bool listed)
{
    if (listed)
        reportCurrent(TCaptureReport::Outcome::Listed, QStringLiteral("ya en la lista de selección"));
    else
        reportCurrent(TCaptureReport::Outcome::Associated, QStringLiteral("ya asociada"));
}

// Refuses the contract when its group or its period does not pass. The group locate leaves
// QryNmGprot on the contract's group, and cod_pare is then read from that row, so the two steps
// cannot change places.
void TFrmNmNovRL::ValidarPeriodo(const QDateTime& pDtFecPago)
{
    TDtmNmNoved& dm = *DtmNmNoved;
    const Field& group = *dm.QryNmContrcod_gpro;
    const auto fail = [](const QString& refusal) {
        if (!refusal.isEmpty())
            throw Exception(refusal);
    };
    // The group is searched only when the contract has one.
    fail(rules::prototypeGroup(
        !group.isNull(), !group.isNull() && dm.QryNmGprot->locateKey(QStringLiteral("cod_gpro"), {group.asFloat()})));

    SClientDataSet& periods = *dm.QrynmPerio;
    // Closed before the parameters change, so that the open below asks again with this contract's
    // values and not the previous one's.
    periods.close();
    periods.params()[0].setAsInteger(Application().Tag());
    periods.params()[1].setAsInteger(variantToInteger(dm.QryNmGprot->fieldByName(u"cod_pare").value()));
    periods.params()[2].setAsDateTime(pDtFecPago);
    periods.params()[3].setAsDateTime(pDtFecPago);
    periods.open();
    if (!periods.isEmpty())
        periods.first();
    // Only the first period row is judged, by its blo_nove. With no row, the field is not read and
    // the rule receives an empty text.
    fail(rules::period(!periods.isEmpty(), periods.isEmpty() ? QString() : dm.QrynmPerioblo_nove->asString()));
}

// Does not stop at the first failure: with both dates empty the clerk sees two boxes, one after
// the other, and the result is false. It tests for presence; whether the texts convert is found
// out later.
bool TFrmNmNovRL::ValidarDatos()
{
    bool ok = true;
    const auto check = [&](bool failed, const char* message) {
        if (failed) {
            inform(QString::fromUtf8(message));
            ok = false;
        }
    };
    check(DtmNmNoved->QryNmConce->isEmpty(), "No Existen conceptos Seleccionados para Asociar!!!");
    check(Edtfec_pago->text().isEmpty(), "Fecha de Pago de Novedad es Nula!!!");
    check(Edtfec_real->text().isEmpty(), "Fecha de Novedad es Nula!!!");
    // An empty edit fails only while it is enabled. EvaluaConcepto disables the one the concept
    // does not use, and that one must be allowed to stay empty.
    check(EdtCan_nove->text().isEmpty() && EdtCan_nove->isEnabled(), "Cantidad Asociada al Concepto es Nula!!!");
    check(EdtVal_tota->text().isEmpty() && EdtVal_tota->isEnabled(), "Valor Asociado al Concepto es Nulo!!!");
    check(RdGrpTipo->itemIndex() < 0, "No Existe Tipo de Novedad!!!");
    check(RdGrpEstado->itemIndex() < 0, "No Existe Estado de Novedad!!!");
    return ok;
}

// Re-reads the contracts so that their marks show the walk's result. A contract row still being
// edited is given up first, not posted.
void TFrmNmNovRL::RefrescarContratos()
{
    SClientDataSet& contracts = *DtmNmNoved->QryNmContr;
    if (contracts.state() == DataSetState::Edit || contracts.state() == DataSetState::Insert)
        contracts.cancel();
    contracts.refresh();
}

void TFrmNmNovRL::includeCurrent(const QSet<ContractKey>& saved)
{
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    // IngresaNovedad returns nothing, so its effect is measured by the row count: 7 before and 8
    // after is a generated novelty, 7 and 7 a contract passed over.
    const int before = novelties.recordCount();
    try {
        IngresaNovedad();
        reportContract(novelties.recordCount() > before, QString(), saved);
    } catch (const EConnectionLost&) {
        // This handler and the next must stay ahead of the general one, since the first that
        // matches is taken; below it they would be reported as refusals and the walk would go on.
        throw; // not this contract's: the walk ends, with one message
    } catch (const ECancelled&) {
        throw;
    } catch (const std::exception& error) {
        // Refused: said in a box, written in the report, and the walk goes on.
        if (m_periodsAhead)
            m_periodsAhead->pause();
        // The questions asked ahead are paused first, because this box stays open for as long as
        // the clerk leaves it.
        inform(messageOf(error));
        Application().setScreenCursor(Qt::ArrowCursor);
        reportContract(false, messageOf(error), saved);
    }
}

// The conditions common to both include commands. The order matters: pending grid edits are
// committed, then the novelty row is settled, then the header is checked. False means that nothing
// may be appended.
bool TFrmNmNovRL::readyToInclude()
{
    if (DtmNmNoved->QryNmContr->isEmpty())
        return false;
    // The walk appends novelties: a correction still typed in their grid goes in first,
    // and a row still in edit is settled, or every append would post it and fail.
    if (!commitGridEdits())
        return false;
    settleNoveltyRow();
    // ValidarDatos comes first, so headerPasses is not asked about a header with missing entries.
    if (!ValidarDatos() || !headerPasses()) {
        Application().setScreenCursor(Qt::ArrowCursor);
        return false;
    }
    return true;
}

// Leaves the novelties out of edit and insert state. A half-written insertion is dropped first, so
// what checkBrowseMode then finds is a correction by the clerk, which it posts through the checks
// of checkNoveltyRow.
void TFrmNmNovRL::settleNoveltyRow()
{
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    DtmNmNoved->dropUnfinishedNovelty();
    if (novelties.state() != DataSetState::Edit && novelties.state() != DataSetState::Insert)
        return;
    try {
        novelties.checkBrowseMode();
    } catch (const std::exception& error) {
        // A correction its checks refuse cannot stay in the way: it is undone, and the
        // clerk told which novelty kept its value and why.
        const QString contract = novelties.fieldByName(u"nro_cont").asString();
        const QString employee = floatToStr(novelties.fieldByName(u"cod_empl").asFloat());
        // The contract and employee for the message are read above, before this cancel, because
        // afterwards the current row may be a different one.
        novelties.cancel();
        MessageDlg(QStringLiteral("Se deshizo la corrección de la novedad del contrato %1 (identificación %2), que no "
                                  "se aceptó:%3%4")
                       .arg(contract, employee, QString(QChar(13)), messageOf(error)),
                   MsgDlgType::Warning, mbOK, 0);
    }
}

// Walks the contracts from the first and includes those selected in the grid. Selected contracts
// that already carry the mark are reported and not included. The contracts are re-read afterwards,
// even when the walk fails.
void TFrmNmNovRL::IncludeBtnClick(QObject*)
{
    SClientDataSet& contracts = *DtmNmNoved->QryNmContr;
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    if (!readyToInclude())
        return;
    const QSet<ContractKey> saved = savedNovelties();
    // Last of all, the default cursor again.
    const ScreenCursor cursor(Application().screenCursor());
    // Declared after the cursor guard and so destroyed before it; that order is what makes the
    // cursor the last thing restored.
    const TCaptureReport::Run report(*Informe, QStringLiteral("Asociar"), reportContext());
    contracts.first();
    // Both guards live until the method returns, so the views stay suspended through the refresh
    // as well as the walk.
    const SuspendedControls contractViews(contracts);
    const SuspendedControls noveltyViews(novelties);
    walkThenRefresh(
        [&] {
            // Counts the selected contracts still to come and ends the loop early. With 3 selected
            // among 500, the last on row 40, rows 41 to 500 are never visited.
            int remaining = DBGrdEmpleado->selectedCount();
            const int total = remaining;
            const std::unique_ptr<ProgressReporter> progress =
                progressFor(QStringLiteral("Asociando contratos..."), total);
            const QList<Bookmark> chosen = DBGrdEmpleado->selectedRows();
            // A set, because the test below is made by row and a search through the list would
            // grow with the selection. The test must agree with the loop: selected and without a
            // novelty.
            const QSet<Bookmark> selection(chosen.cbegin(), chosen.cend());
            PeriodsAheadScope ahead(m_periodsAhead, periodsAhead([&](int row) {
                                        return selection.contains(contracts.bookmarkAt(row)) && !markedAt(row);
                                    }));
            while (!contracts.eof() && remaining > 0) {
                const bool selected = DBGrdEmpleado->currentRowSelected();
                // recNo counts from 1 and the rows asked ahead from 0, so the first contract is
                // row 0. Unselected rows are announced as well, to keep the position current.
                ahead.reach(contracts.recNo() - 1);
                if (selected && contracts.fieldByName(u"DtfIndSele").asInteger() == 0)
                    includeCurrent(saved);
                else if (selected)
                    reportSkipped(false);
                if (selected)
                    --remaining;
                // Stopping ends the walk between two contracts; what was generated stays.
                if (selected && progress && !progress->advance(total - remaining))
                    break;
                contracts.next();
            }
        },
        [&] { RefrescarContratos(); });
}

// The same walk without a selection: each contract is visited until the end or until the clerk
// stops it, and those already marked are reported as associated.
void TFrmNmNovRL::IncAllBtnClick(QObject*)
{
    SClientDataSet& contracts = *DtmNmNoved->QryNmContr;
    if (!readyToInclude())
        return;
    const QSet<ContractKey> saved = savedNovelties();
    const TCaptureReport::Run report(*Informe, QStringLiteral("Asociar todos"), reportContext());
    contracts.first();
    const DetachedGrid detached(*DBGrdEmpleado);
    // The novelty grid grows as the progress display paints, not row by row.
    const AppendBatch batch(*DtmNmNoved->QryNmNoved);
    // The contracts are refreshed while the grid is still detached and the batch still open, since
    // both guards end when the method returns.
    walkThenRefresh(
        [&] {
            const int total = contracts.recordCount();
            const std::unique_ptr<ProgressReporter> progress =
                progressFor(QStringLiteral("Asociando todos los contratos..."), total);
            int visited = 0;
            PeriodsAheadScope ahead(m_periodsAhead, periodsAhead([](int row) { return !markedAt(row); }));
            while (!contracts.eof()) {
                ahead.reach(contracts.recNo() - 1);
                if (DtmNmNoved->QryNmContrDtfIndSele->asInteger() == 0)
                    includeCurrent(saved);
                else
                    reportSkipped(false);
                if (progress && !progress->advance(++visited))
                    break;
                contracts.next();
            }
        },
        [&] { RefrescarContratos(); });
}

// Removes the selected novelties and takes their contracts off the selection list. The novelty
// grid's onDeleteRows calls it too, so both ways of withdrawing have the same effect.
void TFrmNmNovRL::ExcludeBtnClick(QObject*)
{
    SClientDataSet& contracts = *DtmNmNoved->QryNmContr;
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    if (novelties.isEmpty())
        return;
    // The walk moves the novelties: a correction still typed in their grid goes in first.
    if (!commitGridEdits())
        return;
    novelties.first();
    const SuspendedControls contractViews(contracts);
    const SuspendedControls noveltyViews(novelties);
    bool deleted = false;
    walkThenRefresh(
        [&] {
            int remaining = DBGrdNovedad->selectedCount();
            const int total = remaining;
            const std::unique_ptr<ProgressReporter> progress =
                progressFor(QStringLiteral("Desasociando novedades..."), total);
            while (!novelties.eof() && remaining > 0) {
                // Asked before the row is handled, unlike in the include walks, so a stop at the
                // first call removes nothing.
                if (progress && !progress->advance(total - remaining))
                    break;
                if (DBGrdNovedad->currentRowSelected()) {
                    // The keys are copied before the removal, as the row can no longer supply them
                    // afterwards.
                    const double codEmpl = novelties.fieldByName(u"cod_empl").asFloat();
                    const QString nroCont = novelties.fieldByName(u"nro_cont").asString();
                    novelties.remove();
                    deleted = true;
                    // Without this, IngresaNovedad would still pass over the contract. A novelty
                    // may have no entry, for SpeedButton6Click empties the list while leaving the
                    // novelties in place.
                    const qsizetype at = BuscarEmpleado(*gLstEmpleados, nroCont, codEmpl);
                    if (at >= 0)
                        gLstEmpleados->remove(at);
                    --remaining;
                } else {
                    // The cursor advances only past a row that stays. After a removal the
                    // following novelty is already current, and a next() would skip it.
                    novelties.next();
                }
            }
        },
        // The contracts are re-read once, after the walk: each re-read would bring
        // the same rows, and only the last one's marks remain to be seen.
        [&] {
            if (deleted)
                RefrescarContratos();
        });
}

// Discards the pending changes of both datasets at once, without a walk, and empties the list so
// that the contracts can be included again.
void TFrmNmNovRL::ExAllBtnClick(QObject*)
{
    DtmNmNoved->QryNmNoved->cancelUpdates();
    DtmNmNoved->QryNmContr->cancelUpdates();
    gLstEmpleados->clear();
}

void TFrmNmNovRL::SpeedButton6Click(QObject*)
{
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    // What is still typed in the grid is what the clerk confirms; a refusal ends here.
    if (!commitGridEdits())
        return;
    // A row left half-written by a failed insertion is dropped, never posted.
    DtmNmNoved->dropUnfinishedNovelty();
    if (novelties.state() == DataSetState::Edit)
        novelties.post();
    // With the list empty, IngresaNovedad no longer stops a repeat; from then on the DtfIndSele
    // mark is what makes the include commands pass over a contract.
    gLstEmpleados->clear();
}

// Runs the checks of an include and reports the outcome without writing a novelty. As nothing is
// appended, pending edits in the novelty grid are left alone.
void TFrmNmNovRL::VerificarBtnClick(QObject*)
{
    SClientDataSet& contracts = *DtmNmNoved->QryNmContr;
    if (contracts.isEmpty())
        return;
    // What the include refuses before any contract, the check refuses too.
    if (!ValidarDatos() || !headerPasses()) {
        Application().setScreenCursor(Qt::ArrowCursor);
        return;
    }
    const TCaptureReport::Run report(*Informe, QStringLiteral("Verificación"), reportContext());
    const int selected = DBGrdEmpleado->selectedCount();
    // No selection means all contracts, so the total is then the record count and the selection
    // test is skipped in the loop.
    const bool all = selected == 0;
    const int total = all ? contracts.recordCount() : selected;
    const SuspendedControls views(contracts);
    // The loop moves the contracts' cursor. Being declared after |views|, this guard is destroyed
    // first, while the views are still suspended.
    const KeptPosition position(contracts);
    const std::unique_ptr<ProgressReporter> progress = progressFor(QStringLiteral("Verificando contratos..."), total);
    const QList<Bookmark> chosen = DBGrdEmpleado->selectedRows();
    const QSet<Bookmark> selection(chosen.cbegin(), chosen.cend());
    // Unlike the include walks, this one also leaves out contracts on the selection list, because
    // the loop below passes over them before checkContract, whereas IngresaNovedad checks first.
    PeriodsAheadScope ahead(m_periodsAhead, periodsAhead([&](int row) {
                                const TDtmNmNoved& dm = *DtmNmNoved;
                                return (all || selection.contains(contracts.bookmarkAt(row))) && !markedAt(row)
                                    && BuscarEmpleado(*gLstEmpleados,
                                                      contracts.displayValue(row, *dm.QryNmContrnro_cont).toString(),
                                                      contracts.displayValue(row, *dm.QryNmContrcod_empl).toDouble())
                                    < 0;
                            }));
    int visited = 0;
    // |visited| counts the contracts handled, not the rows read, so with 2 selected the loop ends
    // after the second one.
    for (contracts.first(); !contracts.eof() && visited < total; contracts.next()) {
        if (!all && !DBGrdEmpleado->currentRowSelected())
            continue;
        ++visited;
        ahead.reach(contracts.recNo() - 1);
        const TDtmNmNoved& dm = *DtmNmNoved;
        // What an include would pass over is said as such, not checked.
        if (dm.QryNmContrDtfIndSele->asInteger() == 1
            || BuscarEmpleado(*gLstEmpleados, dm.QryNmContrnro_cont->asString(), dm.QryNmContrcod_empl->asFloat())
                >= 0) {
            reportSkipped(false);
        } else {
            try {
                checkContract();
                reportCurrent(TCaptureReport::Outcome::Passed, QString());
            } catch (const std::exception& error) {
                // A refusal goes to the report without a box, and the loop continues with the next
                // contract.
                reportCurrent(TCaptureReport::Outcome::Refused, messageOf(error));
            }
        }
        if (progress && !progress->advance(visited))
            break;
    }
}

void TFrmNmNovRL::DBGrdEmpleadoDrawColumnCell(QObject*, const QRect&, int, const GridColumn&, QStyle::State)
{
    // Only the brush is changed here; the drawing itself is left to the grid.
    if (DtmNmNoved->QryNmContr->fieldByName(u"DtfIndSele").asInteger() == 1)
        DBGrdEmpleado->canvas().brushColor = kSilver;
}

} // namespace orvane
