// SPDX-License-Identifier: Apache-2.0
#include "tests/server/server_fixture.h"

#include "platform/rtl/exception.h"

namespace orvane::test {
namespace {

class AskAheadTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        if (IsSkipped())
            return;
        for (int code : {1, 2, 3, 4})
            insert(QStringLiteral("nm_gprot"), {{"cod_empr", 1}, {"cod_gpro", code}, {"cod_pare", code * 10}});
    }

    // The group's parent code, or what the query said when it failed.
    static QString parentOf(const std::function<server::DataPacket()>& ask)
    {
        try {
            const server::DataPacket rows = ask();
            return rows.rowCount() == 1 ? rows.value(0, 0).toString() : QStringLiteral("rows: %1").arg(rows.rowCount());
        } catch (const EDatabaseError&) {
            return QStringLiteral("error");
        }
    }
};

const QString kParent = QStringLiteral("select cod_pare from nm_gprot where cod_empr = :e and cod_gpro = :g");
// Refused by both engines when it runs, not when it is prepared: an overflow.
const QString kRefused = QStringLiteral("select abs(cast(:t as bigint)) as r");
const QString kLeast = QStringLiteral("-9223372036854775808");

TEST_P(AskAheadTest, AnswersComeInTheOrderSentAndARefusalFailsItsOwnQueryAlone)
{
    server::AppServer& s = appServer();
    s.sendAhead(QStringLiteral("DtsPnmPerio"), kParent, {1, 1});
    s.sendAhead(QStringLiteral("DtsPnmPerio"), kRefused, {kLeast});
    s.sendAhead(QStringLiteral("DtsPnmPerio"), kParent, {1, 3});
    s.sendAhead(QStringLiteral("DtsPnmPerio"), kParent, {1, 9});
    s.sendAhead(QStringLiteral("DtsPnmPerio"), kParent, {1, 4});
    EXPECT_EQ(backend().aheadCount(), 5u);
    EXPECT_EQ(parentOf([&] { return s.takeAhead(); }), QStringLiteral("10"));
    // The refusal is the one getRecords gives for the same query, provider named.
    QString direct, ahead;
    try {
        s.getRecords(QStringLiteral("DtsPnmPerio"), kRefused, {kLeast});
    } catch (const EDatabaseError& e) {
        direct = e.message();
    }
    try {
        s.takeAhead();
    } catch (const EDatabaseError& e) {
        ahead = e.message();
    }
    EXPECT_FALSE(direct.isEmpty());
    EXPECT_TRUE(direct.startsWith(QLatin1String("DtsPnmPerio: "))) << direct.toStdString();
    EXPECT_EQ(ahead.toStdString(), direct.toStdString());
    EXPECT_EQ(parentOf([&] { return s.takeAhead(); }), QStringLiteral("30"));
    s.skipAhead(); // group 9, never read
    EXPECT_EQ(parentOf([&] { return s.takeAhead(); }), QStringLiteral("40"));
    EXPECT_EQ(backend().aheadCount(), 0u);
    EXPECT_THROW(s.takeAhead(), EDatabaseError);
}

// Whatever else the connection is asked meanwhile finds it free, and the answers
// sent ahead still come, each to its own query.
TEST_P(AskAheadTest, OtherCallsInBetweenFindTheConnectionFree)
{
    server::AppServer& s = appServer();
    for (int group : {1, 2, 3})
        s.sendAhead(QStringLiteral("DtsPnmPerio"), kParent, {1, group});
    EXPECT_EQ(count(QStringLiteral("nm_gprot")), 4);
    EXPECT_EQ(parentOf([&] { return s.takeAhead(); }), QStringLiteral("10"));
    {
        server::Transaction t(backend());
        backend().execute(QStringLiteral("update nm_gprot set cod_pare = 77 where cod_gpro = 4"), {});
        t.commit();
    }
    EXPECT_EQ(parentOf([&] { return s.takeAhead(); }), QStringLiteral("20"));
    s.sendAhead(QStringLiteral("DtsPnmPerio"), kParent, {1, 4});
    EXPECT_EQ(parentOf([&] { return s.takeAhead(); }), QStringLiteral("30"));
    EXPECT_EQ(parentOf([&] { return s.takeAhead(); }), QStringLiteral("77")); // sent after the commit
    // Dropped unread; the connection goes on as ever.
    s.sendAhead(QStringLiteral("DtsPnmPerio"), kParent, {1, 1});
    s.sendAhead(QStringLiteral("DtsPnmPerio"), kParent, {1, 2});
    s.dropAhead();
    EXPECT_EQ(backend().aheadCount(), 0u);
    EXPECT_EQ(parentOf([&] {
                  return s.getRecords(QStringLiteral("DtsPnmPerio"), kParent, {1, 2});
              }),
              QStringLiteral("20"));
    // An unknown provider is refused at once, and nothing is queued for it.
    EXPECT_THROW(s.sendAhead(QStringLiteral("DtsPNinguno"), kParent, {1, 1}), EDatabaseError);
    EXPECT_EQ(backend().aheadCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Engines, AskAheadTest, allEngines(), engineName);

} // namespace
} // namespace orvane::test
