#pragma once
// Interrupts during a job: the first SIGINT, SIGTERM or SIGHUP asks the job
// to stop between its steps, so that no file is left half-written; a
// second one ends the process at once.

#include <array>
#include <atomic>
#include <csignal>

// Raised by the first interrupt while a guard is in place.
std::atomic<bool>& interrupted();

class InterruptGuard {
  public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

  private:
    static constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, 3> previous_{};
};
