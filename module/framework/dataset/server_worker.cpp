// SPDX-License-Identifier: Apache-2.0
#include "module/framework/dataset/server_worker.h"

#include "module/framework/dialogs.h"
#include "server/backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <exception>
#include <future>
#include <optional>

namespace orvane {

// Runs jobs one at a time on a single worker thread while the calling thread waits for the result,
// so a call reads as synchronous. A job goes through a mutex-guarded queue as a shared Task; its
// exception travels back in the Task and is rethrown, partly translated, in the caller. On the
// application's thread a long wait turns into a nested event loop that polls the Task, shows a
// wait display, passes on a cancel and asks which lock is holding things up. A lock timeout comes
// back as a question to the user, and a retry runs the whole job again.
ECancelled::~ECancelled() = default;
EConnectionLost::~EConnectionLost() = default;

// Shared by the caller and the worker, so it outlives whichever lets go first: the worker still
// calls notify_all after the caller may have seen the end and returned. The worker writes error
// before it sets done under the mutex, so a caller that has seen done under that mutex may read
// error without locking.
struct ServerWorker::Task {
    std::function<void()> job;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> over{false}; // done, readable without the mutex
    std::exception_ptr error;
};

namespace {

// A short wait costs no event loop: most calls are done well within it.
constexpr auto kQuietWait = std::chrono::milliseconds(30);
// A walk hands over a call per contract, each done in microseconds: both threads look
// for a moment before they sleep, since waking a sleeping thread costs more than the call.
constexpr auto kSpin = std::chrono::microseconds(100);

// False only means that the time ran out, not that anything failed; both callers ignore the result
// and go on to a wait under a mutex that decides for real.
template<typename Ready> bool spinFor(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + kSpin;
    do {
        if (ready())
            return true;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < until);
    return ready();
}
// How often the waiting thread looks at the call, the Cancelar and the lock.
constexpr int kTickMs = 10;
// How often the lock waited for is asked about, once the wait is shown.
constexpr qint64 kProbeEveryMs = 2000;

// "la tabla de novedades": the tables a clerk knows by name, any other by its own.
QString tableText(const QString& table)
{
    // Only the part after the last dot is compared, in lower case: "PAY.NM_NOVED" gives
    // "nm_noved". A table not listed is shown with its full text as received.
    const QString name = table.section(QLatin1Char('.'), -1).toLower();
    if (name == QLatin1String("nm_noved"))
        return QStringLiteral("la tabla de novedades");
    if (name == QLatin1String("nm_contr"))
        return QStringLiteral("la tabla de contratos");
    if (name == QLatin1String("gn_usuar"))
        return QStringLiteral("la tabla de usuarios");
    if (name.isEmpty())
        return QStringLiteral("los datos que necesita");
    return QStringLiteral("la tabla %1").arg(table);
}

QString waitText(const server::LockWait& wait)
{
    QString text = QStringLiteral("Esperando a que otro usuario libere %1…").arg(tableText(wait.table));
    if (!wait.holder.isEmpty())
        text += QStringLiteral("\n(%1)").arg(wait.holder);
    return text;
}

} // namespace

ServerWorker::ServerWorker()
    : m_thread([this] { loop(); })
{
}

// Blocks until the running job and everything still queued are done, because the loop leaves only
// once the queue is empty.
ServerWorker::~ServerWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ServerWorker::loop()
{
    for (;;) {
        std::shared_ptr<Task> task;
        // m_queued is only a hint for spinning, read without the mutex; whether there is a task is
        // decided by m_tasks under m_mutex below.
        spinFor([this] { return m_queued.load(std::memory_order_acquire) > 0; });
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
            m_queued.fetch_sub(1, std::memory_order_relaxed);
        }
        try {
            // No exception may leave the thread function, which would end the process, so whatever
            // the job throws is kept for the caller.
            task->job();
        } catch (...) {
            task->error = std::current_exception();
        }
        {
            std::lock_guard lock(task->mutex);
            task->done = true;
        }
        task->over.store(true, std::memory_order_release);
        task->finished.notify_all();
    }
}

// Each attempt runs the job from its start, so a job must bear being repeated after a LockTimeout.
// Returning normally means that an attempt succeeded; refusing the retry ends in ECancelled.
void ServerWorker::run(server::Backend* backend, const QString& what, const std::function<void()>& job,
                       const std::function<void()>& cancel)
{
    for (;;) {
        QString lockText;
        try {
            runOnce(backend, what, job, &lockText, cancel);
            return;
        } catch (const server::LockTimeout& e) {
            const QString held =
                lockText.isEmpty() ? QStringLiteral("Otro usuario tiene bloqueados los datos que necesita.") : lockText;
            const int answer =
                MessageDlg(QStringLiteral("%1\nSe esperó el tiempo máximo y no se hizo nada: no se guardó "
                                          "ningún cambio.\n¿Esperar otra vez?\n\n%2")
                               .arg(held, e.message()),
                           MsgDlgType::Confirmation, mbRetry | mbCancel, 0);
            if (answer != mrRetry)
                throw ECancelled(QStringLiteral("Se dejó de esperar a que otro usuario liberara los datos."));
        }
    }
}

