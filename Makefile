# Thin front end over CMake. Every target installs what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The host's published SDK, where CI and developers have it beside the clone: the 64-bit plug-in
# is then also built and tested against it. HOST_SDK= leaves it out.
HOST_SDK ?= $(wildcard ../shared/host-sdk)

.PHONY: all deps configure build test demo gui bench clean format sanitize fuzz

all: build

deps:
	bash scripts/deps.sh

configure: deps
	cmake --preset release -B $(BUILD) -DQUARRY_HOST_SDK=$(abspath $(HOST_SDK)) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	@[ -n "$(HOST_SDK)" ] || echo "No published host SDK in ../shared/host-sdk: the plug-in's build against it and its tests are skipped."
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 900

demo: build
	bash scripts/demo.sh $(BUILD)

# The main window over the bundled sample (its database beside it in the build folder).
gui: build
	$(BUILD)/bin/quarry-host $(BUILD)/samples/quarry-sample

bench: build
	bash scripts/bench.sh $(BUILD)

# The suite under ASan+UBSan, the concurrency tests under TSan (build-rel-asan, build-rel-tsan).
sanitize: deps
	JOBS=$(JOBS) bash scripts/sanitize.sh

# Every fuzzer for FUZZ_SECONDS (default 60) each (build-rel-fuzz).
fuzz: deps
	JOBS=$(JOBS) bash scripts/fuzz.sh

format:
	git ls-files '*.c' '*.h' '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
