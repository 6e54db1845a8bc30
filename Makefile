# Tarnivel: the two set-up commands are `make run` and `make test`.
# Both install what is missing (Debian packages), configure and build first.

BUILD      := build
ASAN_BUILD := build-asan
TSAN_BUILD := build-tsan
JOBS       ?= $(shell nproc)
PACKAGES   := cmake g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev \
              libcli11-dev liblapacke-dev libboost-dev \
              qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev qt6-qpa-plugins \
              fonts-wine fonts-liberation2 fonts-dejavu-core xvfb xauth \
              help2man groff-base desktop-file-utils appstream dpkg-dev file valgrind \
              pybind11-dev python3-dev python3-numpy python3-pandas python3-pytest python3-dask python3-distributed
# NLopt: the design optimiser (tarnivel-batch --optimise).
PACKAGES   += libnlopt-cxx-dev
# toml++: material files.  Ceres Solver: tarnivel-fit; SciPy checks its fits in the Python tests.
PACKAGES   += libtomlplusplus-dev libceres-dev python3-scipy
# The pinned formatter and linter (make format, make lint).
PACKAGES   += clang-format-14 clang-tidy-14
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# make install PREFIX=... DESTDIR=...: both are given to `cmake --install`, so
# they apply whatever prefix build/ was configured with.
PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: all deps configure build run install package test test-asan test-tsan test-fuzz bench fuzz screenshot format format-check lint clean

all: build

# Install only what is missing, so a second run costs a dpkg query and nothing else.
deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIVEL_CORE_ONLY=ON -DTARNIVEL_SANITIZE=ON

$(TSAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNIVEL_CORE_ONLY=ON -DTARNIVEL_SANITIZE_THREAD=ON

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/tarnivel

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package of what `make install` installs: build/tarnivel_VERSION_ARCH.deb.
package: build
	cd $(BUILD) && cpack -G DEB

test-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer on the layers that run threads: the core, the study layer
# (its runner and worker pool) and the optimiser, with their tests only.
TSAN_TESTS := solver_tests report_tests study_tests optimise_tests
test-tsan: deps $(TSAN_BUILD)/CMakeCache.txt
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS)
	for t in $(TSAN_TESTS); do \
	  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_BUILD)/bin/$$t --gtest_brief=1 || exit 1; \
	done

# The fuzz targets run briefly over their corpus (clang + libFuzzer).
test-fuzz: deps
	@if [ -f tools/fuzz.sh ]; then bash tools/fuzz.sh --smoke; fi

# Lint (tools/lint.sh: clang-tidy and the layer check) takes about 2 minutes on 2 cores.
test: format-check build lint test-asan test-tsan test-fuzz
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Before/after figures of the solver, the study and the batch start (tools/bench.sh).
bench: build
	BUILD=$(BUILD) bash tools/bench.sh

fuzz: deps
	bash tools/fuzz.sh $(FUZZ_SECONDS)

screenshot: build
	bash tools/screenshot.sh

# Sources are formatted with the pinned clang-format; `make test` refuses unformatted code.
format: deps
	bash tools/format.sh

format-check: deps
	bash tools/format.sh --check

lint: build
	LINT_JOBS=$(JOBS) bash tools/lint.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
