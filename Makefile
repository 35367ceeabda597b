# Front door of the build. `make run` shows the viewer on an example model,
# `make test` builds and runs every test, `make sanitize` runs them again
# under AddressSanitizer and UndefinedBehaviorSanitizer, `make bench` runs the
# benchmarks on a Release build (BENCH_ARGS passes --benchmark_* options),
# `make bench-convert` times the converter on meshes of 100k and 1M faces
# in each format of its fast readers,
# `make fuzz` runs every fuzz target for FUZZ_SECONDS (clang, libFuzzer),
# `make install PREFIX=/usr/local` installs the programs, their manual pages,
# the desktop entry, MIME type and thumbnailer, and the example models.
BUILD ?= build
SAN_BUILD ?= build-sanitize
BENCH_BUILD ?= build-bench
BENCH_ARGS ?=
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_PROCS ?= 1
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
EXAMPLE ?= examples/torus.rok
PREFIX ?= /usr/local

.PHONY: all deps configure build run test sanitize bench bench-convert fuzz install clean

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
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target moxel_bench
	$(BENCH_BUILD)/moxel_bench $(BENCH_ARGS)

bench-convert: build
	cmake --build $(BUILD) -j $(JOBS) --target peak_rss make_torus
	bash tools/bench-convert.sh $(BUILD)

fuzz: deps
	@bash tools/deps.sh fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMOXEL_FUZZ=ON \
	  -DMOXEL_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_PROCS)

# The manual pages name the folder of the examples, so the build is
# configured for PREFIX first; then what is installed is built (DESTDIR is
# honoured for staged installs). PREFIX reaches CMake as one word, quoted
# for the shell, so that a folder such as "/opt/my tools" is installed into
# as it is named; one with a ';' is refused, as CMake would take it for a
# list of folders.
shell_quote = '$(subst ','\'',$(1))'
install: $(if $(findstring ;,$(PREFIX)),install-refused,deps)
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(call shell_quote,$(PREFIX)) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target moxelfx dithdemo rokconv manual
	cmake --install $(BUILD)

.PHONY: install-refused
install-refused:
	@echo 'make install: PREFIX "'$(call shell_quote,$(PREFIX))'" holds a semicolon, which CMake reads as a list of folders: choose a folder without one' >&2
	@exit 2

# The web page: `make web` builds both programs to WebAssembly (emscripten)
# with the page into WEB_BUILD/page, `make web-serve` serves that folder on
# http://127.0.0.1:WEB_PORT/, `make web-test` runs the browser tests
# (Chromium), which compare it with the native programs built in WEB_TEST_BUILD.
WEB_BUILD ?= build-web
WEB_TEST_BUILD ?= build-webtest
WEB_PORT ?= 8080
.PHONY: web web-serve web-test web-bench

web:
	bash web/build.sh $(WEB_BUILD) $(JOBS)

web-serve: web
	node web/serve.mjs $(WEB_BUILD)/page $(WEB_PORT)

web-test: web
	JOBS=$(JOBS) bash tests/web/run.sh $(WEB_BUILD) $(WEB_TEST_BUILD)

# The page's first picture of a ROK-only visit in headless Chromium, wall
# and CPU time; WEB_PEER=FOLDER (another build's page/) gives the ratios.
WEB_PEER ?=
web-bench: web
	bash tools/deps.sh browser
	cd tests/web && { [ -f node_modules/.package-lock.json ] || npm ci --no-audit --no-fund --prefer-offline; }
	node bench/web_first_picture.mjs $(WEB_BUILD)/page $(WEB_PEER)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(WEB_BUILD) $(WEB_TEST_BUILD)

# The C++ in the style of .clang-format (CI checks it).
.PHONY: format
format:
	find . \( -path './build*' -o -path ./.git -o -name node_modules \) -prune -o \
	  \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format -i
