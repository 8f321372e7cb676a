// SPDX-License-Identifier: Apache-2.0
#include "module/framework/condition.h"

#include "platform/rtl/exception.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// Checks how parseCondition turns a filter text into SQL with bound parameters, and which texts it
// refuses. Each test walks a table of cases, passing the text, the known columns, a prefix for
// column names and a prefix for placeholders. Accepted text comes back as an SqlCondition whose
// sql and params are compared; refused text raises an Exception whose message is compared in part
// or in full. The limits on nesting and on comparisons are tried at the last accepted size and one
// past it. The column list is shared and constant, so a test that needs another column works on a
// copy.
const std::vector<ConditionColumn> kColumns = {
    {"cod_ccos", FieldType::Smallint}, {"cod_empl", FieldType::Float},    {"tip_cont", FieldType::String},
    {"fec_ingr", FieldType::DateTime}, {"cod_gpro", FieldType::Smallint},
};

// The result drops a leading AND, spells columns as kColumns does with the prefix in front, and
// numbers placeholders from c0 in order of appearance. The text "and COD_CCOS<>101" thus becomes
// "m.cod_ccos <> :c0" with one parameter.
TEST(Condition, TranslatesTheGrammarWithBoundLiterals)
{
    struct Case {
        const char* text;
        const char* sql;
        int params;
    };
    // Blank text means no condition: empty SQL and no parameters. The operator != comes out as <>,
    // IN binds one parameter per item, BETWEEN binds two, and IS NULL binds none because it holds
    // no literal.
    const Case cases[] = {
        {"", "", 0},
        {"   ", "", 0},
        {"AND cod_ccos = 101", "m.cod_ccos = :c0", 1},
        {"and COD_CCOS<>101", "m.cod_ccos <> :c0", 1},
        {"AND cod_ccos != -5", "m.cod_ccos <> :c0", 1},
        {"cod_ccos >= 1 AND cod_ccos <= 9", "m.cod_ccos >= :c0 AND m.cod_ccos <= :c1", 2},
        {"AND (cod_ccos = 1 OR cod_ccos = 2) AND NOT tip_cont = 'I'",
         "(m.cod_ccos = :c0 OR m.cod_ccos = :c1) AND NOT m.tip_cont = :c2", 3},
        {"AND tip_cont IN ('I', 'F')", "m.tip_cont IN (:c0, :c1)", 2},
        {"AND cod_gpro NOT IN (3)", "m.cod_gpro NOT IN (:c0)", 1},
        {"AND cod_empl BETWEEN 1000 AND 2000.5", "m.cod_empl BETWEEN :c0 AND :c1", 2},
        {"AND cod_gpro IS NULL", "m.cod_gpro IS NULL", 0},
        {"AND cod_gpro is not null", "m.cod_gpro IS NOT NULL", 0},
        {"AND tip_cont LIKE 'I%'", "m.tip_cont LIKE :c0", 1},
        {"AND fec_ingr >= '2026-01-01'", "m.fec_ingr >= :c0", 1},
        {"AND tip_cont = 'O''Brien'", "m.tip_cont = :c0", 1},
    };
    for (const Case& c : cases) {
        const SqlCondition got =
            parseCondition(QString::fromUtf8(c.text), kColumns, QStringLiteral("m."), QStringLiteral("c"));
        EXPECT_EQ(got.sql.toStdString(), c.sql) << c.text;
        EXPECT_EQ(got.params.size(), c.params) << c.text;
    }
    // The doubled quote stands for one quote inside the literal, so the semicolon and dashes after
    // it still belong to the value and have to arrive in the parameter.
    const SqlCondition quoted = parseCondition(QStringLiteral("AND tip_cont = 'O''Brien; drop table x --'"), kColumns,
                                               QStringLiteral("m."), QStringLiteral("c"));
    EXPECT_EQ(quoted.params.value(0).toString(), QStringLiteral("O'Brien; drop table x --"));
    // A text compared with a DateTime column must be bound as a date, which the SQL alone would
    // not show.
    const SqlCondition date =
        parseCondition(QStringLiteral("fec_ingr = '2026-03-01'"), kColumns, {}, QStringLiteral("c"));
    EXPECT_EQ(date.params.value(0).toDateTime().date(), QDate(2026, 3, 1));
}

