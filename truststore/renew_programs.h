#pragma once
// The programs a renewal starts: the user's deploy hook, run through the
// shell because users write shell there, and systemctl, which enables the
// daily renewal timer for the user.

#include <cstdint>
#include <string>
#include <vector>

#include "truststore/program.h"

namespace trust {

// Runs `command` with `sh -c`, the "NAME=value" entries added to its
// environment. Its output is kept in *result for the caller to pass on.
// 0 when it exited 0; a run_program code otherwise.
std::int32_t run_deploy_hook(const std::string& command,
                             const std::vector<std::string>& environment, ProgramResult* result);

// The timer's units, as the package installs them for every user.
inline constexpr char kRenewService[] = "certivane-renew.service";
inline constexpr char kRenewTimer[] = "certivane-renew.timer";

enum class timer_state : std::uint8_t {
    done,
    no_user_systemd, // no systemctl, or no service manager of the user's to talk to
    failed,          // systemctl refused: *message holds its last line
};

// `systemctl --user enable --now` (install) or `disable --now` (remove) of
// the renewal timer.
timer_state set_renew_timer(bool install, std::string* message);

} // namespace trust
