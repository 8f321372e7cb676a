// SPDX-License-Identifier: Apache-2.0
#include "platform/rtl/exception.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// What a box shows for a caught error: our own errors' messages as raised, others'
// what() read as UTF-8.
TEST(MessageOf, OwnErrorsByTheirMessageOthersByWhat)
{
    const QString text = QStringLiteral("Código de Nivel de Cargo no se encuentra Definido\rpara Este Empleado");
    EXPECT_EQ(orvane::messageOf(orvane::Exception(text)), text);
    EXPECT_EQ(orvane::messageOf(orvane::EDatabaseError(text)), text);
    EXPECT_EQ(orvane::messageOf(std::runtime_error("año inválido")), QStringLiteral("año inválido"));
}

} // namespace
