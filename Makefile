# A thin layer over CMake: `make run` opens the window, `make test` runs
# every test. Both install missing Debian packages first: `make run` only
# what the programs need, `make test` the test tools as well.
BUILD ?= build
WEB_BUILD ?= $(BUILD)-web
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps deps-run configure build run test test-sanitize test-scalar clean screenshot bench fuzz \
	install package windows test-windows screenshot-windows vscode web web-site

all: build

deps-run:
	@scripts/install-deps.sh run

deps:
	@scripts/install-deps.sh test

# A first build leaves the tests out; make test turns them on.
$(BUILD)/CMakeCache.txt: | deps-run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKOVREL_BUILD_TESTS=OFF $(CMAKE_FLAGS)

configure: deps-run $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/kovrel

test: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKOVREL_BUILD_TESTS=ON \
	  -DKOVREL_WEB_SITE=$(CURDIR)/$(WEB_BUILD)/site $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	@# The page too, which the tests compare with kovrel-format.
	$(MAKE) --no-print-directory web-site
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@# The Windows programs' tests too, where their toolchain and Wine are here.
	@if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v makensis >/dev/null && \
	    { command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ]; }; then \
	  $(MAKE) --no-print-directory test-windows; \
	else \
	  echo "MinGW-w64, NSIS or Wine missing: the Windows programs are not tested (make test-windows installs them)"; \
	fi

# Installs the programs, desktop entry, icon, metadata, manual pages and
# shell completion under PREFIX (and DESTDIR); through sudo when the place
# is not writable.
install: build
	@target="$(DESTDIR)$(PREFIX)"; probe="$$target"; \
	while [ ! -e "$$probe" ]; do probe=$$(dirname "$$probe"); done; \
	sudo=""; if [ ! -w "$$probe" ] && [ "$$(id -u)" != 0 ]; then sudo=sudo; fi; \
	echo "installing into $$target"; \
	$$sudo env DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package of what make install installs, in the repository root.
package:
	@scripts/install-deps.sh package
	cmake -S . -B $(BUILD)-package -DCMAKE_BUILD_TYPE=Release -DKOVREL_BUILD_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr $(CMAKE_FLAGS)
	cmake --build $(BUILD)-package -j $(JOBS)
	cd $(BUILD)-package && cpack -G DEB
	cp $(BUILD)-package/kovrel_*.deb .
	@ls -l kovrel_*.deb

clean:
	rm -rf $(BUILD)

# The Windows programs, cross-built with MinGW-w64 on Debian, packed as a zip
# and an installer (in WINDOWS_BUILD and the repository root). What Debian
# has no MinGW build of is built from its sources into WINDOWS_BUILD/deps.
WINDOWS_BUILD ?= $(BUILD)-windows
windows:
	@scripts/install-deps.sh windows
	scripts/windows-deps.sh $(WINDOWS_BUILD)
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DKOVREL_WINDOWS_PREFIX=$(CURDIR)/$(WINDOWS_BUILD)/deps/prefix -DCMAKE_BUILD_TYPE=Release \
	  -DKOVREL_BUILD_TESTS=ON -DKOVREL_LINUX_BUILD=$(CURDIR)/$(BUILD) $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	scripts/windows-package.sh $(WINDOWS_BUILD)

# The VS Code extension, in the repository root: one package for Linux and
# one for Windows, each with its kovrel-format, and a universal one without
# a program. Its tools come from npm, pinned by editors/vscode's lock file.
vscode: build windows
	scripts/vscode-package.sh $(BUILD)/vscode linux-x64=$(BUILD)/cli/kovrel-format \
	  win32-x64=$(WINDOWS_BUILD)/cli/kovrel-format.exe universal
	cp $(BUILD)/vscode/kovrel-*.vsix .

# Their tests under Wine; the command line's table and the corpus
# comparison also need the Linux build's tests (make test builds them).
test-windows: windows
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)

# The README's pictures of the Windows window, in English and German, at
# 100% and 200%.
screenshot-windows: windows build
	scripts/windows-screenshot.sh $(WINDOWS_BUILD) $(BUILD) docs

screenshot: deps build
	scripts/screenshot.sh $(BUILD) docs

# The page: the engine built to WebAssembly with Debian's emscripten, and
# the page's files, in WEB_BUILD/site (open its index.html, or serve the
# folder from any static host). emscripten's tools run on Node and take
# acorn from Debian's Node modules, which a Node of another origin does not
# look in.
web:
	@scripts/install-deps.sh web
	$(MAKE) --no-print-directory web-site
	@echo "the page is in $(WEB_BUILD)/site: open $(WEB_BUILD)/site/index.html"

web-site:
	NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH} emcmake cmake -S . -B $(WEB_BUILD) \
	  -DCMAKE_BUILD_TYPE=Release
	NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH} cmake --build $(WEB_BUILD) -j $(JOBS)

# Benchmarks live in their own build folder, always optimised.
bench:
	@scripts/install-deps.sh bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DKOVREL_BUILD_BENCHMARKS=ON -DKOVREL_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-bench -j $(JOBS)
	$(BUILD)-bench/bench/kovrel_engine_bench --benchmark_min_time=0.5
	bench/run.sh $(BUILD)-bench

# The engine and its tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, any finding failing the run.
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O1
test-sanitize: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DKOVREL_BUILD_UI=OFF \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" $(CMAKE_FLAGS)
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)

# The engine's and the command line's tests with the SSE2 paths left out,
# so that the plain loops beside them are built and tried as well.
test-scalar: deps
	cmake -S . -B $(BUILD)-scalar -DCMAKE_BUILD_TYPE=Release -DKOVREL_BUILD_UI=OFF \
	  -DKOVREL_SCALAR_ONLY=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-scalar -j $(JOBS) --target kovrel_engine_tests kovrel_cli_tests kovrel-format
	ctest --test-dir $(BUILD)-scalar --output-on-failure -j $(JOBS) -R '^[A-Za-z]+Test\.|^ScriptTree\.|^GitTree\.'

# Fuzzes the engine for FUZZ_SECONDS seconds from the seeds in fuzz/seeds;
# new inputs go to a working corpus in the build folder, findings fail.
FUZZ_SECONDS ?= 60
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVREL_BUILD_UI=OFF \
	  -DKOVREL_BUILD_TESTS=OFF -DKOVREL_BUILD_FUZZERS=ON -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all" $(CMAKE_FLAGS)
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target kovrel_engine_fuzzer
	mkdir -p $(BUILD)-fuzz/corpus $(BUILD)-fuzz/findings
	@echo "fuzzing for $(FUZZ_SECONDS) s (log: $(BUILD)-fuzz/fuzz.log)"
	@$(BUILD)-fuzz/fuzz/kovrel_engine_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -timeout=20 \
	  -rss_limit_mb=4096 -artifact_prefix=$(BUILD)-fuzz/findings/ -print_final_stats=1 \
	  $(BUILD)-fuzz/corpus fuzz/seeds > $(BUILD)-fuzz/fuzz.log 2>&1 \
	  && grep -E '^(Done|stat::)' $(BUILD)-fuzz/fuzz.log \
	  || { tail -n 60 $(BUILD)-fuzz/fuzz.log; echo "fuzzing found a problem: see $(BUILD)-fuzz/findings/"; exit 1; }
