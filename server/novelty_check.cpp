/*
 * Judges the nm_noved rows of a save before they are written. checkSave drives it: checkNovelties
 * walks the deltas twice around one Facts, first gathering the employees to read, then applying
 * the rules until one refuses. findDuplicates next locks each company, concept and day among the
 * insertions, and only then looks for saved rows they repeat. Facts keeps what it reads for the
 * length of the save, so rows that share a company, concept or period share its queries. Both
 * halves need the caller's open transaction, because their locks last until it ends.
 */
#include "server/novelty_check.h"

#include "server/providers.h"
#include "platform/rtl/conversions.h"
#include "rules/novelty_rules.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <tuple>

namespace orvane::server {

namespace {

// The novelty columns the check reads, by position in one delta.
struct NoveltyColumns {
    // A position of -1 means the delta does not carry that column; noveltyOf then reads a null,
    // which becomes 0, an empty text or an invalid date.
    int company = -1, employee = -1, contract = -1, conc = -1, payment = -1, quantity = -1, value = -1;

    // Empty when the provider is unknown or its main table is another one; both the rule check and
    // the duplicate search pass over such a delta.
    static std::optional<NoveltyColumns> of(const Delta& delta)
    {
        const ProviderDef* p = findProvider(delta.providerName);
        if (!p || p->mainTable.compare(QLatin1String("nm_noved"), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        // The position found here indexes oldValues, newValues and the changed flags alike. The
        // comparison ignores case, and the first column that matches wins.
        const auto at = [&](const char* name) {
            for (int i = 0; i < delta.columns.size(); ++i)
                if (delta.columns[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return i;
            return -1;
        };
        return NoveltyColumns{at("cod_empr"), at("cod_empl"), at("nro_cont"), at("cod_conc"),
                              at("fec_pago"), at("can_nove"), at("val_cuot")};
    }
};

// One novelty as it is to be stored: an insertion's values, or a change's new values
// over those it was fetched with.
struct Novelty {
    int company = 0;
    double employee = 0;
    QString contract;
    int conc = 0;
    QDateTime payment;
    double quantity = 0;
    double value = 0;
};

// Columns missing from the delta and value lists that are too short end as nulls, so the
// conversions give defaults instead of reading out of range.
Novelty noveltyOf(const NoveltyColumns& cols, const RowChange& change)
{
    const auto value = [&](int at) -> QVariant {
        if (at < 0)
            return {};
        const std::size_t i = std::size_t(at);
        // In a change, an unflagged column falls back to its fetched value. If only can_nove goes
        // from 5 to 8, the novelty has quantity 8 with the old contract, concept and date, and the
        // rules still see a whole row. An insertion has no such fallback and reads newValues
        // alone.
        if (change.kind == ChangeKind::Modify && !(i < change.changed.size() && change.changed[i]))
            return i < change.oldValues.size() ? change.oldValues[i] : QVariant();
        return i < change.newValues.size() ? change.newValues[i] : QVariant();
    };
    return {value(cols.company).toInt(),   value(cols.employee).toDouble(), value(cols.contract).toString(),
            value(cols.conc).toInt(),   value(cols.payment).toDateTime(), value(cols.quantity).toDouble(),
            value(cols.value).toDouble()};
}

QString text(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// Identifications are whole numbers: printed as such, never as 1e+06.
QString identification(double employee)
{
    return QString::number(qint64(employee));
}

QString refusalFor(const Novelty& n, const QString& rule)
{
    // The three texts go in through one arg call, so a "%1" inside a contract number or a rule's
    // text is not taken for a placeholder.
    return QCoreApplication::translate("AppServer", "Contract %1 (identification %2): %3")
        .arg(n.contract, identification(n.employee), rule);
}

// What the rules rely on, read once per company and concept within the save.
class Facts {
public:
    Facts(Backend& backend, const QString& user)
        : m_backend(backend)
        , m_user(user)
    {
    }

    // Says that |n| is to be checked: its contract is among those read for its company.
    void expect(const Novelty& n)
    {
        // No stored identification equals NaN; a NaN among the keys would also break their order.
        if (!std::isnan(n.employee))
            m_employees[n.company].push_back(n.employee == 0 ? 0.0 : n.employee);
    }

    // Returns the text of the first broken rule, or an empty string. The order is more than a
    // choice of message: later steps dereference the contract, its level and its group, and rely
    // on the earlier rules having refused when one of these is absent.
    QString refusal(const Novelty& n)
    {
        // This reference and the iterator below stay valid through the calls that follow, which
        // fill other maps and leave this company's hashes alone.
        const Company& company = companyOf(n.company);
        const auto contract = company.contracts.constFind({n.employee, n.contract});
        const bool found = contract != company.contracts.cend();
        if (QString r = rules::contractActive(found, found ? contract->active : std::nullopt); !r.isEmpty())
            return r;
        const Concept& conc = conceptOf(n.company, n.conc);
        if (QString r = rules::conceptGranted(userType(), conc.granted, conc.resSald); !r.isEmpty())
            return r;
        // The next step dereferences the level, so it counts on this rule refusing a contract that
        // has none.
        if (QString r = rules::jobLevel(contract->level); !r.isEmpty())
            return r;
        if (QString r = rules::applicability(conc.levels.contains(*contract->level), contract->givenNames,
                                             contract->surnames);
            !r.isEmpty())
            return r;
        if (QString r = rules::costCentre(conc.exiCcos, contract->hasCostCentre); !r.isEmpty())
            return r;
        // A contract without a group gets the end iterator, so the rule is told separately whether
        // a group is named and whether nm_gprot has it.
        const auto group = contract->group ? company.groups.constFind(*contract->group) : company.groups.cend();
        if (QString r = rules::prototypeGroup(contract->group.has_value(), group != company.groups.cend()); !r.isEmpty())
            return r;
        // The iterator points at an optional: a group can exist while its cod_pare is null.
        // Reading **group below needs this case out of the way.
        if (!group->has_value())
            return QCoreApplication::translate("AppServer", "the prototype group %1 has no period code").arg(*contract->group);
        if (QString r = periodRefusal(n.company, **group, n.payment); !r.isEmpty())
            return r;
        // The concept's cap_como decides which amounts are bounded. Quantity and value are
        // measured against the same maximum and minimum, and quantity is reported first when both
        // fail.
        const rules::LimitedAmounts limited = rules::limitedAmounts(conc.capComo);
        if (limited.quantity)
            if (QString r = rules::limits(n.quantity, conc.maximum, conc.minimum); !r.isEmpty())
                return r;
        if (limited.value)
            if (QString r = rules::limits(n.value, conc.maximum, conc.minimum); !r.isEmpty())
                return r;
        return {};
    }

private:
    // The optionals keep a database null apart from an empty text or a zero, a difference the
    // rules are given to judge.
    struct Contract {
        std::optional<QString> active;
        std::optional<QString> level;
        bool hasCostCentre = false;
        std::optional<int> group;
        QString givenNames;
        QString surnames;
    };
    // A contract is found by employee and number together, so the same number under another
    // employee does not match.
    struct ContractId {
        double employee;
        QString number;
        friend bool operator==(const ContractId&, const ContractId&) = default;
        friend size_t qHash(const ContractId& id, size_t seed = 0)
        {
            // Equal keys must hash alike, and -0.0 equals 0.0 in the comparison above, so both
            // zeros are hashed as 0.0.
            return qHashMulti(seed, id.employee == 0 ? 0.0 : id.employee, id.number);
        }
    };
    struct Company {
        QHash<ContractId, Contract> contracts;
        // Two kinds of absence are kept apart: no entry means the group does not exist, an empty
        // optional means it has no parent code.
        QHash<int, std::optional<int>> groups; // cod_gpro -> cod_pare
    };
    // The initial values also stand for a concept without a row in nm_conce: not granted, no
    // levels and both limits 0.
    struct Concept {
        QString resSald, capComo, exiCcos;
        double maximum = 0, minimum = 0;
        bool granted = false;
        QSet<QString> levels;
    };

    static std::optional<QString> optionalText(const QVariant& value)
    {
        return value.isNull() ? std::nullopt : std::optional(value.toString());
    }

    // The first call for a company reads its contracts for the employees gathered so far and keeps
    // the result. Every expect for that company must therefore come before its first refusal; an
    // employee named later would be missing from the cached contracts.
    const Company& companyOf(int code)
    {
        auto it = m_companies.find(code);
        if (it != m_companies.end())
            return it->second;
        Company company;
        readContracts(code, company);
        const DataPacket groups =
            m_backend.query(QStringLiteral("select cod_gpro, cod_pare from nm_gprot where cod_empr = :pcodempr"), {code});
        for (qsizetype r = 0; r < groups.rowCount(); ++r) {
            const QVariant parent = groups.value(r, 1);
            company.groups.insert(groups.value(r, 0).toInt(), parent.isNull() ? std::nullopt : std::optional(parent.toInt()));
        }
        return m_companies.emplace(code, std::move(company)).first->second;
    }

    // The contracts of the employees the save names in |code|, read by key in batches:
    // every contract of each such employee, so that which of them a novelty names is
    // settled here, by the same exact match whatever the engine compares.
    void readContracts(int code, Company& company)
    {
        // The list is taken, not copied, since the cached company makes this its only use. A
        // company whose novelties all had NaN identifications has an empty list here, so the loop
        // below sends no query and no contract is found.
        std::vector<double> employees = std::move(m_employees[code]);
        // std::unique drops only neighbouring repeats, hence the sort first. A hundred novelties
        // of three employees leave three keys.
        std::sort(employees.begin(), employees.end());
        employees.erase(std::unique(employees.begin(), employees.end()), employees.end());
        company.contracts.reserve(qsizetype(employees.size()));
        // Past a few batches one read of the whole company is cheaper (on PostgreSQL each
        // batch joins the whole employee table); what is kept of it is the same.
        if (employees.size() > kKeyedAtMost) {
            // With zero keys the query has no employee list. Contracts of employees outside the
            // save come along and are simply never looked up.
            addContracts(company, m_backend.query(contractsQuery(0), {code}));
            return;
        }
        for (std::size_t from = 0; from < employees.size();) {
            const std::size_t left = employees.size() - from;
            // Few texts for the connection to prepare: a full batch, or a power of two
            // with the last key repeated to fill it.
            const std::size_t size = left >= kBatch ? kBatch : std::bit_ceil(left);
            QVariantList params;
            params.reserve(qsizetype(size + 1));
            params.append(code);
            // Past the last real key the index stays at left - 1. A repeated key in an "in" list
            // adds no rows, so the filling does not alter the result.
            for (std::size_t i = 0; i < size; ++i)
                params.append(employees[from + std::min(i, left - 1)]);
            addContracts(company, m_backend.query(contractsQuery(size), params));
            // A filled batch is larger than what was left, so the step is capped to land exactly
            // on the end of the list.
            from += std::min(left, size);
        }
    }

    // The column numbers follow the select list of contractsQuery; the two must be changed
    // together.
    static void addContracts(Company& company, const DataPacket& contracts)
    {
        for (qsizetype r = 0; r < contracts.rowCount(); ++r) {
            const QVariant group = contracts.value(r, 5);
            company.contracts.insert({contracts.value(r, 0).toDouble(), contracts.value(r, 1).toString()},
                                     {optionalText(contracts.value(r, 2)), optionalText(contracts.value(r, 3)),
                                      !contracts.value(r, 4).isNull(), group.isNull() ? std::nullopt : std::optional(group.toInt()),
                                      text(contracts.value(r, 6)), text(contracts.value(r, 7))});
        }
    }

    // The left joins keep a contract whose job or employee row is missing: it arrives with a null
    // level or null names and goes to the rules, instead of being reported as not found.
    static QString contractsQuery(std::size_t keys)
    {
        QString sql = QStringLiteral("select c.cod_empl, c.nro_cont, c.ind_acti, g.cod_nive, c.cod_ccos, c.cod_gpro, e.nom_empl, e.ape_empl\n"
                                     "from nm_contr c left join nm_cargo g on g.cod_empr = c.cod_empr and g.cod_carg = c.cod_carg\n"
                                     "left join bi_emple e on e.cod_empr = c.cod_empr and e.cod_empl = c.cod_empl\n"
                                     "where c.cod_empr = :pcodempr");
        if (keys == 0) // the whole company
            return sql;
        sql += QStringLiteral(" and c.cod_empl in (");
        // Two keys give ":pcodempl0, :pcodempl1". The caller lists its values in the same order,
        // company first.
        for (std::size_t i = 0; i < keys; ++i)
            sql += (i ? QStringLiteral(", :pcodempl%1") : QStringLiteral(":pcodempl%1")).arg(i);
        sql += QLatin1Char(')');
        return sql;
    }

    // A concept is read once per company and code, and the row share is requested with that first
    // read, so later novelties of the same concept are judged by the same limits.
    const Concept& conceptOf(int company, int code)
    {
        const auto key = std::pair(company, code);
        auto it = m_concepts.find(key);
        if (it != m_concepts.end())
            return it->second;
        Concept conc;
        // Held until the commit: a limit changed meanwhile waits for the save.
        const DataPacket row = m_backend.query(
            QStringLiteral("select res_sald, cap_como, exi_ccos, val_maxi, val_mini from nm_conce\n"
                           "where cod_empr = :pcodempr and cod_conc = :pcodconc")
                + m_backend.rowShareLock(),
            {company, code});
        // Grants and levels are read only for a concept that exists. A missing one is cached too,
        // so it is not asked for again.
        if (row.rowCount() > 0) {
            conc.resSald = text(row.value(0, 0));
            conc.capComo = text(row.value(0, 1));
            conc.exiCcos = text(row.value(0, 2));
            // A null limit turns into 0 here, and rules::limits cannot tell it from a stored 0.
            conc.maximum = row.value(0, 3).toDouble();
            conc.minimum = row.value(0, 4).toDouble();
            // The user needs at least one nm_uconc row for this concept in this company; how many
            // there are makes no difference.
            conc.granted = m_backend
                                  .query(QStringLiteral("select count(*) from nm_uconc\n"
                                                        "where cod_empr = :pcodempr and cod_usua = :pcodusua and cod_conc = :pcodconc"),
                                         {company, m_user, code})
                                  .value(0, 0)
                                  .toLongLong()
                              > 0;
            const DataPacket levels = m_backend.query(
                QStringLiteral("select cod_nive from nm_nconc where cod_empr = :pcodempr and cod_conc = :pcodconc"), {company, code});
            for (qsizetype r = 0; r < levels.rowCount(); ++r)
                conc.levels.insert(levels.value(r, 0).toString());
        }
        return m_concepts.emplace(key, std::move(conc)).first->second;
    }

    // Read at the first novelty that gets as far as the grant rule. A user without a row yields an
    // empty type, which is stored as well, so the query runs once per save.
    QString userType()
    {
        if (!m_userType) {
            const DataPacket row =
                m_backend.query(QStringLiteral("select tip_usua from gn_usuar where cod_usua = :pcodusua"), {m_user});
            m_userType = row.rowCount() > 0 ? text(row.value(0, 0)) : QString();
        }
        return *m_userType;
    }

    // The refusal text itself is cached, the empty one included, so a period that passed is not
    // read again. The payment date is listed twice among the values because the query names it
    // twice.
    QString periodRefusal(int company, int parent, const QDateTime& payment)
    {
        // The key has the full date and time, just as the query compares it, so two times on one
        // day are separate entries.
        const auto key = std::tuple(company, parent, payment);
        auto it = m_periods.find(key);
        if (it != m_periods.end())
            return it->second;
        // The covering periods, held until the commit: an administrator's block waits
        // for this save, or this save waits for the block and then sees it.
        const DataPacket rows = m_backend.query(
            QStringLiteral("select blo_nove from nm_perio\n"
                           "where cod_empr = :pcodempr and cod_pare = :pcodpare and fec_desd <= :pfecpago and fec_hast >= :pfecpago")
                + m_backend.rowShareLock(),
            {company, parent, payment, payment});
        QString refusal = rules::period(rows.rowCount() > 0, rows.rowCount() > 0 ? text(rows.value(0, 0)) : QString());
        return m_periods.emplace(key, refusal).first->second;
    }

    static constexpr std::size_t kBatch = 512;
    // 8 * 512 = 4096 employees, which is at most eight keyed queries; from 4097 on the company is
    // read whole.
    static constexpr std::size_t kKeyedAtMost = 8 * kBatch;

    Backend& m_backend;
    QString m_user;
    std::map<int, std::vector<double>> m_employees; // by company: the employees the save names
    std::optional<QString> m_userType;
    // std::map leaves its elements in place when others are added, which the references returned
    // by companyOf and conceptOf depend on.
    std::map<int, Company> m_companies;
    std::map<std::pair<int, int>, Concept> m_concepts;
    std::map<std::tuple<int, int, QDateTime>, QString> m_periods;
};

// The advisory key of one company, concept and payment day: the same for every
// server that computes it, whatever its process.
qint64 dayKey(int company, int conc, QDate day)
{
    // The hashed text looks like "nm_noved 1 20 2024-03-15". Changing its form changes every key,
    // and servers using different forms would no longer hold each other back.
    const QByteArray name = QStringLiteral("nm_noved %1 %2 %3").arg(company).arg(conc).arg(day.toString(Qt::ISODate)).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(name, QCryptographicHash::Sha256);
    qint64 key = 0;
    // Takes the first eight digest bytes, highest first. The cast to quint8 matters: a byte of
    // 0x80 or more would otherwise be widened with its sign and overwrite the bits already
    // gathered.
    for (int i = 0; i < 8; ++i)
        key = (key << 8) | qint64(quint8(digest[i]));
    return key;
}

} // namespace

std::optional<NoveltyRefusal> checkNovelties(Backend& backend, const QString& user, const std::vector<Delta>& deltas)
{
    // Two walks over the deltas, none of their novelties kept between them: the
    // first names the contracts to read, the second checks.
    const auto forEach = [&](const auto& visit) {
        // The walk ends at the first refusal its visitor returns. Deletions are not visited, as
        // they store no novelty to judge.
        for (std::size_t d = 0; d < deltas.size(); ++d) {
            const std::optional<NoveltyColumns> cols = NoveltyColumns::of(deltas[d]);
            if (!cols)
                continue;
            const std::vector<RowChange>& changes = deltas[d].changes;
            for (std::size_t c = 0; c < changes.size(); ++c)
                if (changes[c].kind != ChangeKind::Delete)
                    if (std::optional<NoveltyRefusal> refusal = visit(int(d), int(c), noveltyOf(*cols, changes[c])))
                        return refusal;
        }
        return std::optional<NoveltyRefusal>();
    };
    Facts facts(backend, user);
    // This walk must finish before the second begins, because Facts reads each company's contracts
    // once. Its visitor never refuses, so every novelty is reached.
    forEach([&](int, int, const Novelty& n) {
        facts.expect(n);
        return std::optional<NoveltyRefusal>();
    });
    // The indexes name the change within the deltas, so the caller can point at the row the rules
    // refused.
    return forEach([&](int d, int c, const Novelty& n) -> std::optional<NoveltyRefusal> {
        if (const QString rule = facts.refusal(n); !rule.isEmpty())
            return NoveltyRefusal{d, c, refusalFor(n, rule)};
        return std::nullopt;
    });
}

std::vector<SavedNovelty> findDuplicates(Backend& backend, const std::vector<Delta>& deltas)
{
    // The inserted novelties by company, concept and payment day.
    struct Inserted {
        int delta;
        int change;
        Novelty novelty;
    };
    // Grouping by date gives one lock and one query per day, however many rows fall on it. The
    // time of day is dropped here, so 08:00 and 17:30 share an entry.
    std::map<std::tuple<int, int, QDate>, std::vector<Inserted>> days;
    for (std::size_t d = 0; d < deltas.size(); ++d) {
        const std::optional<NoveltyColumns> cols = NoveltyColumns::of(deltas[d]);
        if (!cols)
            continue;
        const std::vector<RowChange>& changes = deltas[d].changes;
        for (std::size_t c = 0; c < changes.size(); ++c) {
            // A changed row is already in nm_noved and would be found as its own duplicate.
            if (changes[c].kind != ChangeKind::Insert)
                continue;
            Novelty n = noveltyOf(*cols, changes[c]);
            days[{n.company, n.conc, n.payment.date()}].push_back({int(d), int(c), std::move(n)});
        }
    }
    // Locks in one order (the map's), so two saves of the same days never wait on each other in a circle.
    for (const auto& [day, inserted] : days)
        backend.lockKey(dayKey(std::get<0>(day), std::get<1>(day), std::get<2>(day)));
    std::vector<SavedNovelty> found;
    // The reads wait until all the locks are held. Read earlier, a day could gain rows from
    // another save while this one was still waiting for its lock.
    for (const auto& [day, inserted] : days) {
        const auto& [company, conc, date] = day;
        // The range runs from midnight up to, but not including, the next midnight, so any time of
        // day stored in fec_pago matches.
        const DataPacket saved = backend.query(
            QStringLiteral("select cod_empl, nro_cont, act_usua, act_hora from nm_noved\n"
                           "where cod_empr = :pcodempr and cod_conc = :pcodconc and fec_pago >= :pdesde and fec_pago < :phasta\n"
                           "order by act_hora"),
            {company, conc, makeDateTime(date), makeDateTime(date.addDays(1))});
        // The rows come ordered by act_hora and only the first of each contract is kept, so the
        // user and time reported are those of its first row in that order.
        QHash<QString, qsizetype> first; // contract -> its first saved row
        for (qsizetype r = 0; r < saved.rowCount(); ++r) {
            // The separator keeps the two parts apart: employee 12 with contract "3" and employee
            // 1 with contract "23" would otherwise both read "123".
            const QString key = identification(saved.value(r, 0).toDouble()) + QLatin1Char('\x1f') + saved.value(r, 1).toString();
            if (!first.contains(key))
                first.insert(key, r);
        }
        for (const Inserted& i : inserted) {
            // This key must be built exactly as the one for the saved rows, or no repeat would be
            // found.
            const auto at = first.constFind(identification(i.novelty.employee) + QLatin1Char('\x1f') + i.novelty.contract);
            if (at == first.cend())
                continue;
            found.push_back({i.delta, i.change, i.novelty.employee, i.novelty.contract, text(saved.value(*at, 2)),
                             saved.value(*at, 3).toDateTime()});
        }
    }
    // The matches were gathered day by day in map order; sorting by delta and change restores the
    // order of the deltas. No two entries share both indexes, so ties cannot arise.
    std::sort(found.begin(), found.end(), [](const SavedNovelty& a, const SavedNovelty& b) {
        return std::pair(a.deltaIndex, a.changeIndex) < std::pair(b.deltaIndex, b.changeIndex);
    });
    return found;
}

std::vector<std::vector<bool>> checkSave(Backend& backend, const QString& user, const std::vector<Delta>& deltas,
                                         const SaveOptions& options, SaveResult* result)
{
    // The rules come first: a save that breaks one is refused for that, and its duplicates are not
    // looked for.
    if (const std::optional<NoveltyRefusal> refusal = checkNovelties(backend, user, deltas))
        throw ApplyError(refusal->message, refusal->deltaIndex, refusal->changeIndex, Refusal::Rule, refusal->message);
    std::vector<SavedNovelty> duplicates = findDuplicates(backend, deltas);
    if (!duplicates.empty() && options.duplicates == DuplicatePolicy::Refuse)
        throw DuplicateNovelties(std::move(duplicates));
    // An inner vector left empty means that nothing in that delta is to be left out; only deltas
    // with duplicates get flags.
    std::vector<std::vector<bool>> skip(deltas.size());
    if (options.duplicates != DuplicatePolicy::Skip)
        return skip;
    for (const SavedNovelty& n : duplicates) {
        std::vector<bool>& left = skip[std::size_t(n.deltaIndex)];
        // Sized at the delta's first duplicate; for later ones the size already fits and the flags
        // set so far remain.
        left.resize(deltas[std::size_t(n.deltaIndex)].changes.size());
        left[std::size_t(n.changeIndex)] = true;
    }
    // The only use of result, so it must not be null under DuplicatePolicy::Skip. Without
    // duplicates it receives an empty list.
    result->skipped = std::move(duplicates);
    return skip;
}

} // namespace orvane::server
