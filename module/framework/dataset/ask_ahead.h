// SPDX-License-Identifier: Apache-2.0
#pragma once

// A walk that opens one dataset once per step, with parameters it can tell before
// it gets there (the period of each contract, say). While an SAskAhead lives, the
// dataset's connection sends the queries of the steps ahead to the server, a
// bounded window of them, without waiting for one answer before sending the next;
// the dataset's open at a step takes the answer of the query sent for that step.
//
// Every step's query still runs on the server, once, for that step: only the moment
// it reaches the server moves, earlier by at most the window. An open that finds
// nothing sent for it (another step, other parameters, another query) goes to the
// server as ever, and a query sent for a step that opens nothing is dropped unread.
// So the walk sees what it would see asking one by one, errors and a connection
// lost included. Used from the thread that owns the dataset.

#include "module/framework/export.h"
#include "server/data_packet.h"

#include <QString>
#include <QVariantList>

#include <deque>
#include <functional>
#include <optional>

namespace orvane {

class SClientDataSet;
class SDCOMConnection;

class ORVANE_FRAMEWORK_EXPORT SAskAhead {
public:
    // The parameters step |step| will open the dataset with, or nothing when it will
    // not open it. Called for the steps ahead, in order, each at most once; it must
    // move no cursor.
    using ParamsOf = std::function<std::optional<QVariantList>(int step)>;

    // Steps are 0 to steps - 1. With no connection, or one that gains nothing from
    // asking ahead, nothing is sent and the walk asks as ever. Sends nothing yet.
    SAskAhead(SClientDataSet& dataSet, int steps, ParamsOf paramsOf);
    // Drops what was sent and not taken; never raises.
    ~SAskAhead();
    SAskAhead(const SAskAhead&) = delete;
    SAskAhead& operator=(const SAskAhead&) = delete;

    // The walk is at |step| (steps only go forward): what was sent for earlier steps
    // is dropped unread, and the window is filled again.
    void reach(int step);
    // The walk is about to wait on the clerk (a message box): answers on their way
    // could be out of date when it goes on, so they are dropped, and the server holds
    // nothing for the walk meanwhile. Later steps are asked afresh, the window
    // opening again one query at a time, so that a walk with many boxes wastes few.
    void pause();

private:
    friend class SDCOMConnection;
    // The answer for an open at the current step, when one was sent for it.
    std::optional<server::DataPacket> answerFor(const QString& provider, const QString& commandText,
                                                const QVariantList& params);
    // The connection's server went away: nothing more is sent or taken.
    void forgetServer();
    void dropAll();
    // Something failed on the way: nothing more is asked ahead.
    void giveUp();

    struct Sent {
        int step;
        QVariantList params;
    };
    SDCOMConnection* m_connection = nullptr;
    QString m_provider;
    QString m_commandText;
    int m_steps;
    ParamsOf m_paramsOf;
    int m_window = 0; // 0: inactive
    int m_depth = 0; // how many may be in flight now
    int m_current = -1;
    int m_next = 0; // the first step not yet considered
    std::deque<Sent> m_sent;
};

} // namespace orvane
