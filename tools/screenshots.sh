#!/bin/sh
# Pictures of each tab of the real window at 1280x720 on Qt's offscreen
# platform, for the README: docs/screenshots/<tab>.png. Run again whenever the
# window changes. A throwaway CA with one issued certificate fills the Local
# CA tab and the viewer; nothing outside a temporary folder is touched.
#
#   tools/screenshots.sh [BUILD_DIR]     (default: build)
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
out="$top/docs/screenshots"

cmake --build "$build" --target test_window_layout certivane-cli
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" CERTIVANE_CA_DIR="$work/ca"
mkdir -p "$HOME"
cli="$build/cli/certivane-cli"
"$cli" ca init --cn "Certivane Development CA" >/dev/null
(cd "$work" && "$cli" issue localhost 127.0.0.1 >/dev/null)
# The viewer's root store, where its signature check looks for the issuer by
# its common name, so that the path ends at the CA.
mkdir -p "$work/RootCA"
cp "$work/ca/ca.crt" "$work/RootCA/Certivane Development CA.crt"

printf '{"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1280, "height": 720}]}\n' \
    >"$work/screen.json"
cd "$work"
QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" CERTIVANE_TEST_SCREEN=1280x720 \
    CERTIVANE_SCREENSHOTS="$out" CERTIVANE_SCREENSHOT_CERT="$work/localhost.crt" \
    "$build/tests/app/test_window_layout" screenshots
ls "$out"/*.png
