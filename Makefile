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

-include mk/*.mk
