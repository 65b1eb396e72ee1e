# make run   - install what is missing, build the program, start the desktop client
# make test  - install, build, run every native and page test
# make demo  - install, build what the demo starts, start a test community on this computer and the
#              desktop client on it
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# What `make run` and `make demo` build: the program (with its page), or the demo's test build of it
# with the app page it serves and the headless runner that makes the member's key. `make build`
# and `make test` build everything, the tests included.
RUN_TARGETS = tavrin
DEMO_TARGETS = tavrin-webdriver-host tavrin-app-page tavrin-headless
# The npm folders a target needs (scripts/install-deps.sh; all of them by default).
run: NPM_FOLDERS = web
demo: NPM_FOLDERS = web test/tenant

.PHONY: all deps configure build run test demo test-native test-web test-desktop fuzz-smoke bench clean

all: build

deps:
	@scripts/install-deps.sh $(NPM_FOLDERS)

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	$(BUILD)/src/tavrin

# The build is the first step of the native lane of scripts/run-tests.sh, beside the page's tests.
test: configure
	@JOBS=$(JOBS) scripts/run-tests.sh $(BUILD)

# A test build of the program on a test community (test/desktop/demo/demo.mjs); closing the window
# ends it.
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	@node test/desktop/demo/demo.mjs --build $(BUILD)

bench: deps
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BUILD_BENCH=ON -DTAVRIN_BUILD_TESTS=OFF \
	  -DTAVRIN_PAGE_VITE_CONFIG=e2e/app-page/loopback.vite.config.ts >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@scripts/run-bench.sh $(BUILD)-bench

clean:
	rm -rf $(BUILD) $(BUILD)-bench
