# `make run` and `make test` do the whole set-up on a fresh Debian 12 machine: they install
# the Debian packages that are missing, configure, build, then start Kestrix or run every test.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= 2
ARGS ?=
# ON in CI: a compiler warning fails the build.
WERROR ?= OFF

# What building and running the program takes (SVG icons need the SVG plugin); `make install`
# needs no more.
BUILD_PACKAGES := build-essential cmake ninja-build pkg-config qt6-base-dev qt6-qpa-plugins \
                  libgl-dev libqt6svg6 libre2-dev libfontconfig-dev
# The toolchains whose real messages the output window's tests read.
TOOLCHAIN_PACKAGES := clang sdcc gputils gcc-avr binutils-avr cppcheck python3
PACKAGES := $(BUILD_PACKAGES) libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-utils \
            fonts-dejavu-core desktop-file-utils clang-format dbus-daemon openbox icewm \
            icoutils xterm $(TOOLCHAIN_PACKAGES)

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

FUZZ_PACKAGES := clang libclang-rt-14-dev
CLANG_PACKAGES := clang
SCREENSHOT_PACKAGES := imagemagick adwaita-icon-theme
WINE_PACKAGES := wine wine64 gcc-mingw-w64-x86-64
WAYLAND_PACKAGES := weston xwayland qt6-wayland
WARM_BENCH_PACKAGES := libx11-dev libxdamage-dev
DEB_PACKAGES := dpkg-dev fakeroot lintian
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := Ini CommandLine ReplaceMacros CacheBitmap HostTools ProgramIcon WarmProtocol \
                OutputText OutputRun ShowWhen Questions ProjectTools OutputLinks OutputProblems

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps fuzz-deps configure build run test benches bench sanitize fuzz format format-check clean \
        install screenshots test-wine test-wayland test-clang bench-warm deb test-deb

all: build

deps:
	@$(MAKE) --no-print-directory install-packages WANTED="$(PACKAGES)"

fuzz-deps:
	@$(MAKE) --no-print-directory install-packages WANTED="$(PACKAGES) $(FUZZ_PACKAGES)"

install-packages:
	@missing=""; \
	for p in $(WANTED); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

# Configured every time (a second or less when nothing changed), so that WERROR and the
# build type always take effect.
configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKESTRIX_WERROR=$(WERROR)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Kestrix.ini beside the built program makes the build folder a portable copy.
run: build
	@[ -e $(BUILD_DIR)/Kestrix.ini ] || : >$(BUILD_DIR)/Kestrix.ini
	./$(BUILD_DIR)/kestrix $(ARGS)

# The program and its client, its desktop entry, icon and manual page under PREFIX (inside
# DESTDIR if set): a Release build of the two programs alone, in a folder of their own,
# installed stripped.
install:
	@$(MAKE) --no-print-directory install-packages WANTED="$(BUILD_PACKAGES)"
	# At -O2, as Debian builds its packages (dpkg-buildflags); gcc 12 at -O3 also warns of
	# overlapping copies in inlined string code that cannot happen.
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRIX_TESTS=OFF \
	  -DKESTRIX_BENCH=OFF -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
	cmake --build build-release -j $(JOBS) --target kestrix kestrix-client kestrix-run kestrix_docs
	DESTDIR="$(DESTDIR)" cmake --install build-release --prefix "$(PREFIX)" --strip

# A Debian package of the same files under /usr: build-release/kestrix_<version>_<arch>.deb,
# checked by lintian (an error fails the target). Install it with
# `apt-get install ./build-release/kestrix_*.deb`.
deb:
	@$(MAKE) --no-print-directory install-packages WANTED="$(BUILD_PACKAGES) $(DEB_PACKAGES)"
	# At -O2, as Debian builds its packages (dpkg-buildflags); gcc 12 at -O3 also warns of
	# overlapping copies in inlined string code that cannot happen.
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRIX_TESTS=OFF \
	  -DKESTRIX_BENCH=OFF -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
	cmake --build build-release -j $(JOBS) --target kestrix kestrix-client kestrix-run kestrix_docs
	cd build-release && rm -f kestrix_*.deb && cpack -G DEB >cpack.log || { cat cpack.log; exit 1; }
	lintian --fail-on error build-release/kestrix_*.deb

