// SPDX-License-Identifier: Apache-2.0
#include "forms/selection_list.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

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
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("C1"), 1001.5), -1);
    list.remove(0);
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("C1"), 1001), -1);
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("C1"), 1002), 1); // positions follow the removal
    EXPECT_EQ(list.object(1)->lStNroCont, QStringLiteral("C1"));
    // Two entries for one contract: the first in list order is found, then the other.
    add(list, 1003, QStringLiteral("D"));
    add(list, 1004, QStringLiteral("E"));
    add(list, 1003, QStringLiteral("D"));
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
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("G99999"), 1000000 + 99999), n - 1);
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("G40000"), 1040000), 40000);
    list.remove(40000);
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("G40000"), 1040000), -1);
    EXPECT_EQ(BuscarEmpleado(list, QStringLiteral("G99999"), 1099999), n - 2);
    EXPECT_EQ(list.text(n - 2), QStringLiteral("1099999"));
}

} // namespace
