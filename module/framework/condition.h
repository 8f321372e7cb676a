// SPDX-License-Identifier: Apache-2.0
#pragma once

// The host's condition text ("AND cod_ccos = 12 OR tip_cont IN ('I', 'F')") read by
// a small grammar of our own and turned into SQL over the master dataset's own
// columns, with every literal bound as a parameter:
//
//   condition  := [AND] or-expr
//   or-expr    := and-expr { OR and-expr }
//   and-expr   := not-expr { AND not-expr }
//   not-expr   := NOT not-expr | "(" or-expr ")" | predicate
//   predicate  := column ( op literal | [NOT] IN "(" literal { "," literal } ")"
//                 | [NOT] BETWEEN literal AND literal | IS [NOT] NULL | [NOT] LIKE text )
//   op         := "=" | "<>" | "!=" | "<" | "<=" | ">" | ">="
//   literal    := [-] number | 'text' (a quote inside written '')
//
// Keywords are case-insensitive. NOT and parentheses nest at most 256 deep, and a
// condition holds at most 500 predicates: the databases refuse far deeper expression
// trees with messages of their own (SQLite at 1,000 levels, an OR chain being one level
// per term). Anything
// else (another column, a qualified name, a function, a subquery, ";", a comment, a
// deeper nesting) is refused with an error naming it.

#include "module/framework/dataset/record_store.h"
#include "module/framework/export.h"

#include <QString>
#include <QVariantList>

#include <vector>

namespace orvane {

struct ConditionColumn {
    QString name;
    FieldType type;
    // A column of the table that the rows filtered do not carry: named, it is refused
    // as one that cannot be used here, not as one that does not exist.
    bool usable = true;
};

struct SqlCondition {
    QString sql; // empty for an empty condition
    QVariantList params; // in order of their placeholders
};

// |qualifier| prefixes each column ("m."); placeholders are named |prefix|0, |prefix|1...
ORVANE_FRAMEWORK_EXPORT SqlCondition parseCondition(const QString& text, const std::vector<ConditionColumn>& columns,
                                                    const QString& qualifier, const QString& prefix);

} // namespace orvane
