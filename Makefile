# The two entry points: `make run` (optimised build, then play) and `make test` (sanitized debug build, then every test).
JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)
RELEASE_DIR := build/release
DEBUG_DIR := build/debug
ARGS ?=

.PHONY: deps run test bench release debug clean

deps:
	@scripts/install-deps

release: deps
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTOLVAN_SANITIZE=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

debug: deps
	@cmake -S . -B $(DEBUG_DIR) -DCMAKE_BUILD_TYPE=Debug -DTOLVAN_SANITIZE=ON >/dev/null
	@cmake --build $(DEBUG_DIR) -j $(JOBS)

run: release
	@scripts/run-game $(RELEASE_DIR)/tolvan-rider $(ARGS)

test: debug
	@cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 900

bench: release
	@scripts/run-benchmarks $(RELEASE_DIR)

clean:
	rm -rf build
