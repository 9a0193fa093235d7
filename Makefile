# corvane / velmora: the two set-up commands of the README and the benchmarks.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Warnings are errors in this developer build and in CI; `make WERROR=OFF` turns that off.
WERROR ?= ON
RELEASE_BUILD_DIR ?= build-release
VELMORA_BUILD_DIR ?= build-velmora
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 180

.PHONY: deps configure build run test bench fuzz release velmora-alone format format-check clean

deps:
	bash scripts/install-deps.sh

configure:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DCORVANE_WERROR=$(WERROR)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds and starts corvane; its files (memories.db, settings, history) live in run/.
run: deps build
	mkdir -p run
	cd run && ../$(BUILD_DIR)/corvane/src/main/corvane

test: deps build format-check
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: deps build
	bash scripts/run-benchmarks.sh $(BUILD_DIR)
	FUZZ_SECONDS=20 FUZZ_WORK_DIR=$(BUILD_DIR)/fuzz-work bash scripts/run-fuzz.sh $(BUILD_DIR)

# The fuzz targets, FUZZ_SECONDS each, outside the test suite: with libFuzzer when clang
# and its fuzzer runtime (libclang-rt-14-dev) are installed, else with their own random
# driver (g++).
fuzz: deps
	@dir=$(FUZZ_BUILD_DIR); \
	if echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' | \
	    clang++ -x c++ -fsanitize=fuzzer - -o /dev/null >/dev/null 2>&1 && \
	  cmake -S . -B $$dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=OFF \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_BUILD_BENCH=OFF \
	    -DCORVANE_FUZZ_ENGINE=libfuzzer \
	    "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined" \
	    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" && \
	  cmake --build $$dir -j $(JOBS) --target serial_session_push_fuzz; then :; else \
	  echo "fuzz: no libFuzzer build here (clang missing or failed): the random driver (g++) runs"; \
	  dir=$(FUZZ_BUILD_DIR)-driver; \
	  cmake -S . -B $$dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=OFF \
	    -DCORVANE_BUILD_BENCH=OFF -DCORVANE_FUZZ_ENGINE=driver && \
	  cmake --build $$dir -j $(JOBS) --target serial_session_push_fuzz || exit 1; \
	fi; \
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzz.sh $$dir

# The optimised build a user or a packager makes (build only, no test run).
release: deps
	cmake -S . -B $(RELEASE_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCORVANE_WERROR=$(WERROR)
	cmake --build $(RELEASE_BUILD_DIR) -j $(JOBS)

# velmora configured and built on its own, outside the suite.
velmora-alone: deps
	cmake -S velmora -B $(VELMORA_BUILD_DIR) -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF \
	  -DVELMORA_WERROR=$(WERROR)
	cmake --build $(VELMORA_BUILD_DIR) -j $(JOBS)

format:
	git ls-files '*.h' '*.cpp' | xargs -r clang-format -i

format-check:
	@files=$$(git ls-files '*.h' '*.cpp'); \
	if [ -n "$$files" ] && ! clang-format --dry-run --Werror $$files; then \
	  echo "Formatting differs: run 'make format'"; exit 1; fi

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_BUILD_DIR) $(VELMORA_BUILD_DIR)
