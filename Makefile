# corvane / velmora: the two set-up commands of the README and the benchmarks.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Warnings are errors in this developer build and in CI; `make WERROR=OFF` turns that off.
WERROR ?= ON
RELEASE_BUILD_DIR ?= build-release
VELMORA_BUILD_DIR ?= build-velmora

.PHONY: deps configure build run test bench release velmora-alone format format-check clean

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
