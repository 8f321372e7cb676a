// SPDX-License-Identifier: Apache-2.0
#pragma once

// The files the programs make hold salaries, identification numbers and password
// hashes (the SQLite database and its write-ahead log), or say where they are (the
// connection profile): only their owner may read them, whatever umask the program
// was started with.

#include "platform/rtl/export.h"

#include <QString>

namespace orvane {

// Sets the process's umask to 077, so that every file it creates from now on is at
// most 0600 and every folder 0700 (SQLite's log and shared-memory files too, which
// SQLite gives its database's mode). Called first thing by each program.
ORVANE_RTL_EXPORT void keepCreatedFilesPrivate();

// Makes |path| and any missing folder above it, each new one 0700. False, with the
// reason in |error|, when one cannot be made.
ORVANE_RTL_EXPORT bool makePrivateFolders(const QString& path, QString* error = nullptr);

// Narrows an existing file to 0600 (one written before, or by a program that did not
// call keepCreatedFilesPrivate()). False when it could not be changed.
ORVANE_RTL_EXPORT bool makeFilePrivate(const QString& path);

// The permission bits of |path| in octal ("0644") when group or others may read or
// write it; empty when only its owner may, or when it is no file.
ORVANE_RTL_EXPORT QString widerModeThanPrivate(const QString& path);

} // namespace orvane
