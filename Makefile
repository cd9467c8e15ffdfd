# Thin front door over CMake's presets.
.PHONY: all unix test clean

all: unix

unix:
	cmake --preset unix >/dev/null
	cmake --build --preset unix -j

test: unix
	ctest --preset unix

clean:
	rm -rf build dist
