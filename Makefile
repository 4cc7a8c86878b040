# Front door. `make run` starts the launcher against the local stand-in site; `make test` runs every test.
# Both install the Debian packages they need first (scripts/install-deps).
JOBS ?= 2

.PHONY: deps build run test test-plain test-asan test-tsan test-fuzz test-windows windows release bench fuzz package clean

deps:
	@sh scripts/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# The Windows executable, cross-built with mingw-w64, and its installer: build-windows/Brasaforte.exe and
# Brasaforte-Setup-<versão>.exe. Needs no Linux build (only test-windows runs the Linux stand-in site).
windows: deps
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)

# Builds only the demo's own targets (the launchers it runs, the stand-in site and the tools).
run: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target demo
	@sh scripts/run-demo

# One release for both platforms in build-release/ (scripts/release says what it holds):
#   make release VERSAO=1.0.2 [CHAVE=chave-privada.pem] [CERTIFICADO=cert.pfx [SENHA_ARQUIVO=arquivo]] [TIMESTAMP=url]
# The certificate's password is read from SENHA_ARQUIVO or asked at the terminal, never given here.
release: deps
	@JOBS=$(JOBS) sh scripts/release

# The plain build runs everything (unit, network, page, window and end-to-end tests, package checks);
# the sanitizer builds run the suites of our own code again under ASan+UBSan and TSan; then a short
# pass of every fuzz target.
FUZZ_SECONDS ?= 60
test: test-plain test-windows test-asan test-tsan test-fuzz

test-plain: build
	ctest --preset default -j $(JOBS)

# The Windows suites run under Wine; they talk to the Linux build's stand-in site. The build's Wine
# prefix is booted before ctest (scripts/wine) and its wineserver stopped afterwards.
test-windows: build windows
	sh scripts/wine $(CURDIR)/build-windows/wine --iniciar </dev/null
	ctest --preset windows -j $(JOBS); status=$$?; sh scripts/wine $(CURDIR)/build-windows/wine --parar; exit $$status

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

test-fuzz: deps
	@sh scripts/fuzz 15

fuzz: deps
	@sh scripts/fuzz $(FUZZ_SECONDS)

bench: build
	@sh bench/run

package: build
	cd build && cpack -G DEB

clean:
	rm -rf build build-asan build-tsan build-fuzz build-windows build-release
