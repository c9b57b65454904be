# SPDX-License-Identifier: GPL-3.0-or-later
# Entry points. Every target installs what it needs first.
.PHONY: run test check lint test-thread test-package package bench fuzz install format deps test-deps package-deps release-build test-configure test-build clean

RELEASE_DIR := build/release
TEST_DIR    := build/test
TSAN_DIR    := build/tsan
PACKAGE_DIR := build/package
JOBS        ?= $(shell nproc)

# The test trees are rebuilt often, from clones in other folders too: ccache
# with paths taken relative to the checkout, and the build folder left out of
# what it compares (debug info may then name another clone's folder).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
CACHED := -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache

# Building and running; the tests and benchmarks need more on top.
deps:
	bash scripts/install-deps run

test-deps:
	bash scripts/install-deps run test

package-deps:
	bash scripts/install-deps run package

release-build: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: release-build
	bash scripts/run-player $(RELEASE_DIR)

# The drive tests run the release build's program as well (only the program is
# built there): a crash inside a library can be invisible to the sanitizers.
test-configure: test-deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CACHED) \
	  -DSONAVEL_TESTS=ON -DSONAVEL_WERROR=ON -DSONAVEL_SANITIZE=address \
	  -DSONAVEL_RELEASE_BINARY=$(CURDIR)/$(RELEASE_DIR)/sonavel

test-build: test-configure
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CACHED)
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target sonavel
	cmake --build $(TEST_DIR) -j $(JOBS)

# Every test a developer runs: unit, device, drive and desktop tests under the
# sanitizers, the device tests again on PipeWire's server. Nothing outside the
# build tree changes but the packages the tests need.
test: test-build
	bash scripts/run-tests $(TEST_DIR)
	SONAVEL_SOUND_SERVER=pipewire bash scripts/run-tests $(TEST_DIR) -L cdaudio_device

# The unit tests alone, for the edit-build-test round: only they are built.
check: test-configure
	cmake --build $(TEST_DIR) -j $(JOBS) --target unit-tests
	bash scripts/run-tests $(TEST_DIR) -LE '_device$$|^desktop$$' -j $(JOBS)

# The formatting, clang-tidy (.clang-tidy) over the program's own sources with
# the test tree's compile commands, the layer table of docs/ARCHITECTURE.md
# against the build's, and the shell scripts, as CI checks them.
lint: test-configure
	bash scripts/install-deps format
	git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run -Werror
	run-clang-tidy -quiet -p $(TEST_DIR) -j $(JOBS) '$(CURDIR)/(src|lookup|tools)/.*\.cpp$$' \
	  > $(TEST_DIR)/clang-tidy.log 2>&1 || { grep -v 'warnings generated' $(TEST_DIR)/clang-tidy.log >&2; exit 1; }
	bash scripts/check-architecture-map $(TEST_DIR)
	@missing=$$(git ls-files '*.cpp' '*.h' '*.c' '*.sh' '*.py' '*.cmake' '*CMakeLists.txt' | \
	  xargs grep -L 'SPDX-License-Identifier: GPL-3.0-or-later'); \
	  [ -z "$$missing" ] || { echo "without the licence's SPDX line: $$missing" >&2; exit 1; }
	git ls-files 'scripts/*' 'tests/e2e/*.sh' 'tests/package/*.sh' .ci/run | \
	  xargs grep -l '^#!/usr/bin/env bash' | xargs shellcheck -x -P SCRIPTDIR -S warning

# The device tests again under ThreadSanitizer: the reader and sink threads.
test-thread: test-deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CACHED) \
	  -DSONAVEL_TESTS=ON -DSONAVEL_WERROR=ON -DSONAVEL_SANITIZE=thread
	cmake --build $(TSAN_DIR) -j $(JOBS) --target test_cdaudio_device
	bash scripts/run-tests $(TSAN_DIR) -L cdaudio_device

# The Debian package: a release build with Debian's hardening flags, stripped
# by CPack; the .deb is left in $(PACKAGE_DIR).
package: package-deps
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cd $(PACKAGE_DIR) && cpack

# Checks the package with lintian, installs it with dpkg, plays a disc with the
# installed program and removes it again. Needs root, as dpkg does, and
# changes the machine while it runs: a system group, /usr, /var/lib/sonavel.
test-package: test-deps package
	bash tests/package/test_package.sh $(PACKAGE_DIR)

# libFuzzer on what reads a disc image before libcdio does, for 60 s, built
# with clang in its own tree.
fuzz: test-deps
	JOBS=$(JOBS) bash scripts/run-fuzz build/fuzz 60

bench: test-deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONAVEL_TESTS=ON
	cmake --build build/bench -j $(JOBS)
	bash scripts/run-benchmarks build/bench

install: release-build
	DESTDIR=$(DESTDIR) cmake --install $(RELEASE_DIR) --prefix $(or $(PREFIX),/usr/local)

format:
	bash scripts/install-deps format
	find src tests tools bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
