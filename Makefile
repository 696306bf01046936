# The two set-up commands: `make run` and `make test`. Both install missing Debian packages,
# then configure (once) and build incrementally.
PRESET ?= release
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: all deps configure build fuzzers run test test-sanitize bench clean

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake --preset $(PRESET)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@./scripts/run.sh $(BUILD_DIR)

# The fuzzers are built by clang in build/fuzz; CTest runs each for a bounded time with the rest.
# No test may hang CI: ten minutes at most unless a test sets its own limit.
test: build fuzzers
	ctest --test-dir $(BUILD_DIR) --output-on-failure --timeout 600 -j $(JOBS)

test-sanitize:
	$(MAKE) test PRESET=sanitize

bench: build
	@./scripts/bench.sh $(BUILD_DIR)

build/fuzz/build.ninja:
	cmake --preset fuzz

fuzzers: deps build/fuzz/build.ninja
	cmake --build build/fuzz --target fuzzers -j $(JOBS)

clean:
	rm -rf build
