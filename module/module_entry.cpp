// SPDX-License-Identifier: Apache-2.0
// The module's exported entries and the lifecycle of its four objects.

#include "module/include/duzozaru.h"

#include "data/data_module.h"
#include "forms/capture_form.h"
#include "forms/search_dialog.h"
#include "module/framework/application.h"
#include "module/framework/login_values.h"
#include "module/framework/shared_data_module.h"
#include "module/separar_parametros.h"
#include "module/text_arguments.h"
#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/identity.h"
#include "platform/rtl/secret_text.h"
#include "platform/rtl/translations.h"

#include <QScopeGuard>

#include <memory>
#include <utility>

namespace orvane {

namespace {

// Identity of the module's application servers, fixed when the module is built. The
// server name is spelt "VeVaZarozDmr" here on purpose, as the host reads it from this
// entry; the capture form's connection names the same object "VeVaZarOzDmr". The two
// differ in letter case only, and each must stay as it is.
const QString kServerGuid = QStringLiteral(ORVANE_SERVER_GUID);
const QString kServerName = QStringLiteral("VeVaZarOz.VeVaZarozDmr");
const char16_t kServerGuidNet[] = u"" ORVANE_SERVER_GUID_NET;
const char16_t kServerNameNet[] = u"ZuZiRurErUZ.VeVaZarOz";
const char16_t kPublicKeyToken[] = u"" ORVANE_PUBLIC_KEY_TOKEN;

// The main window, typed as the framework's master form.
TfrmFormaMaestro* gFrmPrincipal = nullptr;

// The catalogs of what speaks in the module's window: the framework's and those of the
// server and runtime under it, which the host need not know. Installed by the load,
// before anything can raise a message, and removed by the unload. (The module's own
// texts are the system's Spanish ones; a catalog of the module would join this list.)
std::unique_ptr<Translations> gTranslations;

void installTranslations()
{
    if (!gTranslations)
        gTranslations = std::make_unique<Translations>(
            QStringList{QStringLiteral("orvane-rtl"), QStringLiteral("orvane-appserver"),
                        QStringLiteral("orvane-remote"), QStringLiteral("orvane-framework")},
            systemUiLanguage());
}

void freeObjects()
{
    if (FrmBuscar) {
        FrmBuscar->close();
        delete FrmBuscar;
        FrmBuscar = nullptr;
    }
    if (DtmGnLibre) {
        delete DtmGnLibre;
        DtmGnLibre = nullptr;
    }
    if (FrmNmNovRL) {
        FrmNmNovRL->close();
        delete FrmNmNovRL;
        FrmNmNovRL = nullptr;
    }
    if (DtmNmNoved) {
        delete DtmNmNoved;
        DtmNmNoved = nullptr;
    }
    gFrmPrincipal = nullptr;
}

void CrearObjetos()
{
    DtmGnLibre = new TDtmGnLibre(&Application());
    DtmNmNoved = new TDtmNmNoved(&Application());
    // The form's constructor runs its creation handler, which can fail (a refused login).
    FrmNmNovRL = new TFrmNmNovRL;
    // Before anything else: what an earlier run left unsaved or unsettled.
    FrmNmNovRL->settleJournal();
    FrmBuscar = new TFrmBuscar(FrmNmNovRL);
    FrmBuscar->hide();
    gFrmPrincipal = FrmNmNovRL;
}

std::uint32_t load(QString args[8])
{
    // The password serves the login that CrearObjetos checks and nothing after it:
    // however the load ends, its one copy is wiped before the memory is given back.
    const auto forget = qScopeGuard([&] {
        wipeText(args[4]);
        wipeText(gStParPas);
    });
    if (gFrmPrincipal)
        throw Exception(QStringLiteral("El módulo ya está cargado: descárguelo antes de cargarlo de nuevo"));
    // Objects left by a load that failed half way go before new ones are made.
    freeObjects();
    installTranslations();
    gStParSrv = args[2];
    gStParUsu = args[3];
    gStParPas = std::exchange(args[4], QString()); // moved, so that no second owner keeps it
    gStParEmp = args[5];
    gStParHpv = args[6];
    gStAliasCnx = args[1];
    if (!trimText(gStParHpv).isEmpty())
        SepararParametros(gStParHpv);
    gStProtocolo = args[0];
    gStServerGUID = kServerGuid;
    gStServerName = kServerName;
    gStServerGUIDNet = QString::fromUtf16(kServerGuidNet);
    gStServerNameNet = QString::fromUtf16(kServerNameNet);
    gStPublicKeyToken = QString::fromUtf16(kPublicKeyToken);
    const QString& version = args[7];
    const qsizetype semicolon = version.indexOf(QLatin1Char(';'));
    // Without ";" the whole text is the version and the date is empty.
    gStVersionCliente = semicolon < 0 ? version : version.left(semicolon);
    gStFechaCliente = semicolon < 0 ? QString() : version.mid(semicolon + 1);
    CrearObjetos();
    return std::uint32_t(gFrmPrincipal->winId());
}

BSTR assign(BSTR* result, const char16_t* value)
{
    BSTR copy = SysAllocString(value);
    if (result) {
        SysFreeString(*result);
        *result = copy;
    }
    return copy;
}

const char16_t* store(const char16_t** result, const char16_t* value)
{
    if (result)
        *result = value;
    return value;
}

} // namespace

} // namespace orvane

