// Signed releases: the text a publisher signs for a manifest, the build's public key, and the check
// the update job makes before it downloads anything. The scheme is ECDSA on P-256 over SHA-256, which
// both platforms verify with the system's own cryptography (assinatura_linux.cpp: OpenSSL;
// assinatura_win32.cpp: BCrypt); everything else here is shared.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "documentos.hpp"
#include "resultado.hpp"

namespace brasaforte {

// The public key as an uncompressed P-256 point: 0x04, then X and Y, 32 bytes each (big-endian).
inline constexpr std::size_t tamanhoCoordenada = 32;
inline constexpr std::size_t tamanhoChavePublica = 1 + 2 * tamanhoCoordenada;
// The signature: r and s, 32 big-endian bytes each, one after the other (not DER).
inline constexpr std::size_t tamanhoAssinatura = 2 * tamanhoCoordenada;
using chavePublica = std::array<unsigned char, tamanhoChavePublica>;

// The build setting's form: exactly 130 hexadecimal digits, either case, the first two "04". Whether the
// point lies on the curve is the backend's to check.
inline constexpr std::string_view formaChavePublica = "130 dígitos hexadecimais começando por 04";
resultado<chavePublica> lerChavePublica(std::string_view hex);

// What is signed: versao + "\n" + url + "\n" + sha256, as lerVersao returns them (digest trimmed and in
// lower case), as UTF-8 bytes.
std::string textoAssinado(const versaoInfo& v);

// Standard base64 (RFC 4648 alphabet, "=" padding required, no line breaks or spaces); nullopt for
// anything else, non-canonical padding bits included.
std::optional<std::vector<unsigned char>> decodificarBase64(std::string_view texto);
std::string codificarBase64(std::span<const unsigned char> bytes);

// Backend: whether `assinatura` (r || s) is the ECDSA P-256 signature by `chave` of the SHA-256 digest of
// `mensagem`. False for a key that is not a point of the curve.
bool p256Confere(const chavePublica& chave, std::string_view mensagem, std::span<const unsigned char> assinatura);

// The update job's check. An empty `chaveHex` (a build without the setting) accepts every manifest;
// otherwise the manifest's Assinatura must be that key's signature of textoAssinado(v), or the error is
// "assinatura inválida".
resultado<void> conferirAssinatura(const versaoInfo& v, std::string_view chaveHex);

}  // namespace brasaforte