void ServerWorker::runOnce(server::Backend* backend, const QString& what, const std::function<void()>& job,
                           QString* lockText, const std::function<void()>& cancel)
{
    // Queueing here would deadlock: the only thread that could take the task would be the one
    // waiting for it. The job's exceptions then pass untranslated to the outer job.
    if (std::this_thread::get_id() == m_thread.get_id()) {
        job(); // a job's own call, already on the worker
        return;
    }
    // Done before the task is queued, so that it cannot wipe out a cancel meant for this call.
    if (backend)
        backend->clearInterrupt();
    auto task = std::make_shared<Task>();
    task->job = job;
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(task);
        m_queued.fetch_add(1, std::memory_order_release);
    }
    m_wake.notify_one();
    spinFor([&] { return task->over.load(std::memory_order_acquire); });
    const auto finishedWithin = [&](std::chrono::milliseconds wait) {
        std::unique_lock lock(task->mutex);
        return task->finished.wait_for(lock, wait, [&] { return task->done; });
    };
    QCoreApplication* app = QCoreApplication::instance();
    // Only the application's own thread can run the event loop and the display; any other thread
    // just blocks, with no display and no way to cancel.
    const bool eventThread = app && QThread::currentThread() == app->thread();
    bool cancelled = false;
    if (!finishedWithin(kQuietWait)) {
        if (!eventThread) {
            std::unique_lock lock(task->mutex);
            task->finished.wait(lock, [&] { return task->done; });
        } else {
            QElapsedTimer since;
            since.start();
            std::unique_ptr<WaitDisplay> display;
            std::future<std::optional<server::LockWait>> probe;
            // Starts one full period in the past so that the first probe goes out as soon as the
            // display is up: at 500 ms elapsed, 500 + 2000 is already past 2000.
            qint64 probedAt = -kProbeEveryMs;
            QString lockShown;
            QEventLoop events;
            QTimer tick;
            tick.setInterval(kTickMs);
            QObject::connect(&tick, &QTimer::timeout, &events, [&] {
                if (finishedWithin(std::chrono::milliseconds(0))) {
                    events.quit();
                    return;
                }
                if (!display && since.elapsed() >= kShowAfterMs) {
                    display = dialogService().beginWait(what);
                    events.quit(); // on again, now taking the user's input for the box
                    return;
                }
                if (!display)
                    return;
                // The flag lets the interrupt go out once, though this runs every 10 ms.
                // Cancelling does not end the wait: the loop goes on until the job itself
                // finishes, since the job may still be using what the caller lent it.
                if (display->cancelled() && !cancelled && (backend || cancel)) {
                    cancelled = true;
                    if (backend)
                        backend->interrupt();
                    else
                        cancel();
                }
                // Which lock, asked on the side: the answer may take a moment.
                if (backend && !probe.valid() && since.elapsed() - probedAt >= kProbeEveryMs) {
                    probedAt = since.elapsed();
                    probe = std::async(std::launch::async, [backend] { return backend->lockWait(); });
                }
                // get() leaves the future invalid, which is what allows the next probe; so there
                // is never more than one under way.
                if (probe.valid() && probe.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                    const std::optional<server::LockWait> wait = probe.get();
                    lockShown = wait ? waitText(*wait) : QString();
                    // Kept when a later probe finds no lock, unlike lockShown, so that the retry
                    // question can still name the last one seen.
                    if (wait)
                        *lockText = lockShown;
                }
                if (backend && backend->reconnecting())
                    display->setText(QStringLiteral("Sin conexión con el servidor; reintentando…"));
                else
                    display->setText(lockShown.isEmpty() ? what : lockShown);
            });
            tick.start();
            // Painting and timers go on; keys and clicks wait until the box is up,
            // which then takes them, modal, so that nothing else starts meanwhile.
            events.exec(QEventLoop::ExcludeUserInputEvents);
            // The first loop ends either because the job finished or because the display came up;
            // only the second case needs another loop, driven by the same timer.
            if (!finishedWithin(std::chrono::milliseconds(0)))
                events.exec(QEventLoop::AllEvents);
            tick.stop();
            if (probe.valid())
                probe.wait(); // bounded by the probe's own timeouts
            display.reset();
        }
    }
    // A job that finished without error counts as done even if the user cancelled meanwhile.
    if (!task->error)
        return;
    try {
        // The order of the handlers matters: a commit in doubt goes through untouched, even after
        // a cancel, so that the caller never takes it for a plain cancellation. Exceptions outside
        // these types also pass unchanged.
        std::rethrow_exception(task->error);
    } catch (const server::CommitInDoubt&) {
        throw;
    } catch (const server::ServerUnreachable& e) {
        if (cancelled)
            throw ECancelled(QStringLiteral("Se canceló la espera: %1").arg(what));
        throw EConnectionLost(
            QStringLiteral("Se perdió la conexión con el servidor y no se pudo restablecer.\n%1").arg(e.message()));
    } catch (const EDatabaseError& e) {
        if (cancelled)
            throw ECancelled(QStringLiteral("Se canceló la espera: %1").arg(what));
        throw;
    }
}

} // namespace orvane
