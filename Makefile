# Entry points. Every target installs what it needs first.
.PHONY: run test test-thread bench install format deps test-deps release-build test-build clean

RELEASE_DIR := build/release
TEST_DIR    := build/test
TSAN_DIR    := build/tsan
JOBS        ?= $(shell nproc)

# Building and running; the tests and benchmarks need more on top.
deps:
	bash scripts/install-deps run

test-deps:
	bash scripts/install-deps run test

release-build: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: release-build
	bash scripts/run-player $(RELEASE_DIR)

test-build: test-deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DSONAVEL_TESTS=ON -DSONAVEL_WERROR=ON -DSONAVEL_SANITIZE=address
	cmake --build $(TEST_DIR) -j $(JOBS)

test: test-build
	bash scripts/run-tests $(TEST_DIR)
	$(MAKE) test-thread

# The device tests again under ThreadSanitizer: the reader and sink threads.
test-thread: test-deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DSONAVEL_TESTS=ON -DSONAVEL_WERROR=ON -DSONAVEL_SANITIZE=thread
	cmake --build $(TSAN_DIR) -j $(JOBS) --target test_cdaudio_device
	TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan.supp second_deadlock_stack=1 exitcode=66" \
	  bash scripts/run-tests $(TSAN_DIR) -L cdaudio_device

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