# The package installed on this machine with apt-get, its program run, and the install e2e
# run against it as a user would meet it; removed again afterwards, whatever the outcome.
test-deb: deb configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target recorder
	DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y ./build-release/kestrix_*_*.deb
	@status=0; \
	version=$$(/usr/bin/kestrix --version) && echo "$$version" && \
	  [ "$$version" = "kestrix $$(sed -n 's/^project(Kestrix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] || \
	  { echo "kestrix --version said: $$version"; status=1; }; \
	[ $$status = 0 ] && KESTRIX_INSTALLED=/usr bash tests/e2e/test_install.sh /usr/bin/kestrix \
	  $(BUILD_DIR)/recorder || status=1; \
	DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get remove -y kestrix >/dev/null; \
	exit $$status

# The README's pictures, taken of the real program on a private Xvfb.
screenshots: build
	@$(MAKE) --no-print-directory install-packages WANTED="$(SCREENSHOT_PACKAGES)"
	bash docs/screenshots.sh $(BUILD_DIR)/kestrix $(BUILD_DIR)/recorder docs/images

# Kestrix in a Wayland session: Weston nested in Xvfb, with Xwayland; not part of `test`.
test-wayland: build
	@$(MAKE) --no-print-directory install-packages WANTED="$(WAYLAND_PACKAGES)"
	bash tests/wayland/test_wayland.sh $(BUILD_DIR)/kestrix $(BUILD_DIR)/recorder

# Kestrix started by a Windows program under Wine; Wine is large, so this is not part of `test`.
test-wine: build
	@$(MAKE) --no-print-directory install-packages WANTED="$(WINE_PACKAGES)"
	bash tests/wine/test_wine.sh $(BUILD_DIR)/kestrix $(BUILD_DIR)/recorder

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The same tests built with clang, warnings as errors (gcc and clang warn about different
# things).
test-clang:
	@$(MAKE) --no-print-directory install-packages WANTED="$(PACKAGES) $(CLANG_PACKAGES)"
	cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DKESTRIX_WERROR=ON -DKESTRIX_BENCH=OFF
	cmake --build build-clang -j $(JOBS)
	ctest --test-dir build-clang --output-on-failure -j $(JOBS)

# The benchmarks and the bare Qt menu bench/time_to_menu.sh compares with, which a build alone
# leaves out.
benches: build
	cmake --build $(BUILD_DIR) --target benches -j $(JOBS)

bench: benches
	./$(BUILD_DIR)/kestrix_bench
	./$(BUILD_DIR)/kestrix_app_bench

# Time to the menu painted, warm (kestrix-client and a resident Kestrix) against cold.
bench-warm: build
	@$(MAKE) --no-print-directory install-packages WANTED="$(WARM_BENCH_PACKAGES)"
	bash bench/warm_to_menu.sh $(BUILD_DIR)

# The tests under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of their own.
sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRIX_SANITIZE=ON -DKESTRIX_BENCH=OFF \
	  -DKESTRIX_WERROR=$(WERROR)
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# Each libFuzzer target for FUZZ_SECONDS under ASan and UBSan, from the seed corpus in fuzz/
# (copied, so the repository's corpus stays as committed).
fuzz: fuzz-deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DKESTRIX_FUZZ=ON -DKESTRIX_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS) $(addprefix --target fuzz_,$(FUZZ_TARGETS))
	@set -e; for t in $(FUZZ_TARGETS); do \
	  corpus=build-fuzz/corpus/$$t; mkdir -p $$corpus; \
	  seeds=fuzz/corpus/$$(echo $$t | sed 's/\([a-z]\)\([A-Z]\)/\1_\2/g' | tr A-Z a-z); \
	  [ -d $$seeds ] && cp -n $$seeds/* $$corpus/ 2>/dev/null || true; \
	  echo "fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  if ! ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen ./build-fuzz/fuzz_$$t \
	      -max_total_time=$(FUZZ_SECONDS) -dict=fuzz/ini.dict -max_len=65536 -timeout=10 \
	      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/fuzz_$$t- \
	      $$corpus >build-fuzz/fuzz_$$t.log 2>&1; then \
	    tail -n 40 build-fuzz/fuzz_$$t.log; exit 1; \
	  fi; \
	  grep -E "^stat::(number_of_executed_units|peak_rss_mb)" build-fuzz/fuzz_$$t.log; \
	done

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails on any difference from the repository's .clang-format.
format-check: deps
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR) build-asan build-fuzz build-clang build-release
