#!/usr/bin/env bash
# The window's two options answer on the terminal without starting the GUI:
# no display is offered, so any attempt to open the window would abort.
set -uo pipefail

program=$1 version=$2
export QT_QPA_PLATFORM=xcb
unset DISPLAY WAYLAND_DISPLAY
failures=0
errfile=$(mktemp)
trap 'rm -f "$errfile"' EXIT

# args | expected status | expected standard output (regex) | expected standard error (regex)
cases=(
  "--version|0|^certivane ${version//./\\.}$|^$"
  "--help|0|^Usage: certivane \[OPTION\]|^$"
  "--bogus|2|^$|^certivane: unexpected argument '--bogus'"
  "--version extra|2|^$|^certivane: unexpected argument 'extra'"
  "file.crt extra|2|^$|^certivane: unexpected argument 'extra'"
  "--version file.crt|2|^$|^certivane: unexpected argument 'file.crt'"
)
for row in "${cases[@]}"; do
  IFS='|' read -r args status out_re err_re <<<"$row"
  # shellcheck disable=SC2086 # the arguments are split on purpose
  out=$("$program" $args 2>"$errfile"); got=$?
  err=$(<"$errfile")
  if [[ $got != "$status" || ! $out =~ $out_re || ! $err =~ $err_re ]]; then
    echo "FAIL: certivane $args: status $got, stdout '$out', stderr '$err'"
    failures=$((failures + 1))
  fi
done

# One file is what a file manager's "Open with" passes: the window opens
# (offscreen here) and stays until closed, whatever the file holds.
QT_QPA_PLATFORM=offscreen timeout 3 "$program" /nonexistent/file.crt >/dev/null 2>"$errfile"
got=$?
if [[ $got != 124 ]] || grep -q 'unexpected argument' "$errfile"; then
  echo "FAIL: certivane FILE: status $got (expected the window to run), stderr '$(<"$errfile")'"
  failures=$((failures + 1))
fi

# An answer that cannot be written is not a success.
if "$program" --version >/dev/full 2>/dev/null; then
  echo "FAIL: certivane --version reports success on a full disk"
  failures=$((failures + 1))
fi

exit $((failures > 0))
