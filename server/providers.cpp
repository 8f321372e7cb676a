// SPDX-License-Identifier: Apache-2.0
#include "server/providers.h"

#include <vector>

namespace orvane::server {

namespace {

const std::vector<ProviderDef>& providers()
{
    static const std::vector<ProviderDef> list = {
        {"DtsPEmpleados",
         {},
         {},
         {"select  cod_empr,cod_empl,ape_empl,nom_empl,cod_inte\r\n           from     bi_emple \r\nwhere  cod_empr  =  :pCodEmpr\r\n"}},
        {"DtsPNmNoved",
         "nm_noved",
         {},
         {"select * from Nm_Noved\r\n where 1= 0 \r\n and     cod_empr = :pCodEmpr\r\n"},
         {},
         {},
         ProviderDef::Insert | ProviderDef::Modify | ProviderDef::Delete},
        // The data module's placeholder text, then the capture's: every concept taken by
        // novelties, or those granted to the user.
        {"DtsPNmConce",
         {},
         {},
         {"select  a.cod_empr ,a.cod_conc,nom_conc,res_sald,cap_como,exi_ccos,exi_terc,\r\n"
          "           val_maxi,val_mini,b.cod_nive,abr_conc,tip_conc,a.act_usua,a.act_esta,a.act_hora\r\n"
          "from     nm_conce a,nm_nconc b \r\nwhere  a.cod_empr = :pcodempr \r\nand     a.cod_conc  =  b.cod_conc \r\n"
          "and     a.cod_empr  =  b.cod_empr \r\nand     1 = 0 \r\norder by nom_conc \r\n",
          "select  a.cod_empr,a.cod_conc,nom_conc,res_sald,cap_como,exi_ccos,exi_terc,val_maxi,val_mini,\r\n"
          "abr_conc,tip_conc,a.act_usua,a.act_esta,a.act_hora \r\nfrom    nm_conce a  \r\nwhere   a.cod_empr = :pCodEmpr  \r\n"
          " and     a.res_sald = 'N'\r\norder by nom_conc \r\n",
          "select  a.cod_empr,a.cod_conc,nom_conc,res_sald,cap_como,exi_ccos,exi_terc,val_maxi,val_mini,\r\n"
          "abr_conc,tip_conc,a.act_usua,a.act_esta,a.act_hora \r\nfrom    nm_conce a, nm_uconc b  \r\n"
          "where   a.cod_empr = :pcodempr  \r\n and     b.cod_empr = a.cod_empr \r\n and     b.cod_conc = a.cod_conc \r\n"
          " and     b.cod_usua = :pcodusua \r\n and     a.res_sald = 'N'\r\norder by nom_conc \r\n"}},
        // The session's own user only (authorization.h), without its password hash.
        {"DtsPGnUsuar1",
         {},
         {},
         {"select  * from gn_usuar \r\nwhere cod_usua = :pcodusua\r\n"},
         {},
         {},
         0,
         {"pas_usua"}},
        {"DtsPNmNConc",
         {},
         {},
         {"select    *  from nm_nconc \r\nwhere   cod_empr = :pCodEmpr  \r\norder     by cod_nive\r\n"}},
        // The master dataset: its text inside the form's restrictions, never written.
        {"DtsPNmContr",
         "nm_contr",
         {},
         {},
         "select  *  from nm_contr where  ind_acti  <> 'I' \r\n",
         "order by m.cod_empr, m.cod_empl, m.nro_cont"},
        // Job data: one row per contract with its job's level, null when the job
        // has no level or is not defined.
        {"DtsPCargos",
         {},
         "select c.cod_empl, c.nro_cont, c.cod_empr, c.cod_ccos, c.cod_carg, g.cod_nive\n"
         "from nm_contr c left join nm_cargo g on g.cod_empr = c.cod_empr and g.cod_carg = c.cod_carg\n"
         "where c.cod_empr = :pCodEmpr\n"
         "order by c.cod_empl, c.nro_cont"},
        {"DtsPnmPerio",
         {},
         {},
         {"select num_peri,fec_desd,fec_hast,blo_nove,per_cier \r\nfrom nm_perio  \r\nwhere cod_empr =  :pCodEmpr  \r\n"
          "and cod_pare     =  :pCodPare  \r\nand fec_desd   <=   :pFecPago  \r\nand fec_hast    >=   :pFecPago  \r\n"}},
        {"DtsPNmGprot", {}, "select cod_gpro, cod_pare from nm_gprot where cod_empr = :pcodempr order by cod_gpro"},
        // The contracts that already have a saved novelty of a concept on a payment day:
        // from the day's start to the next one's, whatever time a date was typed with.
        {"DtsPNmNovGuar",
         {},
         "select cod_empr, cod_empl, nro_cont, cod_conc from nm_noved\n"
         "where cod_empr = :pCodEmpr and cod_conc = :pCodConc and fec_pago >= :pFecPago and fec_pago < :pFecSigu"},
        // The saved novelties themselves, for the capture's list of them: read-only.
        // "+ 0" keeps PostgreSQL from applying the company filter to bi_emple on its
        // own: with nm_noved's statistics still those of an empty table (its first
        // save, as the list is read right after it), it then scanned every employee
        // of the company once per novelty instead of looking each one up by its key.
        {"DtsPNmNovGuarLis",
         {},
         "select n.nro_cont, n.cod_empl, trim(coalesce(e.ape_empl, '')) || '  ' || trim(coalesce(e.nom_empl, '')) as nom_comp,\n"
         "       n.can_nove, n.val_cuot, n.tip_nove, n.est_nove, n.act_usua, n.act_hora\n"
         "from nm_noved n left join bi_emple e on e.cod_empr = n.cod_empr + 0 and e.cod_empl = n.cod_empl\n"
         "where n.cod_empr = :pCodEmpr and n.cod_conc = :pCodConc and n.fec_pago >= :pFecPago and n.fec_pago < :pFecSigu\n"
         "order by n.nro_cont, n.cod_empl, n.ide_nove"},
        {"QrNovFilter",
         "nm_noved",
         {},
         {"SELECT DISTINCT COD_EMPR, COD_EMPL, NRO_CONT, COD_CONC\r\nFROM NM_NOVED\r\nWHERE COD_EMPR = :CODEMPR\r\n"
          "  AND COD_CONC >= :CODINIC\r\n  AND COD_CONC <= :CODFINA\r\n"}},
        {"QrConcFilter",
         "nm_conce",
         {},
         {"SELECT COD_CONC, NOM_CONC \r\nFROM NM_CONCE \r\nWHERE COD_EMPR = :CODEMPR \r\nORDER BY NOM_CONC\r\n"}},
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
