// SPDX-License-Identifier: Apache-2.0
#include "forms/selection_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

using namespace orvane;

namespace {

// Exercises a contract selection list by looking entries up with BuscarEmpleado, which takes a
// contract and an employee id and gives a position or -1. Entries go in through one helper that
// hands the list ownership of the record and uses the id's integer part as the text. The tests
// check exact matching and duplicates, then positions past 65535, then long runs of removals
// compared with a plain vector.
void add(TListaEmpleados& list, double id, const QString& contract)
{
    list.addObject(QString::number(qint64(id)), std::make_unique<TRegEmpleado>(id, contract));
}

TEST(SelectionList, FindsByEmployeeAndContractExactly)
{
    TListaEmpleados list;
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("C1"), 1001), -1);
    add(list, 1001, QStringLiteral("C1"));
    add(list, 1001, QStringLiteral("C2"));
    add(list, 1002, QStringLiteral("C1"));
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("C2"), 1001), 1);
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("C1"), 1002), 2);
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("c1"), 1001), -1); // letter case counts
    // The id is compared as a double: cut to an integer, 1001.5 would wrongly match the entry at
    // 0.
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("C1"), 1001.5), -1);
    list.remove(0);
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("C1"), 1001), -1);
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("C1"), 1002), 1); // positions follow the removal
    EXPECT_EQ(list.object(1)->lStNroCont, QStringLiteral("C1"));
    // Two entries for one contract: the first in list order is found, then the other.
    add(list, 1003, QStringLiteral("D"));
    add(list, 1004, QStringLiteral("E"));
    add(list, 1003, QStringLiteral("D"));
    // After the earlier removal the list holds C2, C1, D, E, D, so the first D is at 2; removing
    // it moves E to 2 and the other D to 3.
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("D"), 1003), 2);
    list.remove(2);
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("D"), 1003), 3);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("C2"), 1001), -1);
}

TEST(SelectionList, ServesMoreContractsThanSixteenBitsCount)
{
    TListaEmpleados list;
    const int n = 100000;
    for (int i = 0; i < n; ++i)
        add(list, 1000000 + i, QStringLiteral("G%1").arg(i));
    // A position kept in 16 bits would come back as 34463 instead of 99999.
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("G99999"), 1000000 + 99999), n - 1);
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("G40000"), 1040000), 40000);
    list.remove(40000);
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("G40000"), 1040000), -1);
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("G99999"), 1099999), n - 2);
    EXPECT_EQ(list.text(n - 2), QStringLiteral("1099999"));
}

TEST(SelectionList, RemovalsInAnyOrderKeepPositionsAsAPlainListWould)
{
    // Enough entries that the removed ones are swept out along the way; entries are
    // added between removals too. A plain vector of the contracts is the answer.
    struct Walk {
        const char* what;
        // Called only while the list has entries, so the modulo never divides by zero and count -
        // 1 is a valid position.
        std::function<qsizetype(qsizetype count, std::mt19937& random)> position;
        int addEvery; // 0: never
    };
    const Walk walks[] = {
        {"always the first", [](qsizetype, std::mt19937&) { return qsizetype(0); }, 0},
        {"always the last", [](qsizetype count, std::mt19937&) { return count - 1; }, 0},
        {"the middle, adding", [](qsizetype count, std::mt19937&) { return count / 2; }, 3},
        {"anywhere, adding", [](qsizetype count, std::mt19937& random) { return qsizetype(random() % quint64(count)); },
         4},
    };
    for (const Walk& walk : walks) {
        TListaEmpleados list;
        std::vector<int> plain;
        // Numbers are never reused, so a removed contract must stay unfound even when an entry is
        // added in the same step.
        int next = 0;
        const auto addOne = [&] {
            add(list, 5000 + next, QStringLiteral("K%1").arg(next));
            plain.push_back(next++);
        };
        for (int i = 0; i < 300; ++i)
            addOne();
        // The fixed seed makes a failing step repeat on the next run.
        std::mt19937 random(7);
        // The slowest walk, adding at every third step, empties the list after 450 steps, so 600
        // is only an upper bound.
        for (int step = 0; !plain.empty() && step < 600; ++step) {
            const qsizetype at = walk.position(qsizetype(plain.size()), random);
            const int gone = plain[std::size_t(at)];
            ASSERT_EQ(list.object(at)->lStNroCont, QStringLiteral("K%1").arg(gone)) << walk.what << ", step " << step;
            list.remove(at);
            plain.erase(plain.begin() + at);
            // Testing addEvery first avoids a modulo by zero in the walks that never add.
            if (walk.addEvery && step % walk.addEvery == 0)
                addOne();
            ASSERT_EQ(list.count(), qsizetype(plain.size())) << walk.what << ", step " << step;
            ASSERT_EQ(BuscarEmpleado(list, QStringLiteral("K%1").arg(gone), 5000 + gone), -1)
                << walk.what << ", step " << step;
            // Samples at most eight positions: with 300 entries the stride is 38 (0, 38, up to
            // 266), and below eight entries every one is checked.
            for (std::size_t i = 0; i < plain.size(); i += 1 + plain.size() / 8) {
                const int contract = plain[i];
                ASSERT_EQ(BuscarEmpleado(list, QStringLiteral("K%1").arg(contract), 5000 + contract), qsizetype(i))
                    << walk.what << ", step " << step;
                ASSERT_EQ(list.text(qsizetype(i)), QString::number(5000 + contract)) << walk.what << ", step " << step;
            }
        }
    }
}

} // namespace
