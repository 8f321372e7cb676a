// SPDX-License-Identifier: Apache-2.0
#include "server/placeholders.h"

#include <gtest/gtest.h>

using namespace orvane::server;

namespace {

TEST(Placeholders, FindsNamesInOrderOutsideLiteralsAndComments)
{
    struct Case {
        const char* sql;
        const char* question;
        const char* numbered;
        const char* names;
    };
    const Case cases[] = {
        {"where a = :pA and b = :pB", "where a = ? and b = ?", "where a = $1 and b = $2", "pA,pB"},
        {"fec_desd <= :pFecPago and fec_hast >= :pFecPago", "fec_desd <= ? and fec_hast >= ?",
         "fec_desd <= $1 and fec_hast >= $2", "pFecPago,pFecPago"},
        {"where x = ':notOne' and y = :p1", "where x = ':notOne' and y = ?", "where x = ':notOne' and y = $1", "p1"},
        {"where x = 'it''s :no' and y=:p", "where x = 'it''s :no' and y=?", "where x = 'it''s :no' and y=$1", "p"},
        {"select \":col\" from t where a=:a", "select \":col\" from t where a=?", "select \":col\" from t where a=$1",
         "a"},
        {"select a::text from t -- :c\nwhere b=:b", "select a::text from t -- :c\nwhere b=?",
         "select a::text from t -- :c\nwhere b=$1", "b"},
        {"/* :x */ select :y", "/* :x */ select ?", "/* :x */ select $1", "y"},
        {"select 1 where a = : b and c = :1", "select 1 where a = : b and c = :1", "select 1 where a = : b and c = :1",
         ""},
        {"where cod_empr = :pCodEmpr\r\n", "where cod_empr = ?\r\n", "where cod_empr = $1\r\n", "pCodEmpr"},
        {"where a = 'unterminated :p", "where a = 'unterminated :p", "where a = 'unterminated :p", ""},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        const ParsedQuery q = parsePlaceholders(sql, PlaceholderStyle::QuestionMark);
        const ParsedQuery n = parsePlaceholders(sql, PlaceholderStyle::Numbered);
        EXPECT_EQ(q.text.toStdString(), c.question) << c.sql;
        EXPECT_EQ(n.text.toStdString(), c.numbered) << c.sql;
        EXPECT_EQ(q.names.join(QLatin1Char(',')).toStdString(), c.names) << c.sql;
        EXPECT_EQ(n.names, q.names);
    }
}

} // namespace
