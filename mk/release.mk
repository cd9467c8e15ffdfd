# Installing and releasing: `make install` and `make uninstall`, the Unix
# packages, `make dist`.
.PHONY: install install-strip uninstall packages release-unix dist

# Where `make install` puts bin/wux and share/man/man1/wux.1. DESTDIR, when
# given, is put in front of PREFIX (for staging and packaging).
PREFIX ?= /usr/local

# The version the banner shows, and the packages carry (build/product.mk).
VERSION := $(WUX_VERSION)

# Every time stamp a release holds is the time of the commit it is built
# from (outside git, that of CMakeLists.txt), so that two builds of one
# commit are the same bytes.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)
export SOURCE_DATE_EPOCH

# `make install` builds only when dist/wux is missing or older than a
# source, and installs with tools/install.sh, which keeps no manifest: after
# `make && sudo make install` the tree holds no file of root's, and
# `make install PREFIX="$HOME/.local"` by the user still works.
INSTALL_SOURCES := CMakeLists.txt cmake common outbound run platform
install:
	@if [ ! -x dist/wux ] || [ -n "$$(find $(INSTALL_SOURCES) -newer dist/wux -print -quit)" ]; then \
	   $(MAKE) --no-print-directory unix >/dev/null; fi
	tools/install.sh install dist/wux "$(PREFIX)" "$(DESTDIR)"

# `make install` strips already; the old name stays.
install-strip: install

# Removes exactly the files `make install` puts there, for the same PREFIX
# and DESTDIR.
uninstall:
	tools/install.sh uninstall - "$(PREFIX)" "$(DESTDIR)"

# The Unix program as the packages ship it: the distribution's hardening
# flags (all of them: PIE, bindnow, fortify, stack protector), source paths
# written relative to the tree.
RELEASE_BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
RELEASE_CXXFLAGS := $(shell $(RELEASE_BUILDFLAGS) CPPFLAGS 2>/dev/null) $(shell $(RELEASE_BUILDFLAGS) CXXFLAGS 2>/dev/null) -ffile-prefix-map=$(CURDIR)=.
RELEASE_LDFLAGS := $(shell $(RELEASE_BUILDFLAGS) LDFLAGS 2>/dev/null)
RELEASE_PROGRAM := build/unix-release/dist/wux

release-unix:
	cmake --preset unix-release -DCMAKE_CXX_FLAGS="$(RELEASE_CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(RELEASE_LDFLAGS)" >/dev/null
	cmake --build --preset unix-release -j --target wux

# The Unix packages: dist/wux_VERSION_ARCH.deb and the binary archive
# dist/wux-VERSION-linux-x86_64-glibcX.Y.tar.gz, named for the oldest glibc
# the program runs on.
packages: release-unix
	mkdir -p dist
	rm -f dist/wux_*.deb dist/wux-*-linux-*.tar.gz
	tools/make-deb.sh $(RELEASE_PROGRAM) $(VERSION) dist/wux_$(VERSION)_$$(dpkg --print-architecture).deb
	tools/make-tarball.sh $(RELEASE_PROGRAM) \
	  dist/wux-$(VERSION)-linux-$$(uname -m)-glibc$$(tools/glibc-floor.sh $(RELEASE_PROGRAM)).tar.gz

# Every artefact into dist/, and their checksums; fails when any of them
# cannot be built. The texts of the zips are DOS text (CR LF).
WIN_ZIP := wux-$(VERSION)-windows.zip
DOS_ZIP := WUX$(subst .,,$(VERSION)).ZIP
RELEASE_TEXT := build/release
SHIPPED = wux wux.exe wux32.exe WUX.COM wux_$(VERSION)_*.deb wux-$(VERSION)-linux-*.tar.gz \
          $(WIN_ZIP) $(DOS_ZIP)

dist: packages dos win win32
	tools/strip-program.sh $(RELEASE_PROGRAM) dist/wux
	rm -rf $(RELEASE_TEXT) && mkdir -p $(RELEASE_TEXT)
	sed 's/$$/\r/' LICENSE >$(RELEASE_TEXT)/LICENSE.TXT
	sed -e 's/@VERSION@/$(VERSION)/g' -e 's/$$/\r/' tools/release/WINDOWS-README.TXT >$(RELEASE_TEXT)/README.TXT
	sed -e 's/@VERSION@/$(VERSION)/g' -e 's/@DOSZIP@/$(DOS_ZIP)/g' -e 's/$$/\r/' \
	  tools/release/FILE_ID.DIZ >$(RELEASE_TEXT)/FILE_ID.DIZ
	tools/check-crlf.sh dist/wux-windows.txt dist/WUX.TXT $(RELEASE_TEXT)/*
	cd dist && rm -f wux-windows.zip WUXDOS.ZIP wux-*-windows.zip WUX[0-9]*.ZIP SHA256SUMS
	tools/make-zip.sh dist/$(WIN_ZIP) dist/wux.exe dist/wux32.exe dist/wux-windows.txt \
	  $(RELEASE_TEXT)/README.TXT $(RELEASE_TEXT)/LICENSE.TXT
	tools/make-zip.sh --dos dist/$(DOS_ZIP) dist/WUX.COM dist/WUX.TXT \
	  $(RELEASE_TEXT)/FILE_ID.DIZ $(RELEASE_TEXT)/LICENSE.TXT
	cd dist && sha256sum $(SHIPPED) >SHA256SUMS
	@echo "dist/:" && cd dist && ls -l $(SHIPPED) SHA256SUMS