// A semicolon or a dash pair is refused here because it stands outside a literal. A prefixed name
// such as m.cod_ccos is refused too: the prefix comes from the caller's argument, not from the
// text.
TEST(Condition, RefusesAnythingBeyondTheGrammarNamingIt)
{
    struct Case {
        const char* text;
        const char* named;
    };
    const Case cases[] = {
        {"AND cod_ccos = 1; drop table nm_noved", "';'"},
        {"AND cod_ccos = 1 -- comentario", "'-'"},
        {"AND cod_ccos = 1 /* x */", "'/'"},
        {"AND cod_ccos IN (select cod_ccos from nm_contr)", "'select'"},
        {"AND sue_basi > 0", "'sue_basi' no existe"},
        {"AND m.cod_ccos = 1", "'m' no existe"},
        {"AND cod_ccos = cod_gpro", "'cod_gpro'"},
        {"AND lower(tip_cont) = 'i'", "'lower' no existe"},
        {"AND cod_ccos = 'uno'", "se esperaba un número"},
        {"AND tip_cont = 'abierto", "falta cerrar el texto"},
        {"AND cod_ccos =", "falta un valor"},
        {"AND cod_ccos = 1 OR", "falta una columna"},
        {"AND (cod_ccos = 1", "se esperaba ')'"},
        {"AND cod_ccos = 1 cod_gpro = 2", "sobra 'cod_gpro'"},
        {"AND fec_ingr = 'ayer'", "'ayer' no es una fecha"},
        {"OR 1 = 1", "se esperaba una columna"},
    };
    for (const Case& c : cases) {
        try {
            parseCondition(QString::fromUtf8(c.text), kColumns, QStringLiteral("m."), QStringLiteral("c"));
            // Reached only when parseCondition returns. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Exception& e) {
            // The fragment may stand anywhere in the message, so other wording can change as long
            // as the offending part is still named.
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.text << " -> " << e.what();
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("La condición de filtro no es válida"))) << e.what();
        }
    }
}

// Deeper nesting is refused before it can exhaust the stack: 20,000 parentheses or
// 60,000 NOTs once ended in a crash.
TEST(Condition, RefusesNestingBeyondTheLimitNamingWhere)
{
    // Repeats the opening before a single comparison and the closing after it; NOT has nothing to
    // close, so its cases pass an empty closing.
    const auto nested = [](const char* open, int depth, const char* close) {
        return QStringLiteral("AND ") + QString::fromLatin1(open).repeated(depth) + QStringLiteral("cod_ccos = 1")
            + QString::fromLatin1(close).repeated(depth);
    };
    struct Case {
        QString text;
        const char* outcome; // "ok" or the message
    };
    // NOT and parentheses share one count, so 128 times "NOT (" is 256 levels and passes.
    // Positions count from 1 and point at level 257: "AND " takes 4 characters, so 256 parentheses
    // put it at 261, and 256 times "NOT " at 4 + 1024 + 1 = 1029. The huge texts report the same
    // positions as those one level too deep.
    const Case cases[] = {
        {nested("(", 256, ")"), "ok"},
        {nested("NOT ", 256, ""), "ok"},
        {nested("NOT (", 128, ")"), "ok"},
        {nested("(", 257, ")"), "más de 256 niveles de NOT y paréntesis (posición 261)"},
        {nested("NOT ", 257, ""), "más de 256 niveles de NOT y paréntesis (posición 1029)"},
        {nested("(NOT ", 129, ")"), "más de 256 niveles de NOT y paréntesis (posición 645)"},
        {nested("(", 20000, ")"), "más de 256 niveles de NOT y paréntesis (posición 261)"},
        {nested("NOT ", 60000, ""), "más de 256 niveles de NOT y paréntesis (posición 1029)"},
    };
    for (const Case& c : cases) {
        std::string got = "ok";
        try {
            parseCondition(c.text, kColumns, QStringLiteral("m."), QStringLiteral("c"));
        } catch (const Exception& e) {
            // Removes the fixed opening of the message, so the case holds only the part that
            // differs.
            got = e.message().mid(QStringLiteral("La condición de filtro no es válida: ").size()).toStdString();
        }
        EXPECT_EQ(got, c.outcome) << c.text.left(40).toStdString() << "… (" << c.text.size() << " characters)";
    }
}

