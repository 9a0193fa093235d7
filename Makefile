# corvane / velmora: the two set-up commands of the README and the benchmarks.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build run test bench format format-check clean

deps:
	bash scripts/install-deps.sh

configure:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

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

format:
	git ls-files '*.h' '*.cpp' | xargs -r clang-format -i

format-check:
	@files=$$(git ls-files '*.h' '*.cpp'); \
	if [ -n "$$files" ] && ! clang-format --dry-run --Werror $$files; then \
	  echo "Formatting differs: run 'make format'"; exit 1; fi

clean:
	rm -rf $(BUILD_DIR)
