# make run   — install what is missing, build, start the application (and a venue server)
# make demo  — a venue server, a console and a display on this machine
# make test  — install what is missing, build, run every test (unit, widget, integration, server,
#              and the Windows pieces cross-compiled and run under Wine)
# make deb   — build the Debian package, install it, start it under Xvfb, remove it
PRESET ?= default
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: run demo test deps build bench screenshots format clean deb

deps:
	@scripts/install-deps

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

# Starts the venue server in the background when none answers at the configured address.
run: build
	@scripts/run-app $(BUILD_DIR)

# The venue server, a console and a display, in the example event's first room.
demo: build
	@scripts/demo $(BUILD_DIR)

test: build
	@scripts/check-layers --self-test
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	@JOBS=$(JOBS) scripts/windows-tests
	@scripts/run-fuzz 20
	@if [ -f server/package.json ]; then cd server && CUEWISE_BINARY_DIR=$(abspath $(BUILD_DIR)) npm test; fi

bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)
	@scripts/run-bench build/release

deb: deps
	@JOBS=$(JOBS) scripts/check-deb

screenshots: build
	@scripts/screenshots

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
