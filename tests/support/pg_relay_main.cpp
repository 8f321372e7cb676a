// SPDX-License-Identifier: Apache-2.0
// orvane-pg-relay: the tests' relay (pg_relay.h) as a process, for end-to-end scripts
// that need a network fault between a program and the tests' PostgreSQL cluster
// (ORVANE_TEST_PG). Prints the port it listens on, then takes commands on standard
// input, one a line, until it ends or says "quit":
//   arm FAULT [refuse]   drop-commit | drop-commit-reply | hold-commit; refuse: every
//                        connection after the fault is refused
//   refuse on|off        connections refused, or not
//   release              ends the server sessions that hold-commit kept open
//   fired                prints "yes" or "no"

#include "tests/support/pg_relay.h"

#include <iostream>
#include <map>
#include <sstream>
#include <string>

int main()
{
    using orvane::test::PgRelay;
    PgRelay relay(orvane::test::testServerHost(), orvane::test::testServerPort());
    std::cout << relay.port() << std::endl;
    const std::map<std::string, PgRelay::Fault> faults = {
        {"drop-commit", PgRelay::Fault::DropCommit},
        {"drop-commit-reply", PgRelay::Fault::DropCommitReply},
        {"hold-commit", PgRelay::Fault::HoldCommit},
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, argument, more;
        words >> command >> argument >> more;
        if (command == "quit")
            break;
        if (command == "arm" && faults.count(argument))
            relay.arm(faults.at(argument), more == "refuse");
        else if (command == "refuse")
            relay.setRefusing(argument == "on");
        else if (command == "release")
            relay.releaseHeld();
        else if (command == "fired")
            std::cout << (relay.fired() ? "yes" : "no") << std::endl;
        else
            std::cerr << "orvane-pg-relay: unknown command: " << line << std::endl;
    }
    return 0;
}
