// SPDX-License-Identifier: Apache-2.0
#include "module/framework/condition.h"

#include "platform/rtl/conversions.h"
#include "platform/rtl/exception.h"

#include <cmath>

namespace orvane {

namespace {

// Reads a filter condition by recursive descent and writes it back as SQL with its values bound as
// parameters. The parser looks one token ahead: advance() loads the next one, and run() descends
// through orExpr, andExpr and notExpr to predicate, each level returning its piece of SQL.
// column() lets through only listed names, and literal() moves each value into the parameters and
// leaves a placeholder. Whatever does not fit ends in refuse(), which throws, so a caller never
// receives half a condition.
enum class Tok { End, Name, Number, Text, Symbol };

// For a quoted text, the token holds the value without its outer quotes and with doubled quotes
// made single. The position counts from 0 and marks where the token starts.
struct Token {
    Tok kind = Tok::End;
    QString text;
    qsizetype at = 0;
};

constexpr int kMaxDepth = 256;
constexpr int kMaxPredicates = 500;

// Serves a single run: the position, parameters and counters are not reset afterwards.
class Parser {
public:
    Parser(const QString& text, const std::vector<ConditionColumn>& columns, const QString& qualifier,
           const QString& prefix)
        : m_text(text),
          m_columns(columns),
          m_qualifier(qualifier),
          m_prefix(prefix)
    {
        // Loads the first token, so each rule starts with its first unread token in m_token. A bad
        // first character therefore throws from the constructor.
        advance();
    }

    SqlCondition run()
    {
        // Empty or blank text gives empty SQL and no parameters. A lone "AND" is not empty and is
        // refused for lacking a column.
        if (m_token.kind == Tok::End)
            return {};
        if (isKeyword("AND"))
            advance();
        QString sql = orExpr();
        // The descent stops at the first token it cannot use, so "a = 1 b = 2" would otherwise
        // lose its second half silently.
        if (m_token.kind != Tok::End)
            refuse(QStringLiteral("sobra '%1'").arg(m_token.text));
        return {sql, m_params};
    }

private:
    [[noreturn]] void refuse(const QString& what) const
    {
        // Positions are shown counting from 1.
        throw Exception(
            QStringLiteral("La condición de filtro no es válida: %1 (posición %2)").arg(what).arg(m_token.at + 1));
    }

    void advance()
    {
        const qsizetype n = m_text.size();
        while (m_pos < n && m_text.at(m_pos).unicode() <= 0x20)
            ++m_pos;
        // Set before the end check, so an error at the end of the text points just past its last
        // character.
        m_token = Token{Tok::End, QString(), m_pos};
        if (m_pos >= n)
            return;
        const QChar c = m_text.at(m_pos);
        if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype end = m_pos + 1;
            while (end < n && (m_text.at(end).isLetterOrNumber() || m_text.at(end) == QLatin1Char('_')))
                ++end;
            m_token = {Tok::Name, m_text.mid(m_pos, end - m_pos), m_pos};
            m_pos = end;
        } else if (c.isDigit() || (c == QLatin1Char('.') && m_pos + 1 < n && m_text.at(m_pos + 1).isDigit())) {
            qsizetype end = m_pos;
            // Points are taken freely here: "1.2.3" becomes one token, which literal() refuses
            // when the conversion fails.
            while (end < n && (m_text.at(end).isDigit() || m_text.at(end) == QLatin1Char('.')))
                ++end;
            // The exponent belongs to the number only when a digit follows: "1e5" is one token,
            // while "1e" is the number 1 and then the name "e".
            if (end < n && (m_text.at(end) == QLatin1Char('e') || m_text.at(end) == QLatin1Char('E'))) {
                qsizetype e = end + 1;
                if (e < n && (m_text.at(e) == QLatin1Char('+') || m_text.at(e) == QLatin1Char('-')))
                    ++e;
                if (e < n && m_text.at(e).isDigit()) {
                    end = e;
                    while (end < n && m_text.at(end).isDigit())
                        ++end;
                }
            }
            m_token = {Tok::Number, m_text.mid(m_pos, end - m_pos), m_pos};
            m_pos = end;
        } else if (c == QLatin1Char('\'')) {
            QString value;
            qsizetype i = m_pos + 1;
            for (;;) {
                if (i >= n) {
                    m_token.at = m_pos;
                    refuse(QStringLiteral("falta cerrar el texto"));
                }
                if (m_text.at(i) == QLatin1Char('\'')) {
                    // A doubled quote is one quote of the value, so 'it''s' reads as it's; a
                    // single one closes the text.
                    if (i + 1 < n && m_text.at(i + 1) == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    break;
                }
                value += m_text.at(i++);
            }
            m_token = {Tok::Text, value, m_pos};
            m_pos = i + 1;
        } else {
            // Longer symbols come before their own beginnings; with "<" first, "<=" would be read
            // as two tokens.
            static const char* const symbols[] = {"<>", "!=", "<=", ">=", "=", "<", ">", "(", ")", ",", "-"};
            for (const char* s : symbols) {
                const QLatin1String sym(s);
                if (QStringView(m_text).mid(m_pos).startsWith(sym)) {
                    // "--" opens a comment in SQL; it is not a negative number here.
                    if (sym == QLatin1String("-") && m_pos + 1 < n && m_text.at(m_pos + 1) == QLatin1Char('-'))
                        break;
                    m_token = {Tok::Symbol, QString(sym), m_pos};
                    m_pos += sym.size();
                    return;
                }
            }
            // The token is set first so that the error carries this character's position. A
            // semicolon or the point in "m.x" ends here.
            m_token = {Tok::Symbol, QString(c), m_pos};
            refuse(QStringLiteral("no se admite '%1'").arg(c));
        }
    }

