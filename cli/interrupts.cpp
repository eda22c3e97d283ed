/*
 * For as long as a guard lives, SIGINT, SIGTERM and SIGHUP run a handler that only sets a flag,
 * which interrupted() hands to the job; the destructor puts back the actions the constructor
 * saved.
 */
#include "cli/interrupts.h"

namespace {

std::atomic<bool> g_interrupted{false};
// Being lock-free makes the store from inside the signal handler safe.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_interrupt(int) {
    g_interrupted.store(true);
}

} // namespace

std::atomic<bool>& interrupted() {
    return g_interrupted;
}

InterruptGuard::InterruptGuard() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    // SA_RESETHAND: the second interrupt meets the default action.
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &action, &previous_[i]);
}

InterruptGuard::~InterruptGuard() {
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &previous_[i], nullptr);
}
