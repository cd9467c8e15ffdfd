# The Windows build: dist/wux.exe (mingw-w64 cross compiler) and
# dist/wux-windows.txt.
.PHONY: win

win:
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j

# The Win32 layer's tests: build/windows/wux_win32_test.exe, wux_break_test.exe and
# wux_out_of_memory_test.exe, run under Wine.
.PHONY: win-unit
win-unit: win
	cmake --build --preset windows -j --target wux_win32_test wux_break_test wux_out_of_memory_test

# The 32-bit Windows build: dist/wux32.exe (i686 mingw-w64), for 32-bit
# Windows; it runs on 64-bit Windows too.
.PHONY: win32
win32:
	cmake --preset windows32 >/dev/null
	cmake --build --preset windows32 -j
