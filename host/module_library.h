// SPDX-License-Identifier: Apache-2.0
#pragma once

// A loaded capture module: the library and its twelve entries.

#include "module/include/duzozaru.h"

#include <QString>

struct ModuleEntries {
    decltype(&OvOpLoadDll) load = nullptr;
    decltype(&OvOpLoadDllW) loadW = nullptr;
    decltype(&OvOpUnLoadDll) unload = nullptr;
    decltype(&CambiarTamano) resize = nullptr;
    decltype(&CambiarTamanoW) resizeW = nullptr;
    decltype(&CambiarAltura) setHeight = nullptr;
    decltype(&getServerGuidNet) guidNet = nullptr;
    decltype(&getServerNameNet) nameNet = nullptr;
    decltype(&getServerPublicT) publicToken = nullptr;
    decltype(&getServerGuidNetW) guidNetW = nullptr;
    decltype(&getServerNameNetW) nameNetW = nullptr;
    decltype(&getServerPublicTW) publicTokenW = nullptr;
};

class ModuleLibrary {
public:
    ModuleLibrary() = default;
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // Where the module lies relative to the running executable, in the build tree and
    // in an installed one alike (bin/ and lib/orvane/ under one prefix).
    static QString defaultPath();

    // Loads |path| and resolves every entry; false with |error| saying which is missing.
    bool open(const QString& path, QString* error);
    void close();
    const ModuleEntries& entries() const { return m_entries; }

private:
    void* m_handle = nullptr;
    ModuleEntries m_entries;
};
