// SPDX-License-Identifier: Apache-2.0
#pragma once

// DUzOzaru: the rapid-capture module of the payroll suite, as a host loads it.
//
// Calling order expected of the host, all on its user-interface thread (the thread
// that owns the QApplication): any identity entry at any time; one load entry; the
// resize entries as often as needed; OvOpUnLoadDll once before unloading the library.
//
// Texts the host passes belong to the host: the module copies them on entry and
// never frees or changes them. Errors are not caught by the entries: they reach the
// host as C++ exceptions (orvane::Exception and its descendants, declared in the
// runtime's rtl/exception.h, and the standard exceptions).

#include "platform/com/bstr.h"

#include <QString>

#include <cstdint>

#if defined(DUZOZARU_BUILDING)
#define DUZOZARU_API __attribute__((visibility("default")))
#else
#define DUZOZARU_API
#endif

// x86-64 has one calling convention; the W family's stdcall matters on 32-bit x86.
#if defined(__i386__)
#define DUZOZARU_STDCALL __attribute__((stdcall))
#else
#define DUZOZARU_STDCALL
#endif

extern "C" {

// Hands the login to the framework, creates the module's objects and returns the
// capture window's id (QWidget::find finds the widget; the host may reparent it).
// Arguments: ignored, protocol ("sqlite" or "postgresql"), connection alias, server,
// user, password, company code, filter parameters, "version;date". A null BSTR reads
// as the empty text. A second load without an unload fails and changes nothing.
DUZOZARU_API std::uint32_t OvOpLoadDll(std::int32_t unused, BSTR protocolo, BSTR alias, BSTR servidor, BSTR usuario,
                                       BSTR clave, BSTR empresa, BSTR filtro, BSTR version);
// The same with null-terminated UTF-16 texts; a null pointer reads as the empty text.
DUZOZARU_API std::uint32_t DUZOZARU_STDCALL OvOpLoadDllW(std::int32_t unused, const char16_t* protocolo,
                                                         const char16_t* alias, const char16_t* servidor,
                                                         const char16_t* usuario, const char16_t* clave,
                                                         const char16_t* empresa, const char16_t* filtro,
                                                         const char16_t* version);
// Closes and frees the module's objects. It does not save pending changes: ask the
// user first. Without a load it does nothing.
DUZOZARU_API void OvOpUnLoadDll();

// The host's frame size in pixels: a is the width, b the height, each held between
// 0 and 16384 (the largest screen) by all three resize entries. Nothing happens when
// the module is not loaded.
DUZOZARU_API void CambiarTamano(std::int32_t a, std::int32_t b);
// The same with decimal texts; a text that is no integer raises orvane::EConvertError
// and nothing is resized. The strings are held for the length of the call only.
DUZOZARU_API void DUZOZARU_STDCALL CambiarTamanoW(QString ta, QString tb);
// The new height; the width stays.
DUZOZARU_API void CambiarAltura(std::int32_t h);

// Identity of the module's second application server. The plain family frees the
// BSTR in *result (which must hold a BSTR or null), stores a new one there and
// returns it; the caller owns it and frees it with SysFreeString. The W family
// stores into *result a pointer into the module's read-only data and returns it too;
// it stays valid while the library is loaded and must not be freed or changed.
DUZOZARU_API BSTR getServerGuidNet(BSTR* result);
DUZOZARU_API BSTR getServerNameNet(BSTR* result);
DUZOZARU_API BSTR getServerPublicT(BSTR* result);
DUZOZARU_API const char16_t* DUZOZARU_STDCALL getServerGuidNetW(const char16_t** result);
DUZOZARU_API const char16_t* DUZOZARU_STDCALL getServerNameNetW(const char16_t** result);
DUZOZARU_API const char16_t* DUZOZARU_STDCALL getServerPublicTW(const char16_t** result);
}