using namespace orvane;

extern "C" {

std::uint32_t OvOpLoadDll(std::int32_t, BSTR protocolo, BSTR alias, BSTR servidor, BSTR usuario, BSTR clave,
                          BSTR empresa, BSTR filtro, BSTR version)
{
    QString args[8] = {fromBstr(protocolo), fromBstr(alias),   fromBstr(servidor), fromBstr(usuario),
                       fromBstr(clave),     fromBstr(empresa), fromBstr(filtro),   fromBstr(version)};
    return load(args);
}

std::uint32_t DUZOZARU_STDCALL OvOpLoadDllW(std::int32_t, const char16_t* protocolo, const char16_t* alias,
                                            const char16_t* servidor, const char16_t* usuario, const char16_t* clave,
                                            const char16_t* empresa, const char16_t* filtro, const char16_t* version)
{
    QString args[8] = {fromUtf16(protocolo), fromUtf16(alias),   fromUtf16(servidor), fromUtf16(usuario),
                       fromUtf16(clave),     fromUtf16(empresa), fromUtf16(filtro),   fromUtf16(version)};
    return load(args);
}

void OvOpUnLoadDll()
{
    freeObjects();
    gTranslations.reset();
}

void CambiarTamano(std::int32_t a, std::int32_t b)
{
    if (gFrmPrincipal)
        gFrmPrincipal->CambiarTamano(a, b);
}

void DUZOZARU_STDCALL CambiarTamanoW(QString ta, QString tb)
{
    const std::int32_t a = strToInt(ta);
    const std::int32_t b = strToInt(tb);
    CambiarTamano(a, b);
}

void CambiarAltura(std::int32_t h)
{
    if (gFrmPrincipal)
        gFrmPrincipal->CambiarAltura(h);
}

BSTR getServerGuidNet(BSTR* result)
{
    return assign(result, kServerGuidNet);
}

BSTR getServerNameNet(BSTR* result)
{
    return assign(result, kServerNameNet);
}

BSTR getServerPublicT(BSTR* result)
{
    return assign(result, kPublicKeyToken);
}

const char16_t* DUZOZARU_STDCALL getServerGuidNetW(const char16_t** result)
{
    return store(result, kServerGuidNet);
}

const char16_t* DUZOZARU_STDCALL getServerNameNetW(const char16_t** result)
{
    return store(result, kServerNameNet);
}

const char16_t* DUZOZARU_STDCALL getServerPublicTW(const char16_t** result)
{
    return store(result, kPublicKeyToken);
}
}
