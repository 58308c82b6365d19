# make deb       - the Debian packages tarvix, python3-tarvix and tarvix-dev (CPack) in
#                  $(DEB_BUILD)/packages, checked by lintian (no errors allowed)
# make test-deb  - the packages installed into a fresh minimal Debian (debootstrap, needs root)
#                  and tested there (tests/packaging/deb_install_test.sh)
# make test runs test-deb as well, unless TARVIX_SKIP_DEB=1.
DEB_BUILD ?= build-deb

.PHONY: deb deb-setup test-deb

DEB_PACKAGES := dpkg-dev fakeroot file lintian help2man debootstrap

deb-setup: setup
	@./tools/install-packages.sh $(DEB_PACKAGES)

deb: deb-setup
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DTARVIX_TESTS=OFF
	cmake --build $(DEB_BUILD) -j $(JOBS)
	rm -rf $(DEB_BUILD)/packages
	cd $(DEB_BUILD) && cpack -G DEB -B $(CURDIR)/$(DEB_BUILD)/packages
	rm -rf $(DEB_BUILD)/packages/_CPack_Packages
	lintian --fail-on error --suppress-tags-from-file packaging/lintian-overrides-global $(DEB_BUILD)/packages/*.deb

test-deb: deb
	./tests/packaging/deb_install_test.sh $(DEB_BUILD)/packages

ifneq ($(TARVIX_SKIP_DEB),1)
TEST_EXTRA += test-deb
STAGE_PACKAGES += $(DEB_PACKAGES)
endif
