# make windows       - install what the Windows build needs (tools/setup-windows.sh) and cross-build
#                      Tarvix.dll, vemo.dll and tarvix-check.exe for 32-bit Windows into $(WIN_BUILD)
# make windows-zip   - the Windows build as $(WIN_BUILD)/tarvix-windows.zip, with a README in German
#                      and English
# make test-windows  - build both and the zip, then test the Windows build and the zip under Wine
#                      against the Linux build
# make test runs test-windows as well, unless TARVIX_SKIP_WINDOWS=1.
WIN_BUILD ?= build-win
WIN_ZIP ?= $(WIN_BUILD)/tarvix-windows.zip

.PHONY: setup-windows windows windows-zip test-windows clean-windows

setup-windows:
	@./tools/setup-windows.sh

windows: setup-windows
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(WIN_BUILD) -j $(JOBS)

windows-zip: windows
	./tools/windows/make_zip.sh $(WIN_BUILD)/bin $(WIN_ZIP)

test-windows: windows-zip build
	JOBS=$(JOBS) WIN_ZIP=$(WIN_ZIP) ./tests/windows/run_wine_tests.sh $(WIN_BUILD) $(BUILD)

clean-windows:
	rm -rf $(WIN_BUILD)

clean: clean-windows

ifneq ($(TARVIX_SKIP_WINDOWS),1)
TEST_EXTRA += test-windows
STAGE_PACKAGES += $(shell ./tools/setup-windows.sh --packages)
endif
