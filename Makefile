# Kelvo: `make run` and `make test` are all a fresh Debian 12 machine needs.
JOBS      ?= $(shell nproc)
BUILD_DIR ?= build
GENERATOR := -G Ninja
FUZZ_SECONDS ?= 60

.PHONY: deps build run test bench fuzz clean

deps:
	@scripts/deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR)/release $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_TESTS=OFF >/dev/null
	@cmake --build $(BUILD_DIR)/release -j $(JOBS) --target kelvo

run: build
	@$(BUILD_DIR)/release/shell/kelvo

# The release build's code is compiled too, refusing warnings: its optimiser sees some the
# Debug build does not. Without debug information, which the check does not need: with it,
# the program's link took 3.7 GB and the folder 3.4 GB on top of the test build's.
OHNE_DEBUGINFO := "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
test: deps
	@cmake -S . -B $(BUILD_DIR)/test $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKELVO_SANITIZE=ON -DKELVO_TESTS=ON >/dev/null
	@cmake --build $(BUILD_DIR)/test -j $(JOBS)
	@cmake -S . -B $(BUILD_DIR)/warnpruefung $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(OHNE_DEBUGINFO) -DKELVO_TESTS=OFF -DKELVO_WERROR=ON >/dev/null
	@cmake --build $(BUILD_DIR)/warnpruefung -j $(JOBS) --target kelvo
	@scripts/test.sh $(BUILD_DIR)/test $(JOBS)

bench: deps
	@cmake -S . -B $(BUILD_DIR)/bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DKELVO_TESTS=OFF -DKELVO_BENCH=ON >/dev/null
	@cmake --build $(BUILD_DIR)/bench -j $(JOBS)
	@scripts/bench.sh $(BUILD_DIR)/bench

# Every fuzz driver under AFL++ for FUZZ_SECONDS (FUZZ=<name> for one).
fuzz: deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz.sh $(BUILD_DIR) $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
