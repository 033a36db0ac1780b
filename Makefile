# First run: `make demo` (builds the programs and runs them on the example sheet) or `make test`.
#
# Every target first installs the Debian packages it needs, and no others: tools/install_deps.sh
# has them in groups, and each target names its groups in DEPS_GROUPS:
#   make demo, make install     build runtime gis render screen bridge (the programs alone,
#                               unless the build tree already has the tests)
#   make, build, test, asan, tsan, crash, soak, mutate    build runtime gis render screen bridge
#                               tests docs browser
#   make test, asan   ... + pdf_viewers
#   make bench    ... + bench         make deb, make package-test    ... + packaging pdf_viewers
#   make fuzz, fuzz-long     build runtime gis render screen bridge fuzz
#   make test     ... + qgis (QGIS as a client of the GIS driver)
# A new group: add it to tools/install_deps.sh, then give it to the targets that use it on a line
# of their own, `<target>: DEPS_GROUPS += <group>`; nothing else installs it. MAPSHEET_DEPS="..."
# names the groups outright for any target; make deps installs the groups alone.
BUILD      ?= build
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=
# TESTS=OFF, BENCH=OFF: the programs and tools alone (MAPSHEET_TESTS, MAPSHEET_BENCH). The
# benchmarks are built by make bench, and then kept in the build tree until BENCH=OFF.
cached_option = $(shell sed -n 's/^MAPSHEET_$(1):BOOL=//p' $(BUILD)/CMakeCache.txt 2>/dev/null)
TESTS      ?= ON
BENCH      ?= $(or $(call cached_option,BENCH),OFF)
# make demo and make install build the tests only where the build tree has them already.
user_tests  = $(or $(call cached_option,TESTS),OFF)
DEPS_GROUPS = build runtime gis render screen bridge $(if $(filter ON,$(TESTS)),tests docs browser) $(if $(filter ON,$(BENCH)),bench)
MAPSHEET_DEPS ?= $(DEPS_GROUPS)
install_deps = @MAPSHEET_DEPS="$(strip $(MAPSHEET_DEPS))" tools/install_deps.sh

# make install: under PREFIX, staged under DESTDIR when given (packaging, a scratch root).
PREFIX     ?= /usr/local
DESTDIR    ?=
# make deb: where the packages go, and the copy of the tree they are built in.
DEB_DIR    ?= .
DEB_WORK   ?= $(BUILD)/debian-build

FUZZ_SECONDS ?= 60

# The groups a target needs beyond the build's (see the top).
fuzz: TESTS = OFF
fuzz: BENCH = OFF
fuzz: DEPS_GROUPS += fuzz
fuzz-long: TESTS = OFF
fuzz-long: BENCH = OFF
fuzz-long: DEPS_GROUPS += fuzz
deb package-test: DEPS_GROUPS += packaging pdf_viewers
test: DEPS_GROUPS += pdf_viewers
asan: DEPS_GROUPS += pdf_viewers
test: DEPS_GROUPS += qgis

.PHONY: all deps build test demo asan tsan bench fuzz fuzz-long crash soak clean install deb package-test mutate

all: build

deps:
	$(install_deps)

build:
	$(install_deps)
	cmake -S . -B $(BUILD) -DMAPSHEET_TESTS=$(TESTS) -DMAPSHEET_BENCH=$(BENCH) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

# The programs and tools, the examples with the demo, the manual pages.
install:
	@$(MAKE) --no-print-directory build TESTS=$(user_tests)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian packages of debian/ (mapsheet, mapsheet-tools, mapsheet-gdal, installed under /usr):
