#!/usr/bin/env bash
# Builds the Debian package from the existing build tree (CPack installs what
# is built, it compiles nothing), then checks what the package carries, runs
# the desktop validators and lintian, and runs the programs from the unpacked
# package.
set -uo pipefail

cpack=$1 build=$2 version=$3 app_id=$4
shift 4
programs=("$@")

missing=()
for tool in "$cpack" dpkg-deb dpkg-shlibdeps file desktop-file-validate appstreamcli lintian \
  help2man openssl; do
  command -v "$tool" >/dev/null || missing+=("$(basename "$tool")")
done
if ((${#missing[@]})); then
  echo "SKIPPED: packaging tools missing: ${missing[*]} ('make deps' installs them)"
  exit 77
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
has_program() {
  local p
  for p in "${programs[@]}"; do [[ $p == "$1" ]] && return 0; done
  return 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
deb=$work/out/certivane_${version}_$(dpkg --print-architecture).deb
if [[ ! -f $deb ]]; then
  ls -l "$work/out"
  echo "FAIL: no $(basename "$deb")"
  exit 1
fi

# Exactly these files: no headers, static libraries, tests or build leftovers.
expected=(
  ./usr/share/applications/certivane.desktop
  ./usr/share/doc/certivane/changelog.gz
  ./usr/share/doc/certivane/copyright
  ./usr/share/icons/hicolor/256x256/apps/certivane.png
  ./usr/share/icons/hicolor/scalable/apps/certivane.svg
  "./usr/share/metainfo/$app_id.metainfo.xml"
)
for p in "${programs[@]}"; do
  expected+=("./usr/bin/$p" "./usr/share/man/man1/$p.1.gz")
done
# The window reaches the system trust store through pkexec and this action.
if has_program certivane-cli; then
  expected+=("./usr/share/polkit-1/actions/$app_id.policy")
  # The daily renewal that `certivane-cli renew --install-timer` turns on.
  expected+=(./usr/lib/systemd/user/certivane-renew.service
    ./usr/lib/systemd/user/certivane-renew.timer)
fi
listing=$(dpkg-deb -c "$deb")
actual=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [[ $actual != "$wanted" ]]; then
  fail "package contents differ from the expected files:"
  diff <(echo "$wanted") <(echo "$actual")
fi
if awk '$2 != "root/root"' <<<"$listing" | grep -q .; then
  fail "files not owned by root:"
  awk '$2 != "root/root"' <<<"$listing"
fi

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == certivane ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', the build says $version"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@]+@[^@]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
[[ -n $(field Section) ]] || fail "no Section"
[[ -n $(field Description) ]] || fail "no Description"
# Computed by dpkg-shlibdeps from the binaries, never written by hand.
for lib in libc6 libstdc++6 libqt6widgets6; do
  [[ $(field Depends) =~ (^|, )"$lib (" ]] || fail "Depends lacks $lib: '$(field Depends)'"
done

root=$work/root
dpkg-deb -x "$deb" "$root"

desktop-file-validate "$root/usr/share/applications/certivane.desktop" ||
  fail "desktop-file-validate rejects certivane.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli rejects the metainfo file"
if has_program certivane-cli; then
  grep -q '<annotate key="org.freedesktop.policykit.exec.path">/usr/bin/certivane-cli</annotate>' \
    "$root/usr/share/polkit-1/actions/$app_id.policy" ||
    fail "the polkit action does not name /usr/bin/certivane-cli"
fi
png=$(file -b "$root/usr/share/icons/hicolor/256x256/apps/certivane.png")
[[ $png == "PNG image data, 256 x 256,"* ]] || fail "the 256x256 icon is: $png"

# Warnings and infos are printed for the record; only errors fail.
echo "lintian:"
lintian --display-info --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' |
  sed 's/^/  /'
((PIPESTATUS[0] == 0)) || fail "lintian reports errors"

for p in "${programs[@]}"; do
  page=$(gzip -dc "$root/usr/share/man/man1/$p.1.gz")
  [[ $page == *".TH ${p^^} \"1\""* && $page == *"$p $version"* ]] ||
    fail "manual page of $p lacks its title or version"
done

reported=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/certivane" --version)
[[ $reported == "certivane $version" ]] || fail "certivane --version says '$reported'"

if has_program certivane-cli; then
  cli=$root/usr/bin/certivane-cli
  reported=$("$cli" --version)
  [[ $reported == "certivane-cli $version" ]] || fail "certivane-cli --version says '$reported'"
  page=$(gzip -dc "$root/usr/share/man/man1/certivane-cli.1.gz")
  [[ $page == *selfsign* ]] || fail "the manual page of certivane-cli does not name selfsign"
  if "$cli" selfsign --cn package.test --key-out "$work/key.pem" --cert-out "$work/cert.pem"; then
    subject=$(openssl x509 -in "$work/cert.pem" -noout -subject 2>&1)
    [[ $subject == *"CN = package.test"* ]] || fail "the packaged selfsign wrote: $subject"
    openssl rsa -in "$work/key.pem" -check -noout >/dev/null 2>&1 ||
      fail "the packaged selfsign wrote a key that openssl rejects"
  else
    fail "the packaged certivane-cli selfsign failed"
  fi
fi

exit $((failures > 0))
