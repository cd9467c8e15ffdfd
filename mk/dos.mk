# The MS-DOS build: dist/WUX.COM and dist/WUX.TXT.
.PHONY: dos

dos:
	cmake --preset dos >/dev/null
	cmake --build --preset dos
