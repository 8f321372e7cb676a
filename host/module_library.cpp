// SPDX-License-Identifier: Apache-2.0
#include "host/module_library.h"

#include <QCoreApplication>
#include <QDir>

#include <dlfcn.h>

ModuleLibrary::~ModuleLibrary()
{
    close();
}

// Needs the application object to exist, since the path starts from the executable's folder.
QString ModuleLibrary::defaultPath()
{
    // The macro must be a string literal, because it is joined to its neighbours at compile time.
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/" ORVANE_MODULEDIR_FROM_BIN "/DUzOzaru.so"));
}

bool ModuleLibrary::open(const QString& path, QString* error)
{
    // Goes first, so a failed open leaves no module loaded rather than the previous one.
    close();
    // RTLD_NOW makes an undefined function fail here, with a message, instead of at its first
    // call.
    m_handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        *error = QStringLiteral("No se pudo cargar el módulo %1: %2").arg(path, QString::fromLocal8Bit(dlerror()));
        return false;
    }
    const auto resolve = [&](auto& slot, const char* name) {
        // The first missing entry is the one reported; later lookups are skipped.
        if (!error->isEmpty())
            return;
        void* symbol = dlsym(m_handle, name);
        if (!symbol)
            *error = QStringLiteral("El módulo %1 no tiene la entrada %2").arg(path, QLatin1String(name));
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
    };
    // A text left from an earlier call would skip every lookup and fail the open.
    error->clear();
    resolve(m_entries.load, "OvOpLoadDll");
    resolve(m_entries.loadW, "OvOpLoadDllW");
    resolve(m_entries.unload, "OvOpUnLoadDll");
    resolve(m_entries.resize, "CambiarTamano");
    resolve(m_entries.resizeW, "CambiarTamanoW");
    resolve(m_entries.setHeight, "CambiarAltura");
    resolve(m_entries.guidNet, "getServerGuidNet");
    resolve(m_entries.nameNet, "getServerNameNet");
    resolve(m_entries.publicToken, "getServerPublicT");
    resolve(m_entries.guidNetW, "getServerGuidNetW");
    resolve(m_entries.nameNetW, "getServerNameNetW");
    resolve(m_entries.publicTokenW, "getServerPublicTW");
    if (!error->isEmpty()) {
        close();
        return false;
    }
    return true;
}

void ModuleLibrary::close()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
    // These pointers led into the library just closed; HostWindow tests resize and unload for null
    // before calling them.
    m_entries = {};
}
