# make run: install what is missing, build, start the program on the current X display.
# make test: the same set-up, then every test (C++ through CTest, web, end-to-end).
BUILD_DIR ?= build
CMAKE_FLAGS ?=
# make install: the user's own ~/.local unless PREFIX says otherwise; DESTDIR stages for a package.
PREFIX ?= $(HOME)/.local
DESTDIR ?=

.PHONY: run test deps web build bench sanitize format clean install uninstall

deps:
	./scripts/install-deps.sh

web: deps
	./scripts/build-web.sh

build: web
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)
	@if command -v ccache >/dev/null 2>&1; then ccache --show-stats; fi

run: build
	./$(BUILD_DIR)/src/kovane-capture

test: build
	BUILD_DIR=$(BUILD_DIR) ./scripts/run-tests.sh

# Installs the program, the data it reads (the person segmentation model), its desktop entry and
# icon under PREFIX.
install: build
	BUILD_DIR=$(BUILD_DIR) PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" ./scripts/install.sh

uninstall:
	PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" ./scripts/install.sh --uninstall

bench: web
	cmake -S . -B $(BUILD_DIR) -G Ninja -DKOVANE_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)
	BUILD_DIR=$(BUILD_DIR) ./scripts/run-bench.sh

# The C++ tests built with AddressSanitizer and UndefinedBehaviorSanitizer in their own folder; not
# part of make test. GTK's accessibility bridge stays off: it keeps its bus connection for the whole
# process, which the leak checker would report in every test that starts GTK.
SANITIZE_DIR ?= build-sanitize
sanitize: web
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DKOVANE_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR)
	NO_AT_BRIDGE=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  BUILD_DIR=$(SANITIZE_DIR) ./scripts/run-tests.sh --cxx-only

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) web/dist
