# Front door. `make run` starts the launcher against the local stand-in site; `make test` runs every test.
# Both install the Debian packages they need first (scripts/install-deps).
.PHONY: deps build run test bench clean

deps:
	@sh scripts/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default

run: build
	@sh scripts/run-demo

test: build
	ctest --preset default

bench: build
	@sh bench/run

clean:
	rm -rf build build-asan build-tsan
