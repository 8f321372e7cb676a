// SPDX-License-Identifier: Apache-2.0
#pragma once

// Every call to the application server runs on a thread of its own, so that the
// thread of the windows never waits on the database: it keeps painting and firing
// its timers while it holds back the user's input, and past about half a second it
// shows what it waits for, with a Cancelar that stops the call for real.

#include "module/framework/export.h"
#include "platform/rtl/exception.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane {

namespace server {
class Backend;
}

// The user stopped the wait; nothing the call did inside a transaction stays.
class ORVANE_FRAMEWORK_EXPORT ECancelled : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    ~ECancelled() override;
};

// The connection to the server was lost and could not be made again.
class ORVANE_FRAMEWORK_EXPORT EConnectionLost : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    ~EConnectionLost() override;
};

class ORVANE_FRAMEWORK_EXPORT ServerWorker {
public:
    ServerWorker();
    ~ServerWorker();
    ServerWorker(const ServerWorker&) = delete;
    ServerWorker& operator=(const ServerWorker&) = delete;

    // Runs |job| on the worker thread and returns when it is done, raising what it
    // raised. |backend| (may be null, as before a connection is made) is the one the
    // job uses: a Cancelar interrupts it, and it tells which lock the job waits for.
    // |what| is shown after kShowAfterMs ("Guardando 18.000 novedades…"). A lock held
    // by another session past its bound is told to the user with who holds it, who
    // may wait again (the job runs again) or not (ECancelled). After a Cancelar, the
    // job's error is ECancelled, but for a commit whose outcome is unknown
    // (server::CommitInDoubt), which is raised as it is. Without a backend (a server
    // in another process), a Cancelar calls |cancel| instead, when given.
    void run(server::Backend* backend, const QString& what, const std::function<void()>& job,
             const std::function<void()>& cancel = {});

    // Where the wait is shown from.
    static constexpr int kShowAfterMs = 500;

private:
    struct Task;
    void runOnce(server::Backend* backend, const QString& what, const std::function<void()>& job, QString* lockText,
                 const std::function<void()>& cancel);
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Task>> m_tasks;
    bool m_stop = false;
    std::atomic<int> m_queued{0}; // tasks handed over and not yet taken: read while spinning
    std::thread m_thread;
};

} // namespace orvane
