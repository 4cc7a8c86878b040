// A fixed ECDSA P-256 key pair for tests that must sign or verify the same bytes on both platforms
// (made once with `openssl ecparam -name prime256v1 -genkey`); never a release key.
#pragma once

#include <string_view>

namespace brasaforte::teste {

// The public key in the build setting's form (04, X, Y) and the private scalar d, both in hex.
inline constexpr std::string_view chaveTestePublica =
    "04a21c54854bc21906c7094e96de36a11cd9942b14119c79082ef3808c2872aab9"
    "25e598a542691029b7c79c4cff3440d8ae5ba80ca8814fb90e02a90bcb0d790c";
inline constexpr std::string_view chaveTestePrivada = "4c407576700c5f92250382012e0c759d7f47926123450b117441d09e1d215824";

}  // namespace brasaforte::teste
