# The two commands: `make run` and `make test`. Both first make sure the
# Debian packages the build needs are present, then drive CMake.
# `make package` builds the Debian package of the program.

PACKAGES := cmake ninja-build g++ make pkg-config \
	qt6-base-dev qt6-base-dev-tools libgl-dev \
	libgtest-dev libgmock-dev libbenchmark-dev libgmp-dev libssl-dev \
	libcli11-dev nlohmann-json3-dev ccache libboost-dev libboost-system-dev \
	openssl python3 python3-cryptography python3-ecdsa gnutls-bin ca-certificates xvfb xauth valgrind \
	chromium libnss3-tools default-jdk-headless ca-certificates-java curl \
	clang libclang-rt-14-dev llvm-14 \
	libsqlite3-dev sqlite3 libpq-dev postgresql \
	faketime systemd dbus certbot lego pebble golang-go \
	dpkg-dev file help2man desktop-file-utils appstream lintian

PRESET ?= default
BUILD  := build
# The compiler cache takes paths relative to this folder, so that every clone
# shares its entries (the sanitizer build's debug information would otherwise
# tie each entry to its clone's folder); the precompiled headers need the
# looser checks.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 60

.PHONY: run test test-sanitize fuzz bench package build configure deps clean

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:" $$missing; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing packages. Run as root:"; \
	    echo "  apt-get update && apt-get install -y" $$missing; \
	    exit 1; \
	  fi; \
	fi

$(BUILD)/build.ninja:
	cmake --preset $(PRESET)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build --preset $(PRESET)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found; starting under xvfb-run."; \
	  xvfb-run -a $(BUILD)/app/certivane; \
	else \
	  $(BUILD)/app/certivane; \
	fi

test: build
	ctest --preset $(PRESET) -j2

test-sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize -j2

# libFuzzer targets, each run FUZZ_SECONDS from its seeds. They live in the
# sanitizer build (clang, ASan, UBSan), which compiles the core once for its
# tests and for them.
fuzz: deps
	cmake --preset sanitize
	cmake --build --preset fuzz
	fuzz/run.sh build-sanitize $(FUZZ_SECONDS)

bench: configure
	cmake --build --preset $(PRESET) --target run_benches

# CPack over the finished build: build/certivane_<version>_<arch>.deb
package: build
	cmake --build --preset $(PRESET) --target package

clean:
	rm -rf build build-sanitize
