# make run: install what is missing, build, start the program on the current X display.
# make test: the same set-up, then every test (C++ through CTest, web, end-to-end).
BUILD_DIR ?= build
CMAKE_FLAGS ?=
# make install: the user's own ~/.local unless PREFIX says otherwise; DESTDIR stages for a package.
PREFIX ?= $(HOME)/.local
DESTDIR ?=

.PHONY: run test deps web build bench sanitize sanitize-configure sanitize-readers format clean install uninstall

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

# After the tests every fuzz target runs for FUZZ_SECONDS in its own clang build (build-fuzz); the
# fuzzing runs even when a test failed. The sanitizer build of the readers' tests (make
# sanitize-readers) is a whole second build of the program and is left to its own target.
FUZZ_SECONDS ?= 30
test: build
	@status=0; \
	BUILD_DIR=$(BUILD_DIR) ./scripts/run-tests.sh || status=1; \
	./fuzz/run.sh $(FUZZ_SECONDS) all || status=1; \
	exit $$status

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

# The C++ tests built with AddressSanitizer and UndefinedBehaviorSanitizer in their own folder: all
# of them (make sanitize), or the ones that read text, files and messages from outside the program
# (make sanitize-readers, part of make test). GTK's accessibility bridge stays off: it keeps its bus
# connection for the whole process, which the leak checker would report in every test that starts GTK.
SANITIZE_DIR ?= build-sanitize
SANITIZE_ENV = NO_AT_BRIDGE=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0
READER_TESTS = IpcRequest BoundedJson IpcRouterTest PageResolver DeepLink Handover SingleInstance UpdateFeed \
  AppRequestPath ByteRange AssetScopeTest AssetUrl SemVer CommandArguments CommandSurface SettingsJson \
  SettingsEnumerations Accelerators LinkRoutes LinkEvents PresetFile StyleContentChecks ProjectDocument \
  RecordingConfigReader CaptureSourceReader EditsFromPage EditsReading EditChecks EditChecksOfNumbers \
  CheckExportEdits NativeInvoker NativeRecords NativeEvents RecordingTracks RecordingText ScreenshotText \
  CaptionStyleText KeystrokeTrack CursorTrackLine TranscriptInput BridgeProtocol ParamDecoding \
  UserDefaultsTest CursorSample KeystrokeTrackLine KeystrokeTrackReading PathChecksTest EditPredicates \
  ImageCodec PictureLoading ImageReaders ColourStrings JsonSyntax
nothing :=
READER_REGEX = ^($(subst $(nothing) $(nothing),|,$(strip $(READER_TESTS))))\.

sanitize-configure: web
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DKOVANE_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null

sanitize: sanitize-configure
	cmake --build $(SANITIZE_DIR)
	$(SANITIZE_ENV) BUILD_DIR=$(SANITIZE_DIR) ./scripts/run-tests.sh --cxx-only

sanitize-readers: sanitize-configure
	cmake --build $(SANITIZE_DIR) --target host_tests shell_tests native_tests
	$(SANITIZE_ENV) BUILD_DIR=$(SANITIZE_DIR) ./scripts/run-tests.sh --cxx-only -R '$(READER_REGEX)'

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) web/dist
