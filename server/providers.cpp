// SPDX-License-Identifier: Apache-2.0
#include "server/providers.h"

#include <vector>

namespace orvane::server {

namespace {

const std::vector<ProviderDef>& providers()
{
    static const std::vector<ProviderDef> list = {
        {"DtsPEmpleados", {}, {}},
        {"DtsPNmNoved", "nm_noved", {}},
        {"DtsPNmConce", {}, {}},
        {"DtsPGnUsuar1", {}, {}},
        {"DtsPNmNConc", {}, {}},
        {"DtsPNmContr", "nm_contr", {}},
        // Job data: one row per contract with its job's level, null when the job
        // has no level or is not defined.
        {"DtsPCargos", {},
         "select c.cod_empl, c.nro_cont, c.cod_empr, c.cod_ccos, c.cod_carg, g.cod_nive\n"
         "from nm_contr c left join nm_cargo g on g.cod_empr = c.cod_empr and g.cod_carg = c.cod_carg\n"
         "where c.cod_empr = :pCodEmpr\n"
         "order by c.cod_empl, c.nro_cont"},
        {"DtsPnmPerio", {}, {}},
        {"DtsPNmGprot", {},
         "select cod_gpro, cod_pare from nm_gprot where cod_empr = :pcodempr order by cod_gpro"},
        // The contracts that already have a saved novelty of a concept on a payment day:
        // from the day's start to the next one's, whatever time a date was typed with.
        {"DtsPNmNovGuar", {},
         "select cod_empr, cod_empl, nro_cont, cod_conc from nm_noved\n"
         "where cod_empr = :pCodEmpr and cod_conc = :pCodConc and fec_pago >= :pFecPago and fec_pago < :pFecSigu"},
        // The saved novelties themselves, for the capture's list of them: read-only.
        // "+ 0" keeps PostgreSQL from applying the company filter to bi_emple on its
        // own: with nm_noved's statistics still those of an empty table (its first
        // save, as the list is read right after it), it then scanned every employee
        // of the company once per novelty instead of looking each one up by its key.
        {"DtsPNmNovGuarLis", {},
         "select n.nro_cont, n.cod_empl, trim(coalesce(e.ape_empl, '')) || '  ' || trim(coalesce(e.nom_empl, '')) as nom_comp,\n"
         "       n.can_nove, n.val_cuot, n.tip_nove, n.est_nove, n.act_usua, n.act_hora\n"
         "from nm_noved n left join bi_emple e on e.cod_empr = n.cod_empr + 0 and e.cod_empl = n.cod_empl\n"
         "where n.cod_empr = :pCodEmpr and n.cod_conc = :pCodConc and n.fec_pago >= :pFecPago and n.fec_pago < :pFecSigu\n"
         "order by n.nro_cont, n.cod_empl, n.ide_nove"},
        {"QrNovFilter", "nm_noved", {}},
        {"QrConcFilter", "nm_conce", {}},
        // The framework's company selector.
        {"DtsPGnEmpre", {}, "select cod_empr, nom_empr from gn_empre order by cod_empr"},
    };
    return list;
}

} // namespace

const ProviderDef* findProvider(QStringView name)
{
    // Clients name their providers as declared; the exact pass finds them cheaply.
    for (const ProviderDef& p : providers())
        if (p.name == name)
            return &p;
    for (const ProviderDef& p : providers())
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

} // namespace orvane::server
