#!/usr/bin/env bash
# The menu entry as file managers read it: valid for desktop-file-validate,
# it passes the opened file to the window (%f) and offers the window for
# certificates, PEM files and certificate requests ("Open with Certivane").
set -uo pipefail

entry=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate missing (desktop-file-utils)"; exit 1; }
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"

grep -qx 'Exec=certivane %f' "$entry" || fail "Exec does not pass the file: $(grep '^Exec=' "$entry")"
mime=$(sed -n 's/^MimeType=//p' "$entry")
for type in application/pkix-cert application/x-x509-ca-cert application/x-pem-file application/pkcs10; do
  [[ ";$mime" == *";$type;"* ]] || fail "MimeType lacks $type: '$mime'"
done

exit $((failures > 0))
