# make run  - install what is missing, build, check the shipped example case
# make test - install what is missing, build and run every test, also with the address and
#             undefined-behaviour sanitizers
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

# Further test stages (fuzzing, the Windows build, the Debian packages) add themselves to
# TEST_EXTRA in mk/*.mk, and the packages they need to STAGE_PACKAGES: make test installs those in
# one go first, then runs every stage side by side (their output grouped per stage).
TEST_EXTRA :=
STAGE_PACKAGES :=

.PHONY: all setup setup-stages build run test test-linux test-asan clean python

all: build

setup:
	@./tools/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The Python module tarvix for Debian's /usr/bin/python3, in $(BUILD)/python (PYTHONPATH=$(BUILD)/python).
python: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIX_PYTHON=ON
	cmake --build $(BUILD) -j $(JOBS) --target tarvix_python tarvix tarvix-check

# The example holds one error, so tarvix-check ends with status 1 there: that is its answer, not a failure.
run: build
	$(BUILD)/bin/tarvix-check examples/fehlerfrei.json
	$(BUILD)/bin/tarvix-check examples/eine-meldung.json || [ $$? -eq 1 ]

test: setup-stages
	$(MAKE) --no-print-directory -Otarget -j $(words test-linux test-asan $(TEST_EXTRA)) \
	  test-linux test-asan $(TEST_EXTRA)

setup-stages: setup
	@./tools/install-packages.sh $(STAGE_PACKAGES)

test-linux: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: setup
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTARVIX_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

-include mk/*.mk