# sudo apt install ./mapsheet*.deb. dpkg-buildpackage runs in a copy of the tree, so it writes
# nothing into the checkout or beside it; it builds, runs the tests and packages (about 3 minutes).
deb:
	$(install_deps)
	rm -rf "$(DEB_WORK)"
	mkdir -p "$(DEB_WORK)/mapsheet"
	tar -cf - --exclude=./.git --exclude='./build*' --exclude='./obj-*' --exclude='./$(BUILD)' . | \
	  tar -xf - -C "$(DEB_WORK)/mapsheet"
	cd "$(DEB_WORK)/mapsheet" && dpkg-buildpackage -us -uc -b -j$(JOBS) > ../build.log 2>&1 || \
	  { tail -n 60 ../build.log; echo "dpkg-buildpackage failed: $(DEB_WORK)/build.log"; exit 1; }
	mkdir -p "$(DEB_DIR)"
	cp "$(DEB_WORK)"/*.deb "$(DEB_DIR)"/
	@cd "$(DEB_WORK)" && ls *.deb

# The packages of make deb checked as users get them: lintian with no error or warning, then
# unpacked, the installed programs and the demo from the installed examples, which must give the
# files the built programs give (CI runs it; a few minutes).
package-test: build
	bash cmake/install_test.sh deb "$(CURDIR)" "$(abspath $(BUILD))" "$(abspath $(BUILD))/package_test"

# The tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	$(install_deps)
	cmake -S . -B build-asan -DMAPSHEET_SANITIZE=address,undefined $(CMAKE_ARGS)
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS) --timeout 600

# The serial-channel tests (receiving and sending threads) and the GIS driver's read-ahead (areas
# sized on helper threads) under ThreadSanitizer.
tsan:
	$(install_deps)
	cmake -S . -B build-tsan -DMAPSHEET_SANITIZE=thread $(CMAKE_ARGS)
	cmake --build build-tsan -j $(JOBS) --target serial_test
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) --timeout 600 -L '^serial$$'
	cmake --build build-tsan -j $(JOBS) --target gis_test
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) --timeout 600 -R '^SizedReadAhead\.'

# The libFuzzer targets of fuzz/ (clang 19, ASan + UBSan), each run for FUZZ_SECONDS on its corpus.
fuzz:
	$(install_deps)
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-19 -DMAPSHEET_FUZZ=ON -DMAPSHEET_TESTS=OFF \
	  -DMAPSHEET_BENCH=OFF $(CMAKE_ARGS)
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# Each libFuzzer target run to FUZZ_RUNS executions (10 million; at 20,000 a second each target
# takes under 10 minutes), FUZZ_PARALLEL of them at once (not in CI); FUZZ_LONG_SECONDS, when not
# 0, ends a target that has not got there by then.
FUZZ_RUNS     ?= 10000000
FUZZ_PARALLEL ?= 4
FUZZ_LONG_SECONDS ?= 0
fuzz-long:
	$(install_deps)
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-19 -DMAPSHEET_FUZZ=ON -DMAPSHEET_TESTS=OFF \
	  -DMAPSHEET_BENCH=OFF $(CMAKE_ARGS)
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	FUZZ_PARALLEL=$(FUZZ_PARALLEL) fuzz/run.sh build-fuzz $(FUZZ_LONG_SECONDS) $(FUZZ_RUNS)

# digitize killed (SIGKILL, SIGTERM) at every write of a scripted capture and at 500 random moments,
# each followed by an append capture (make test runs 20 such points); also a break at each fsync, a
# kill after each outline sync, an append killed while it repairs, two runs on one sheet, and runs
# ended before their corners are all typed. Every sheet is read back by plotmap's index and by the
# GIS driver. Then a picture killed at each of its writes, its sync and its rename, and a conversion
# over an existing file set with each of its calls failing (a minute or two in all).
crash: build
	MAPSHEET_CRASH_POINTS=500 $(BUILD)/digitize/digitize_lib_test --gtest_filter='record_file_crashes.*'
	$(BUILD)/render/render_test --gtest_filter='picture_crashes.*'
	@if [ -x $(BUILD)/gis/gis_test ]; then $(BUILD)/gis/gis_test --gtest_filter='conversion_faults.*'; \
	else echo "no GIS driver in the build (GDAL not found): the conversion sweep is skipped"; fi

# 10,000 features through the tablet simulator, plotted and rendered, against 1,000: every count and
# flat peak memory (about 8 minutes; not in CI).
soak: build
	tools/soak.sh $(BUILD) 10000

# Every mutant of testing/mutants.txt, applied in turn to a scratch copy of the tree, must fail a test.
mutate:
	$(install_deps)
	JOBS=$(JOBS) testing/mutate.sh

bench:
	@$(MAKE) --no-print-directory build BENCH=ON
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done
	@for s in bench/*.sh; do [ -e "$$s" ] || continue; echo "== $$s"; bash $$s $(BUILD) || exit 1; done

demo:
	@$(MAKE) --no-print-directory build TESTS=$(user_tests)
	@if [ -x examples/demo.sh ]; then examples/demo.sh $(BUILD); else echo "built: $(BUILD)/bin/"; ls $(BUILD)/bin 2>/dev/null; fi

clean:
	rm -rf build build-asan build-tsan build-fuzz
