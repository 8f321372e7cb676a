// SPDX-License-Identifier: Apache-2.0
#pragma once

// A fixture whose PostgreSQL is reached through a PgRelay as well as directly. Base is
// a GoogleTest fixture over the tests' database, held as a TestDatabase in m_db. The
// relay is made once Base's SetUp has run (not when it skipped the test) and goes after
// Base's TearDown, so that nothing Base leaves open still talks through it. A test may
// put another relay in m_relay (one with a round trip, say); it goes the same way.

#include "tests/support/pg_relay.h"

#include <QString>

#include <memory>

namespace orvane::test {

template<class Base> class RelayedTest : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (Base::IsSkipped())
            return;
        m_relay = std::make_unique<PgRelay>(testServerHost(), testServerPort());
    }

    void TearDown() override
    {
        Base::TearDown();
        m_relay.reset();
    }

    // The test database's connection string, through m_relay.
    QString relayedAlias() const { return aliasThrough(*m_relay, this->m_db->params().alias); }

    std::unique_ptr<PgRelay> m_relay;
};

} // namespace orvane::test
