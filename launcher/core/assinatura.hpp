// Signed releases: the text a publisher signs for a manifest, the build's public key, and the check
// the update job makes before it downloads anything. The Ed25519 check itself is the platform's
// (assinatura_linux.cpp: OpenSSL); everything else here is shared.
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

inline constexpr std::size_t tamanhoChavePublica = 32;  // Ed25519, raw
inline constexpr std::size_t tamanhoAssinatura = 64;
using chavePublica = std::array<unsigned char, tamanhoChavePublica>;

// The build setting's form: exactly 64 hexadecimal digits, either case.
resultado<chavePublica> lerChavePublica(std::string_view hex);

// What is signed: versao + "\n" + url + "\n" + sha256, as lerVersao returns them (digest trimmed and in
// lower case), as UTF-8 bytes.
std::string textoAssinado(const versaoInfo& v);

// Standard base64 (RFC 4648 alphabet, "=" padding required, no line breaks or spaces); nullopt for
// anything else, non-canonical padding bits included.
std::optional<std::vector<unsigned char>> decodificarBase64(std::string_view texto);
std::string codificarBase64(std::span<const unsigned char> bytes);

// Backend: whether `assinatura` is the Ed25519 signature by `chave` of `mensagem`.
bool ed25519Confere(const chavePublica& chave, std::string_view mensagem, std::span<const unsigned char> assinatura);

// The update job's check. An empty `chaveHex` (a build without the setting) accepts every manifest;
// otherwise the manifest's Assinatura must be that key's signature of textoAssinado(v), or the error is
// "assinatura inválida".
resultado<void> conferirAssinatura(const versaoInfo& v, std::string_view chaveHex);

}  // namespace brasaforte
