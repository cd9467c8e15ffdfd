# Thin front door over CMake's presets. Each further build adds its own
# targets in mk/.
.PHONY: all unix check clean

all: unix

unix:
	cmake --preset unix >/dev/null
	cmake --build --preset unix -j

# Every suite of every build: what CI runs.
check:
	./tests/run-suites.sh

clean:
	rm -rf build dist

# The version, from cmake/product.cmake; made again when that changes.
-include build/product.mk
build/product.mk: cmake/product.cmake cmake/write-product.cmake
	cmake -DPRODUCT_DIR=build -P cmake/write-product.cmake

-include mk/*.mk
