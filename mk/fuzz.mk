# make fuzz    - build the libFuzzer targets (clang, address and undefined-behaviour sanitizers) and
#                run each for FUZZ_SECONDS on its corpus, seeded from tests/cases/ and the golden cases
# make fuzz-ci - the same for FUZZ_CI_SECONDS each (part of make test)
# A finding is kept in FUZZ_BUILD/funde/TARGET/ and ends the run with an error; copy its input to
# fuzz/regressions/TARGET/ once it is fixed, where the unit tests run it.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_CI_SECONDS ?= 60

.PHONY: fuzz fuzz-ci fuzz-build fuzz-setup

FUZZ_PACKAGES := clang libclang-rt-14-dev

fuzz-setup: setup
	@./tools/install-packages.sh $(FUZZ_PACKAGES)

fuzz-build: fuzz-setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIX_SANITIZE=ON -DTARVIX_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target case_reader_fuzz validation_fuzz
	python3 fuzz/seed.py $(FUZZ_BUILD)/korpus

fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-ci: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_CI_SECONDS)

TEST_EXTRA += fuzz-ci
STAGE_PACKAGES += $(FUZZ_PACKAGES)
