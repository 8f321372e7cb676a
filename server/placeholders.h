// SPDX-License-Identifier: Apache-2.0
#pragma once

// Reading ":name" placeholders out of a query text.
//
// A placeholder is a colon followed by a letter or underscore and then letters,
// digits or underscores. Colons inside quoted literals ('...', with '' for a quote),
// quoted identifiers ("..."), comments (-- to the end of the line, /* ... */) and
// the "::" cast are not placeholders. Every occurrence is its own position, so a
// name used twice is bound twice.

#include "server/export.h"

#include <QString>
#include <QStringList>

namespace orvane::server {

enum class PlaceholderStyle {
    QuestionMark, // "?" for each position
    Numbered, // "$1", "$2", ... in order of occurrence
};

struct ParsedQuery {
    QString text; // the query with each placeholder replaced
    QStringList names; // placeholder names in order of occurrence, duplicates kept
};

ORVANE_SERVER_EXPORT ParsedQuery parsePlaceholders(const QString& sql, PlaceholderStyle style);

} // namespace orvane::server
