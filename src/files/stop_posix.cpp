// POSIX stops: one handler for SIGINT, SIGTERM and SIGHUP. It does what a
// signal handler may (unlink, signal, raise): the path it removes is kept
// ready in a static buffer, so nothing is allocated or formatted then.
#include "files/stop.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// A path that the system takes is shorter than PATH_MAX; a longer one was
// never created, so there is nothing to remove.
char unfinished[PATH_MAX];
std::atomic<bool> has_unfinished{false};
std::atomic<bool> held{false};
std::atomic<int> pending{0};

// Removes the unfinished file and ends the process by `signal` itself. Within
// the handler the signal is blocked: it is taken, now with its default
// action, as the handler returns.
void stop_now(int signal) {
    if (has_unfinished.load())
        ::unlink(unfinished);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void on_stop(int signal) {
    if (held.load()) {
        pending.store(signal);
        return;
    }
    stop_now(signal);
}

} // namespace

void catch_stops() {
    static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                  "a handler may only touch lock-free atomics");
    for (int signal : STOP_SIGNALS) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        // Calls that the signal interrupts go on: only the handler decides.
        action.sa_flags = SA_RESTART;
        action.sa_handler = on_stop;
        sigemptyset(&action.sa_mask);
        for (int other : STOP_SIGNALS)
            sigaddset(&action.sa_mask, other);
        struct sigaction before;
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

void hold_stops() {
    held.store(true);
}

void release_stops() {
    held.store(false);
    if (const int signal = pending.exchange(0))
        stop_now(signal);
}

void mark_unfinished(const std::string &path) {
    has_unfinished.store(false);
    if (path.empty() || path.size() >= sizeof unfinished)
        return;
    std::memcpy(unfinished, path.c_str(), path.size() + 1);
    has_unfinished.store(true);
}