    // Keywords arrive as ordinary names and are told apart only here; a quoted 'and' is a text and
    // never matches.
    bool isKeyword(const char* word) const
    {
        return m_token.kind == Tok::Name && m_token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    bool isSymbol(const char* symbol) const
    {
        return m_token.kind == Tok::Symbol && m_token.text == QLatin1String(symbol);
    }

    void expectSymbol(const char* symbol)
    {
        if (!isSymbol(symbol))
            refuse(QStringLiteral("se esperaba '%1'").arg(QLatin1String(symbol)));
        advance();
    }

    void expectKeyword(const char* word)
    {
        if (!isKeyword(word))
            refuse(QStringLiteral("se esperaba %1").arg(QLatin1String(word)));
        advance();
    }

    // Operands are whole AND chains, so AND binds tighter, as it does in SQL, and the text can be
    // joined without adding parentheses. The loop keeps a long OR chain from using up nesting
    // levels.
    QString orExpr()
    {
        QString sql = andExpr();
        while (isKeyword("OR")) {
            advance();
            sql += QLatin1String(" OR ") + andExpr();
        }
        return sql;
    }

    // The AND inside a BETWEEN never reaches this loop, because predicate() consumes it together
    // with the upper bound.
    QString andExpr()
    {
        QString sql = notExpr();
        while (isKeyword("AND")) {
            advance();
            sql += QLatin1String(" AND ") + notExpr();
        }
        return sql;
    }

    // Each NOT and each parenthesis is a call deeper: a nesting no person writes must
    // not run the reader out of stack, so the one past the limit is refused where it stands.
    class Nesting {
    public:
        explicit Nesting(Parser& parser)
            : m_parser(parser)
        {
            // Checked before counting: when this throws, the destructor does not run, so the
            // counter must not have moved yet. Level 256 is accepted and level 257 refused.
            if (m_parser.m_depth == kMaxDepth)
                m_parser.refuse(QStringLiteral("más de %1 niveles de NOT y paréntesis").arg(kMaxDepth));
            ++m_parser.m_depth;
        }
        ~Nesting() { --m_parser.m_depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser& m_parser;
    };

    QString notExpr()
    {
        if (isKeyword("NOT")) {
            // Lives until the operand has been read, so "NOT NOT (a = 1)" holds three levels at
            // its deepest.
            const Nesting deeper(*this);
            advance();
            return QLatin1String("NOT ") + notExpr();
        }
        if (isSymbol("(")) {
            const Nesting deeper(*this);
            advance();
            QString inner = orExpr();
            expectSymbol(")");
            // The parentheses are written back, since dropping them from "(a = 1 OR b = 2) AND c =
            // 3" would change its meaning.
            return QLatin1Char('(') + inner + QLatin1Char(')');
        }
        return predicate();
    }

    const ConditionColumn& column()
    {
        static const char* const keywords[] = {"AND", "OR", "NOT", "IN", "BETWEEN", "IS", "NULL", "LIKE"};
        if (m_token.kind != Tok::Name)
            refuse(m_token.kind == Tok::End ? QStringLiteral("falta una columna")
                                            : QStringLiteral("se esperaba una columna y hay '%1'").arg(m_token.text));
        // A keyword is refused even if the table has a column of that name.
        for (const char* k : keywords)
            if (isKeyword(k))
                refuse(QStringLiteral("se esperaba una columna y hay '%1'").arg(m_token.text));
        for (const ConditionColumn& c : m_columns) {
            if (c.name.compare(m_token.text, Qt::CaseInsensitive) == 0) {
                // Refused before advancing, so the position is that of the column's name.
                if (!c.usable)
                    refuse(QStringLiteral("la columna '%1' no se puede usar en el filtro").arg(c.name));
                advance();
                // An opening parenthesis right after the name would make it a function call.
                if (isSymbol("(") || (m_token.kind == Tok::Symbol && m_token.text == QLatin1String(".")))
                    refuse(QStringLiteral("'%1' no es una columna").arg(c.name));
                // Returns the list's entry, so the SQL carries the list's spelling and not the one
                // typed.
                return c;
            }
        }
        refuse(QStringLiteral("la columna '%1' no existe").arg(m_token.text));
    }

    QString literal(const ConditionColumn& col)
    {
        // The sign is a token of its own, so "- 5" with a space also reads as -5; before a quoted
        // text it is refused.
        bool negative = false;
        if (isSymbol("-")) {
            negative = true;
            advance();
            if (m_token.kind != Tok::Number)
                refuse(QStringLiteral("se esperaba un número"));
        }
        QVariant value;
        if (m_token.kind == Tok::Number) {
            bool ok = false;
            const double number = m_token.text.toDouble(&ok) * (negative ? -1 : 1);
            if (!ok)
                refuse(QStringLiteral("'%1' no es un número").arg(m_token.text));
            // An unquoted number compared with a text column passes through a double, so 007 loses
            // its leading zeros; '007' in quotes keeps them.
            if (col.type == FieldType::String)
                value = floatToStr(number);
            else if (col.type == FieldType::DateTime)
                refuse(QStringLiteral("se esperaba una fecha entre comillas para '%1'").arg(col.name));
            else if (col.type == FieldType::Float)
                value = number;
            else
                // Whole numbers within 64 bits go as integers; anything else as a double.
                value = std::fabs(number) < 9.0e18 && number == std::trunc(number) ? QVariant(qint64(number))
                                                                                   : QVariant(number);
        } else if (m_token.kind == Tok::Text) {
            if (col.type == FieldType::String) {
                value = m_token.text;
            } else if (col.type == FieldType::DateTime) {
                // An ISO date such as '2024-05-31' is tried first, and other forms go to
                // strToDateTime. Its conversion error becomes a refusal with a position, like the
                // rest.
                QDate date = QDate::fromString(m_token.text, Qt::ISODate);
                if (date.isValid()) {
                    value = makeDateTime(date);
                } else {
                    try {
                        value = strToDateTime(m_token.text);
                    } catch (const EConvertError&) {
                        refuse(QStringLiteral("'%1' no es una fecha").arg(m_token.text));
                    }
                }
            } else {
                refuse(QStringLiteral("se esperaba un número para '%1'").arg(col.name));
            }
        } else {
            refuse(m_token.kind == Tok::End ? QStringLiteral("falta un valor")
                                            : QStringLiteral("se esperaba un valor y hay '%1'").arg(m_token.text));
        }
        advance();
        // Appended before the placeholder is built, so the number is the value's index: with the
        // prefix "p", the third value is ":p2".
        m_params << value;
        return QLatin1Char(':') + m_prefix + QString::number(m_params.size() - 1);
    }

    QString predicate()
    {
        // Counts comparisons over the whole condition, and an IN list counts once however many
        // values it holds.
        if (++m_predicates > kMaxPredicates)
            refuse(QStringLiteral("más de %1 comparaciones").arg(kMaxPredicates));
        const ConditionColumn& col = column();
        const QString name = m_qualifier + col.name;
        static const char* const ops[] = {"=", "<>", "!=", "<", "<=", ">", ">="};
        // Tried before any NOT is read, so "a NOT = 1" falls through to the refusal at the end.
        for (const char* op : ops) {
            if (isSymbol(op)) {
                advance();
                // Both spellings of "not equal" go out as "<>".
                const QString sqlOp =
                    QLatin1String(op) == QLatin1String("!=") ? QStringLiteral("<>") : QString::fromLatin1(op);
                return name + QLatin1Char(' ') + sqlOp + QLatin1Char(' ') + literal(col);
            }
        }
        // Here NOT follows the keyword, whereas for IN, BETWEEN and LIKE it comes before, so the
        // two are read separately.
        if (isKeyword("IS")) {
            advance();
            bool negated = false;
            if (isKeyword("NOT")) {
                negated = true;
                advance();
            }
            expectKeyword("NULL");
            return name + (negated ? QLatin1String(" IS NOT NULL") : QLatin1String(" IS NULL"));
        }
        bool negated = false;
        if (isKeyword("NOT")) {
            negated = true;
            advance();
        }
        const QString notText = negated ? QStringLiteral(" NOT") : QString();
        if (isKeyword("IN")) {
            advance();
            expectSymbol("(");
            // The first value is required: "IN ()" is refused when literal() meets the closing
            // parenthesis.
            QStringList items{literal(col)};
            while (isSymbol(",")) {
                advance();
                items << literal(col);
            }
            expectSymbol(")");
            return name + notText + QLatin1String(" IN (") + items.join(QLatin1String(", ")) + QLatin1Char(')');
        }
        if (isKeyword("BETWEEN")) {
            advance();
            // The bounds are read in separate statements because each call consumes tokens and
            // adds a parameter; inside one expression their order would not be guaranteed.
            const QString low = literal(col);
            expectKeyword("AND");
            const QString high = literal(col);
            return name + notText + QLatin1String(" BETWEEN ") + low + QLatin1String(" AND ") + high;
        }
        if (isKeyword("LIKE")) {
            advance();
            // Checked here because literal() by itself would accept a number for a text column.
            if (m_token.kind != Tok::Text || col.type != FieldType::String)
                refuse(QStringLiteral("LIKE compara una columna de texto con un texto"));
            return name + notText + QLatin1String(" LIKE ") + literal(col);
        }
        refuse(m_token.kind == Tok::End ? QStringLiteral("falta la comparación de '%1'").arg(col.name)
                                        : QStringLiteral("no se admite '%1'").arg(m_token.text));
    }

    // The text and the columns are borrowed, so both must outlive the parser.
    const QString& m_text;
    const std::vector<ConditionColumn>& m_columns;
    QString m_qualifier;
    QString m_prefix;
    // The first character after m_token, not the start of it.
    qsizetype m_pos = 0;
    Token m_token;
    QVariantList m_params;
    // Levels open at this moment; it falls again as they close, unlike m_predicates, which only
    // grows.
    int m_depth = 0;
    int m_predicates = 0;
};

} // namespace

SqlCondition parseCondition(const QString& text, const std::vector<ConditionColumn>& columns, const QString& qualifier,
                            const QString& prefix)
{
    // The parser lives only for this expression, within the life of the arguments it refers to.
    return Parser(text, columns, qualifier, prefix).run();
}

} // namespace orvane
