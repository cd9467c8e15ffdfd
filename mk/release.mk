# Installing and releasing: `make install`, the Unix packages, `make dist`.
.PHONY: install

# Where `make install` puts bin/wux and share/man/man1/wux.1. DESTDIR, when
# given, is put in front of PREFIX (for staging and packaging).
PREFIX ?= /usr/local

install: unix
	DESTDIR="$(DESTDIR)" cmake --install build/unix --prefix "$(PREFIX)"

# The same with the program's symbols stripped, as the packages ship it.
.PHONY: install-strip
install-strip: unix
	DESTDIR="$(DESTDIR)" cmake --install build/unix --prefix "$(PREFIX)" --strip

# The version the banner shows, and the packages carry.
VERSION := $(shell sed -nE 's/^project.wuxsweep VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)

# The Unix packages, by CPack from the unix preset's install rules:
# dist/wux_VERSION_ARCH.deb and dist/wux-VERSION-linux-MACHINE.tar.gz.
.PHONY: packages
packages: unix
	rm -rf build/unix/packages
	cd build/unix && cpack -B "$(CURDIR)/build/unix/packages" >/dev/null
	mkdir -p dist
	rm -f dist/wux_*.deb dist/wux-*-linux-*.tar.gz
	cp build/unix/packages/wux_$(VERSION)_*.deb build/unix/packages/wux-$(VERSION)-linux-*.tar.gz dist/

# Every artefact into dist/: the three programs, the Unix packages, a zip
# for Windows and one for DOS (8.3 names, CR LF text), and their checksums.
# Fails when any of them cannot be built.
DIST_FILES = wux wux.exe WUX.COM wux_$(VERSION)_*.deb wux-$(VERSION)-linux-*.tar.gz \
             wux-windows.zip WUXDOS.ZIP

.PHONY: dist
dist: unix packages dos win
	tools/check-crlf.sh dist/wux-windows.txt dist/WUX.TXT
	cd dist && rm -f wux-windows.zip WUXDOS.ZIP SHA256SUMS
	cd dist && zip -q -X wux-windows.zip wux.exe wux-windows.txt
	cd dist && zip -q -X -k WUXDOS.ZIP WUX.COM WUX.TXT
	cd dist && sha256sum $(DIST_FILES) >SHA256SUMS
	@echo "dist/:" && cd dist && ls -l $(DIST_FILES) SHA256SUMS
