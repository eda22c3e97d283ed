#include "truststore/renew_programs.h"

#include <chrono>

namespace trust {

std::int32_t run_deploy_hook(const std::string& command,
                             const std::vector<std::string>& environment, ProgramResult* result) {
    ProgramRun run;
    run.argv = {"sh", "-c", command};
    run.environment = environment;
    // A hook restarts services; some take their time, none should take ten minutes.
    run.timeout = std::chrono::minutes(10);
    return run_program(run, result);
}

namespace {

std::int32_t systemctl(std::vector<std::string> args, ProgramResult* result) {
    ProgramRun run;
    run.argv = {"systemctl", "--user"};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    return run_program(run, result);
}

} // namespace

timer_state set_renew_timer(bool install, std::string* message) {
    message->clear();
    if (find_program("systemctl").empty())
        return timer_state::no_user_systemd;
    ProgramResult result;
    // A machine without a user service manager (a container, a session
    // without systemd) answers this one with an error: say so plainly
    // rather than pass on systemctl's bus error.
    if (systemctl({"show-environment"}, &result) != 0)
        return timer_state::no_user_systemd;
    if (install)
        systemctl({"daemon-reload"}, &result);
    const std::int32_t rc =
        systemctl({install ? "enable" : "disable", "--now", kRenewTimer}, &result);
    if (rc == 0)
        return timer_state::done;
    *message = last_line(result);
    return timer_state::failed;
}

} // namespace trust
