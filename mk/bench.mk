# make bench - build the benchmarks in Release and print the table of bench/table.py, then the rows
#              of tarvix-check serve (bench/serve_bench.cpp)
#   BENCH_BUILD  build folder (build-bench)
#   BENCH_RUNS   runs of every benchmark, the table shows the median (3)
#   TARVIX_BENCH_ZEILEN, TARVIX_BENCH_SPEICHER_ZEILEN  lines of the program batch per worker (20000) and of
#                the memory run through a pipe (1000000), read by the benchmark program
#   BENCH_VORHER the benchmark program of an earlier build (such as the tree before this round of issues):
#                its validate benchmarks run in pairs with this build's, and the table gives the ratio
#   BENCH_DASK   1: also the check_bag row of the Python module (4 worker processes against 1 on
#                400,000 lines, a few minutes)
BENCH_BUILD ?= build-bench
BENCH_RUNS ?= 3
BENCH_DASK ?=
BENCH_VORHER ?=
PYTHON3 ?= /usr/bin/python3

.PHONY: bench bench-setup

bench-setup: setup
	@./tools/install-packages.sh libbenchmark-dev jq

bench: bench-setup
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DTARVIX_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target tarvix_bench tarvix_serve_bench tarvix tarvix-check tarvix_python
	python3 bench/table.py $(BENCH_BUILD)/bin/tarvix_bench --wiederholungen $(BENCH_RUNS) \
	  $(if $(BENCH_VORHER),--vorher $(BENCH_VORHER))
	$(PYTHON3) bench/python_bench.py $(BENCH_BUILD) --wiederholungen $(BENCH_RUNS) $(if $(BENCH_DASK),--dask)
	$(BENCH_BUILD)/bin/tarvix_serve_bench
