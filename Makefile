# The two entry points: `make run` (optimised build, then play) and `make test` (sanitized debug build, then every test).
JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)
RELEASE_DIR := build/release
WEB_DIR := build/web
WEB_DEPS_DIR := build/web-deps
WEB_JOBS ?= 6
DEBUG_DIR := build/debug
ARGS ?=

.PHONY: deps run test bench release debug web clean

deps:
	@scripts/install-deps

release: deps
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTOLVAN_SANITIZE=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

debug: deps
	@cmake -S . -B $(DEBUG_DIR) -DCMAKE_BUILD_TYPE=Debug -DTOLVAN_SANITIZE=ON >/dev/null
	@cmake --build $(DEBUG_DIR) -j $(JOBS)

# The browser build: SDL2 and Bullet built once for the browser (kept in $(WEB_DEPS_DIR)), then the
# game as WebAssembly with its data file and page in $(WEB_DIR).
web: deps
	@JOBS=$(WEB_JOBS) scripts/build-web-deps $(WEB_DEPS_DIR)
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_DIR) -DCMAKE_BUILD_TYPE=Release -DTOLVAN_WEB_DEPS=$(CURDIR)/$(WEB_DEPS_DIR)/prefix >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build $(WEB_DIR) -j $(WEB_JOBS)

run: release
	@scripts/run-game $(RELEASE_DIR)/tolvan-rider $(ARGS)

test: debug web
	@cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 900

bench: release web
	@scripts/run-benchmarks $(RELEASE_DIR)

clean:
	rm -rf build
