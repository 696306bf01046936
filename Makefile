# The two set-up commands: `make run` and `make test`. Both install missing Debian packages,
# then configure (once) and build incrementally.
PRESET ?= release
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-sanitize bench fuzz clean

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

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitize:
	$(MAKE) test PRESET=sanitize

bench: build
	@./scripts/bench.sh $(BUILD_DIR)

fuzz:
	$(MAKE) build PRESET=fuzz

clean:
	rm -rf build
