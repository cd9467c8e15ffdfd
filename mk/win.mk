# The Windows build: dist/wux.exe (mingw-w64 cross compiler) and
# dist/wux-windows.txt.
.PHONY: win

win:
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j
