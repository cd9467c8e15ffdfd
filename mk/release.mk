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
