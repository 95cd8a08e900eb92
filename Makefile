# `make run` and `make test` do the whole set-up on a fresh Debian 12 machine: they install
# the Debian packages that are missing, configure, build, then start Kestrix or run every test.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= 2
ARGS ?=

PACKAGES := build-essential cmake ninja-build pkg-config qt6-base-dev qt6-qpa-plugins \
            libgl-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-utils \
            fonts-dejavu-core desktop-file-utils

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

FUZZ_PACKAGES := clang libclang-rt-14-dev
SCREENSHOT_PACKAGES := imagemagick
WINE_PACKAGES := wine wine64 gcc-mingw-w64-x86-64
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := Ini CommandLine ReplaceMacros CacheBitmap HostTools

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps fuzz-deps configure build run test bench sanitize fuzz format clean install screenshots test-wine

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

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/kestrix $(ARGS)

# The program, its desktop entry, icon and manual page under PREFIX (inside DESTDIR if set).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# The README's pictures, taken of the real program on a private Xvfb.
screenshots: build
	@$(MAKE) --no-print-directory install-packages WANTED="$(SCREENSHOT_PACKAGES)"
	bash docs/screenshots.sh $(BUILD_DIR)/kestrix $(BUILD_DIR)/recorder docs/images

# Kestrix started by a Windows program under Wine; Wine is large, so this is not part of `test`.
test-wine: build
	@$(MAKE) --no-print-directory install-packages WANTED="$(WINE_PACKAGES)"
	bash tests/wine/test_wine.sh $(BUILD_DIR)/kestrix $(BUILD_DIR)/recorder

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD_DIR)/kestrix_bench
	./$(BUILD_DIR)/kestrix_app_bench

# The tests under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of their own.
sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRIX_SANITIZE=ON -DKESTRIX_BENCH=OFF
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

clean:
	rm -rf $(BUILD_DIR) build-asan build-fuzz