// An OR chain is one level of the database's expression tree per term: a count the
// reader refuses itself, before SQLite's "Expression tree is too large".
TEST(Condition, RefusesMorePredicatesThanTheDatabasesTake)
{
    const auto chain = [](const char* joint, int terms) {
        QStringList parts;
        for (int i = 0; i < terms; ++i)
            parts << QStringLiteral("cod_ccos = %1").arg(i);
        return QStringLiteral("AND ") + parts.join(QLatin1String(joint));
    };
    QStringList many;
    for (int i = 0; i < 2000; ++i)
        many << QString::number(i);
    struct Case {
        QString text;
        const char* outcome; // "ok" or the start of the message
    };
    // An IN list counts once however many items it has. In the last case mid(4) strips each
    // chain's own "AND ", and 300 + 201 = 501 comparisons are refused although neither group
    // exceeds 500: the count covers the whole text.
    const Case cases[] = {
        {chain(" OR ", 500), "ok"},
        {chain(" AND ", 500), "ok"},
        {QStringLiteral("AND cod_ccos IN (%1)").arg(many.join(QLatin1Char(','))), "ok"}, // one comparison
        {chain(" OR ", 501), "más de 500 comparaciones"},
        {chain(" OR ", 6000), "más de 500 comparaciones"},
        {QStringLiteral("AND (") + chain(" OR ", 300).mid(4) + QStringLiteral(") AND (") + chain(" OR ", 201).mid(4)
             + QLatin1Char(')'),
         "más de 500 comparaciones"},
    };
    for (const Case& c : cases) {
        std::string got = "ok";
        try {
            parseCondition(c.text, kColumns, QStringLiteral("m."), QStringLiteral("c"));
        } catch (const Exception& e) {
            got = e.message().mid(QStringLiteral("La condición de filtro no es válida: ").size()).toStdString();
        }
        // Compares only as many characters as the case gives, so the rest of a refusal message is
        // left open.
        EXPECT_EQ(got.substr(0, std::string(c.outcome).size()), c.outcome) << c.text.left(40).toStdString();
    }
}

// A column of the table that the rows do not carry is named as such.
TEST(Condition, ATableColumnTheRowsDoNotCarryCannotBeUsed)
{
    std::vector<ConditionColumn> columns = kColumns;
    // The false marks a column that is known but not usable in a filter; the entries of kColumns
    // leave that member at its default.
    columns.push_back({"sue_basi", FieldType::Float, false});
    struct Case {
        const char* text;
        const char* message;
    };
    // The two messages must stay distinct: sue_basi exists but cannot be used, while sue_bas, one
    // letter shorter, does not exist. The name is quoted in the list's spelling even when the text
    // has SUE_BASI.
    const Case cases[] = {
        {"AND sue_basi > 0", "la columna 'sue_basi' no se puede usar en el filtro (posición 5)"},
        {"AND cod_ccos = 1 OR SUE_BASI IS NULL", "la columna 'sue_basi' no se puede usar en el filtro (posición 21)"},
        {"AND sue_bas > 0", "la columna 'sue_bas' no existe (posición 5)"},
    };
    for (const Case& c : cases) {
        try {
            parseCondition(QString::fromUtf8(c.text), columns, QStringLiteral("m."), QStringLiteral("c"));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message().mid(QStringLiteral("La condición de filtro no es válida: ").size()).toStdString(),
                      c.message);
        }
    }
}

} // namespace
