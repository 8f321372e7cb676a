// SPDX-License-Identifier: Apache-2.0
#include "server/authorization.h"

#include "server/placeholders.h"
#include "server/providers.h"
#include "server/schema/schema.h"

#include <QCoreApplication>

#include <algorithm>

// A refusal is told to the clerk in the clerk's language, and the log quotes what was told.
namespace orvane::server {

// Decides whether a session may run a query or store changes, and refuses by throwing
// EAccessRefused with a translated reason. authorizeQuery settles the text first, by exact
// comparison with the provider's own texts or by taking the master's wrapped text apart, where
// ConditionReader parses the one part that may vary. Then checkCompanyParams compares the values
// sent with the session, by position. authorizeDeltas checks the rows before and after each change
// and writes the session's user into them, so its caller has to go on with the same vector it
// passed in.
EAccessRefused::~EAccessRefused() = default;

namespace {

// The placeholders that carry a company: the session's, whatever the client sent.
bool isCompanyPlaceholder(const QString& name)
{
    // Kept in lower case because the lookup lowers the name first; an entry with a capital would
    // never match.
    static const QStringList names = {QStringLiteral("pcodempr"), QStringLiteral("codempr"), QStringLiteral("pempresafrm")};
    return names.contains(name.toLower());
}

void checkCompanyParams(const QString& text, const QVariantList& params, const SessionInfo& session)
{
    const QStringList names = parsePlaceholders(text, PlaceholderStyle::QuestionMark).names;
    // Has to come before the loop, which uses one index for both lists.
    if (names.size() != params.size())
        throw EAccessRefused(QCoreApplication::translate("Authorization", "The query has %1 placeholders and %2 values were sent").arg(names.size()).arg(params.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The placeholder's name matches in any case, but the user has to match exactly, capitals
        // included.
        if (names[i].compare(QLatin1String("pcodusua"), Qt::CaseInsensitive) == 0 && params[i].toString() != session.user)
            throw EAccessRefused(QCoreApplication::translate("Authorization", "A session reads its own user only"));
        if (!isCompanyPlaceholder(names[i]))
            continue;
        bool ok = false;
        const int company = params[i].toInt(&ok);
        // A value that does not convert to a number is refused just like another company: in a
        // session of company 3, both "abc" and 4 end here.
        if (!ok || company != session.company)
            throw EAccessRefused(QCoreApplication::translate("Authorization", "The session works in company %1; company %2 was asked for")
                                     .arg(session.company)
                                     .arg(params[i].toString()));
    }
}

// A small tokenizer and reader of the condition the master form writes.
class ConditionReader {
public:
    ConditionReader(const QString& text, const TableDef& table)
        : m_text(text)
        , m_table(table)
    {
        next();
    }

    // A top-level OR is refused: the condition is ANDed to what comes before it.
    QString read()
    {
        try {
            // Starts at andExpr and not at orExpr. AND binds tighter than OR, so "company = 1 and
            // a OR b" would also return the rows of other companies where b holds.
            andExpr(0);
            // andExpr stops at the first token it cannot use, so what is left over must be caught
            // here: in "m.a = :x OR m.b = :y" it returns at OR, which is then reported as
            // unexpected.
            if (m_kind != End)
                refuse(QCoreApplication::translate("Authorization", "unexpected \"%1\"").arg(m_token));
        } catch (const QString& why) {
            return why;
        }
        return {};
    }

private:
    // Column is kept apart from Word so that a column spelled like a keyword is not taken for one.
    // Text is a quoted literal, and End means the text is used up.
    enum Kind { End, Word, Column, Placeholder, Symbol, Text };

    [[noreturn]] void refuse(const QString& why) const { throw why; }

    // Moves to the next token and leaves it in m_kind and m_token, the single token of lookahead
    // that the parsing methods test. A token is stored without its marks: ":pConc" gives
    // Placeholder "pConc", "m.cod_conc" gives Column "cod_conc" and a quoted text loses its
    // quotes.
    void next()
    {
        while (m_at < m_text.size() && m_text[m_at].isSpace())
            ++m_at;
        m_token.clear();
        if (m_at >= m_text.size()) {
            m_kind = End;
            return;
        }
        const QChar c = m_text[m_at];
        const auto wordChar = [](QChar ch) { return ch.isLetterOrNumber() || ch == QLatin1Char('_'); };
        if (c == QLatin1Char(':')) {
            const qsizetype from = ++m_at;
            while (m_at < m_text.size() && wordChar(m_text[m_at]))
                ++m_at;
            if (m_at == from)
                refuse(QCoreApplication::translate("Authorization", "a lone \":\""));
            m_kind = Placeholder;
            m_token = m_text.mid(from, m_at - from);
            return;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype from = m_at;
            while (m_at < m_text.size() && wordChar(m_text[m_at]))
                ++m_at;
            m_token = m_text.mid(from, m_at - from);
            // The alias must be a lower case "m" directly followed by the dot. An unqualified
            // name, or one under another alias, stays a Word, which predicate() does not accept as
            // a column.
            if (m_at + 1 < m_text.size() && m_text[m_at] == QLatin1Char('.') && m_token == QLatin1String("m")) {
                const qsizetype name = ++m_at;
                while (m_at < m_text.size() && wordChar(m_text[m_at]))
                    ++m_at;
                m_token = m_text.mid(name, m_at - name);
                if (!m_table.column(m_token))
                    refuse(QCoreApplication::translate("Authorization", "\"%1\" is no column of %2").arg(m_token, m_table.name));
                m_kind = Column;
                return;
            }
            m_kind = Word;
            return;
        }
        if (c == QLatin1Char('\'')) {
            // Only the LIKE's escape character is written as a literal.
            const qsizetype end = m_text.indexOf(QLatin1Char('\''), m_at + 1);
            if (end < 0)
                refuse(QCoreApplication::translate("Authorization", "an unclosed quote"));
            m_token = m_text.mid(m_at + 1, end - m_at - 1);
            m_at = end + 1;
            m_kind = Text;
            return;
        }
        // The first match wins, so the two-character operators must stand before "<" and ">".
        // Otherwise "<=" would be read as "<", and the "=" left over would be refused where a
        // placeholder is expected.
        static const QStringList symbols = {"<>", "<=", ">=", "=", "<", ">", "(", ")", ","};
        for (const QString& s : symbols)
            if (QStringView(m_text).mid(m_at).startsWith(s)) {
                m_token = s;
                m_at += s.size();
                m_kind = Symbol;
                return;
            }
        // Number literals end here too, since no branch above starts a token at a digit.
        refuse(QCoreApplication::translate("Authorization", "\"%1\" is not allowed").arg(c));
    }

    bool isWord(const char* word) const { return m_kind == Word && m_token.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; }
    bool isSymbol(const char* symbol) const { return m_kind == Symbol && m_token == QLatin1String(symbol); }
    void expectWord(const char* word)
    {
        if (!isWord(word))
            refuse(QCoreApplication::translate("Authorization", "expected %1").arg(QLatin1String(word)));
        next();
    }
    void expectSymbol(const char* symbol)
    {
        if (!isSymbol(symbol))
            refuse(QCoreApplication::translate("Authorization", "expected \"%1\"").arg(QLatin1String(symbol)));
        next();
    }
    void placeholder()
    {
        if (m_kind != Placeholder)
            refuse(QCoreApplication::translate("Authorization", "expected a parameter and found \"%1\"").arg(m_token));
        next();
    }

    // Reached only from an opening parenthesis in notExpr, which is what confines OR to the inside
    // of parentheses.
    void orExpr(int depth)
    {
        andExpr(depth);
        while (isWord("OR")) {
            next();
            andExpr(depth);
        }
    }
    void andExpr(int depth)
    {
        notExpr(depth);
        while (isWord("AND")) {
            next();
            notExpr(depth);
        }
    }
    void notExpr(int depth)
    {
        // Bounds the recursion, so that a long run of "(" or NOT cannot exhaust the stack. The
        // count starts at 0 and grows by one with each of them: 256 levels pass and the 257th is
        // refused.
        if (depth > 256)
            refuse(QCoreApplication::translate("Authorization", "nested too deep"));
        if (isWord("NOT")) {
            next();
            notExpr(depth + 1);
        } else if (isSymbol("(")) {
            next();
            orExpr(depth + 1);
            expectSymbol(")");
        } else {
            predicate();
        }
    }
    void predicate()
    {
        if (m_kind != Column)
            refuse(QCoreApplication::translate("Authorization", "expected a column of the master and found \"%1\"").arg(m_token));
        next();
        // Of the symbols next() knows, the three excluded here are the ones that do not compare,
        // so what remains is a comparison operator. Its right side has to be a placeholder, not a
        // second column.
        if (m_kind == Symbol && !isSymbol("(") && !isSymbol(")") && !isSymbol(",")) {
            next();
            placeholder();
            return;
        }
        if (isWord("IS")) {
            next();
            if (isWord("NOT"))
                next();
            expectWord("NULL");
            return;
        }
        // Once this NOT is taken, one of IN, BETWEEN or LIKE has to follow; "m.a NOT = :x" falls
        // through to the last refusal.
        if (isWord("NOT"))
            next();
        if (isWord("IN")) {
            next();
            expectSymbol("(");
            placeholder();
            while (isSymbol(",")) {
                next();
                placeholder();
            }
            expectSymbol(")");
        } else if (isWord("BETWEEN")) {
            next();
            placeholder();
            // The AND between the two bounds is used up here, so the loop in andExpr sees only
            // those that join conditions: "m.a BETWEEN :x AND :y AND m.b = :z" is two predicates.
            expectWord("AND");
            placeholder();
        } else if (isWord("LIKE")) {
            next();
            placeholder();
            if (isWord("ESCAPE")) {
                next();
                // The C++ literal is a single backslash, the one quoted text that the grammar
                // accepts.
                if (m_kind != Text || m_token != QLatin1String("\\"))
                    refuse(QCoreApplication::translate("Authorization", "LIKE escapes with '\\' only"));
                next();
            }
        } else {
            refuse(QCoreApplication::translate("Authorization", "\"%1\" is not allowed here").arg(m_token));
        }
    }

    // Both are references, so the text and the table must outlive the reader.
    const QString& m_text;
    const TableDef& m_table;
    // Index of the first character not yet read, just past the current token.
    qsizetype m_at = 0;
    Kind m_kind = End;
    QString m_token;
};

// The master dataset's text: its own, then the form's restrictions around it.
//   select * from (CRLF <own> CRLF) m CRLF where m.cod_empr = :pEmpresaFrm [and <condition>] CRLF [<order> CRLF]
// The company comes first and the rest may not reach past it: an OR only inside
// parentheses.
QString masterRefusal(const ProviderDef& p, const QString& text)
{
    const QString crlf = QStringLiteral("\r\n");
    const QString head = QStringLiteral("select * from (") + crlf + p.masterBase + crlf + QStringLiteral(") m") + crlf +
                         QStringLiteral("where m.cod_empr = :pEmpresaFrm");
    // The fixed head puts the company restriction in the text itself; the value bound to
    // :pEmpresaFrm is compared with the session later, in checkCompanyParams.
    if (!text.startsWith(head))
        return QCoreApplication::translate("Authorization", "the text is not the master's, restricted to the company");
    QStringView rest = QStringView(text).mid(head.size());
    // The condition ends at the first CRLF, so one broken over two such lines leaves a remainder
    // that is refused further down.
    const qsizetype end = rest.indexOf(crlf);
    if (end < 0)
        return QCoreApplication::translate("Authorization", "the condition does not end");
    if (end > 0) {
        if (!rest.startsWith(u" and "))
            return QCoreApplication::translate("Authorization", "the condition does not follow the company");
        // Skips the five characters of " and ". With " and m.cod_conc = :pConc" the CRLF is at 24,
        // and the 19 characters from 5 on go to the reader. If nothing follows " and ", the reader
        // gets an empty text and refuses it for want of a column.
        const QString why = checkMasterCondition(rest.mid(5, end - 5).toString(), p.mainTable);
        if (!why.isEmpty())
            return why;
    }
    rest = rest.mid(end + 2);
    // The order clause has to be the registered one, character for character, since it is not
    // parsed.
    if (rest.isEmpty() || rest == p.masterOrder + crlf)
        return {};
    return QCoreApplication::translate("Authorization", "the text goes on after the condition");
}

// Clears |found| when the column is missing, the row is too short to hold it or the value is no
// integer. The 0 returned then is not a value, so callers test |found| first.
int intAt(const Delta& delta, const std::vector<QVariant>& values, const char* column, bool* found)
{
    for (qsizetype i = 0; i < delta.columns.size(); ++i)
        if (delta.columns[i].compare(QLatin1String(column), Qt::CaseInsensitive) == 0 && std::size_t(i) < values.size()) {
            *found = true;
            bool ok = false;
            const int value = values[std::size_t(i)].toInt(&ok);
            *found = ok;
            return value;
        }
    *found = false;
    return 0;
}

qsizetype columnAt(const Delta& delta, const char* column)
{
    for (qsizetype i = 0; i < delta.columns.size(); ++i)
        if (delta.columns[i].compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The row |values| (as fetched or as to be stored) is one of the session's company,
// of a concept the user may capture.
void checkRow(const Delta& delta, const std::vector<QVariant>& values, const SessionInfo& session, int index)
{
    // Columns are looked up by name because the client sends them in an order of its own. Messages
    // count rows from 1, hence index + 1.
    bool found = false;
    const int company = intAt(delta, values, "cod_empr", &found);
    if (!found || company != session.company)
        throw EAccessRefused(QCoreApplication::translate("Authorization", "Row %1: the session works in company %2, not in this row's").arg(index + 1).arg(session.company));
    const int code = intAt(delta, values, "cod_conc", &found);
    if (!found || !session.mayCapture(code))
        throw EAccessRefused(QCoreApplication::translate("Authorization", "Row %1: the user %2 may not capture the concept %3").arg(index + 1).arg(session.user).arg(code));
}

} // namespace

QString checkMasterCondition(const QString& where, const QString& table)
{
    const TableDef* def = findTable(table);
    if (!def)
        return QCoreApplication::translate("Authorization", "the master has no table");
    return ConditionReader(where, *def).read();
}

void authorizeQuery(const ProviderDef& p, const QString& commandText, const QVariantList& params, const SessionInfo& session)
{
    if (!p.serverQuery.isEmpty()) {
        // The server's own text: the client sends none.
        if (!commandText.trimmed().isEmpty())
            throw EAccessRefused(QCoreApplication::translate("Authorization", "The provider \"%1\" runs a query of its own and takes no text").arg(p.name));
        // The placeholders are taken from the server's query, as the client's text is blank here.
        checkCompanyParams(p.serverQuery, params, session);
        return;
    }
    if (std::find(p.texts.begin(), p.texts.end(), commandText) == p.texts.end()) {
        if (p.masterBase.isEmpty())
            throw EAccessRefused(QCoreApplication::translate("Authorization", "The provider \"%1\" does not answer this text").arg(p.name));
        const QString why = masterRefusal(p, commandText);
        if (!why.isEmpty())
            throw EAccessRefused(QCoreApplication::translate("Authorization", "The provider \"%1\" does not answer this text: %2").arg(p.name, why));
    }
    // Runs for registered texts as well as for the master's: a known text may still carry another
    // company's number among its values.
    checkCompanyParams(commandText, params, session);
}

void authorizeDeltas(std::vector<Delta>& deltas, const SessionInfo& session)
{
    for (Delta& delta : deltas) {
        const ProviderDef* p = findProvider(delta.providerName);
        if (!p || p->writes == 0)
            throw EAccessRefused(QCoreApplication::translate("Authorization", "The provider \"%1\" takes no changes").arg(delta.providerName));
        // A column named twice could carry a checked value and another one, the last
        // of which some databases store.
        for (qsizetype i = 0; i < delta.columns.size(); ++i)
            for (qsizetype j = i + 1; j < delta.columns.size(); ++j)
                if (delta.columns[i].compare(delta.columns[j], Qt::CaseInsensitive) == 0)
                    throw EAccessRefused(QCoreApplication::translate("Authorization", "The change names the column %1 twice").arg(delta.columns[i]));
        // Looked up once per delta but tested per change further down, because a deletion needs no
        // act_usua.
        const qsizetype user = columnAt(delta, "act_usua");
        for (std::size_t c = 0; c < delta.changes.size(); ++c) {
            RowChange& change = delta.changes[c];
            const int kind = change.kind == ChangeKind::Insert ? ProviderDef::Insert
                             : change.kind == ChangeKind::Modify ? ProviderDef::Modify
                                                                 : ProviderDef::Delete;
            // writes is a set of bits, one for each kind of change the provider takes.
            if (!(p->writes & kind))
                throw EAccessRefused(QCoreApplication::translate("Authorization", "The provider \"%1\" does not take this change (row %2)").arg(p->name).arg(c + 1));
            // A modification is checked on both sides: the old values keep a session from taking
            // over another company's row, and the new ones from moving its own row to another
            // company or concept.
            if (change.kind != ChangeKind::Insert)
                checkRow(delta, change.oldValues, session, int(c));
            if (change.kind == ChangeKind::Delete)
                continue;
            checkRow(delta, change.newValues, session, int(c));
            if (user < 0 || std::size_t(user) >= change.newValues.size())
                throw EAccessRefused(QCoreApplication::translate("Authorization", "Row %1: the change names no act_usua").arg(c + 1));
            // The session's user, whoever the client names: a row that names another is refused.
            const QVariant& named = change.newValues[std::size_t(user)];
            if (!named.toString().isEmpty() && named.toString() != session.user)
                throw EAccessRefused(QCoreApplication::translate("Authorization", "Row %1: act_usua names %2, not the session's user %3").arg(c + 1).arg(named.toString(), session.user));
            // Fills in the user where the client left it empty. A refusal at a later row leaves
            // the rows before it already filled in.
            change.newValues[std::size_t(user)] = session.user;
            if (change.kind == ChangeKind::Modify) {
                // The client may not have flagged act_usua as changed, or may have sent fewer
                // flags than values, so the list is sized before the flag is set.
                change.changed.resize(change.newValues.size());
                change.changed[std::size_t(user)] = true;
            }
        }
    }
}

} // namespace orvane::server
