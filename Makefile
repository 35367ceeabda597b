# Front door of the build. `make run` shows the viewer on an example model,
# `make test` builds and runs every test, `make sanitize` runs them again
# under AddressSanitizer and UndefinedBehaviorSanitizer, `make bench` runs the
# benchmarks on a Release build (BENCH_ARGS passes --benchmark_* options).
BUILD ?= build
SAN_BUILD ?= build-sanitize
BENCH_BUILD ?= build-bench
BENCH_ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
EXAMPLE ?= examples/torus.rok

.PHONY: all deps configure build run test sanitize bench clean

all: build

deps:
	@bash tools/deps.sh build

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash tools/run-example.sh $(BUILD) $(EXAMPLE)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DMOXEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target moxel_bench
	$(BENCH_BUILD)/moxel_bench $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
