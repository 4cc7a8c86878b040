// The built Brasaforte.exe read back: icon group 1 (256×256, 32-bit, PNG), the version block, no
// manifest, the GUI subsystem, and an import table of system DLLs only.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "apoio_win32.hpp"
#include "constantes.hpp"
#include "sistema/texto_win32.hpp"

namespace brasaforte {
namespace {

#pragma pack(push, 2)
// Inspects built executables without running them: icons through the resource loader, version data
// through the version API, and headers and imports from the raw bytes. The icon test walks the
// group's directory and follows each entry's id to its image. This struct must match the 14-byte
// entry stored in the file, hence the packing to 2; default alignment would pad it to 16 and shift
// every entry after the first.
struct entradaGrupo {
  BYTE largura, altura, cores, reservado;
  WORD planos, bits;
  DWORD tamanho;
  WORD id;
};
#pragma pack(pop)

// Owns the mapping, with a null h when loading failed. Views returned by recurso point into it, so
// they must not outlive this object.
struct modulo {
  HMODULE h;
  explicit modulo(const char* p)
      : h(LoadLibraryExW(largo(p).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~modulo() {
    if (h) FreeLibrary(h);
  }
};

// Gives an empty view when the resource is missing, which the manifest check relies on. Nothing is
// copied and nothing needs freeing.
std::string_view recurso(HMODULE m, LPCWSTR nome, LPCWSTR tipo) {
  HRSRC r = FindResourceW(m, nome, tipo);
  if (!r) return {};
  return {static_cast<const char*>(LockResource(LoadResource(m, r))), SizeofResource(m, r)};
}

TEST(RecursosWin32, IconGroupOneHoldsA256PixelPng) {
  modulo m(BRASAFORTE_EXE);
  ASSERT_TRUE(m.h) << GetLastError();
  const auto grupo = recurso(m.h, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  // The directory starts with three WORDs, the count being the third, at offset 4. Three entries
  // would give 6 + 3 × 14 = 48 bytes.
  ASSERT_GE(grupo.size(), 6u);
  WORD n = 0;
  std::memcpy(&n, grupo.data() + 4, 2);
  ASSERT_GE(n, 1);
  ASSERT_EQ(grupo.size(), 6u + n * sizeof(entradaGrupo));
  bool achou256 = false;
  for (WORD i = 0; i < n; ++i) {
    entradaGrupo e;
    std::memcpy(&e, grupo.data() + 6 + i * sizeof e, sizeof e);
    EXPECT_EQ(e.bits, 32);
    const auto imagem = recurso(m.h, MAKEINTRESOURCEW(e.id), RT_ICON);
    ASSERT_EQ(imagem.size(), e.tamanho);
    ASSERT_EQ(imagem.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
    if (e.largura == 0 && e.altura == 0) {  // 0 stands for 256
      achou256 = true;
      // A PNG's 8-byte signature is followed by a 4-byte length and a 4-byte chunk type, so width
      // and height start at 16, big-endian. The explicit length keeps the literal's zero bytes.
      EXPECT_EQ(imagem.substr(16, 8), std::string_view("\0\0\1\0\0\0\1\0", 8));  // IHDR: 256 × 256
    }
  }
  EXPECT_TRUE(achou256);
  EXPECT_TRUE(recurso(m.h, MAKEINTRESOURCEW(1), RT_MANIFEST).empty());
}

// The path's 040904B0 joins the language and code page that the Translation check expects. The
// length may count the final NUL, which is dropped so that the comparison holds. A missing entry
// gives "(nenhum)", which fails the comparison with a readable value.
std::string textoVersao(const std::vector<char>& bloco, const wchar_t* nome) {
  wchar_t* valor = nullptr;
  UINT n = 0;
  const std::wstring caminho = std::wstring(L"\\StringFileInfo\\040904B0\\") + nome;
  if (!VerQueryValueW(bloco.data(), caminho.c_str(), reinterpret_cast<void**>(&valor), &n) || !valor) return "(nenhum)";
  return estreito(std::wstring_view(valor, n && valor[n - 1] == 0 ? n - 1 : n));
}

TEST(RecursosWin32, VersionBlockAsListed) {
  // Each version number is four 16-bit fields, so 0x00010000'00020000 reads as 1.0.2.0.
  for (const auto& [exe, versao, numeros] : {std::tuple{BRASAFORTE_EXE, std::string(versaoAtual), 0x00010000'00010000ull},
                                            std::tuple{BRASAFORTE_EXE_NOVO, std::string("1.0.2"), 0x00010000'00020000ull}}) {
    SCOPED_TRACE(exe);
    const std::wstring w = largo(exe);
    DWORD lixo = 0;
    const DWORD tamanho = GetFileVersionInfoSizeW(w.c_str(), &lixo);
    ASSERT_GT(tamanho, 0u);
    std::vector<char> bloco(tamanho);
    ASSERT_TRUE(GetFileVersionInfoW(w.c_str(), 0, tamanho, bloco.data()));
    VS_FIXEDFILEINFO* fixo = nullptr;
    UINT n = 0;
    ASSERT_TRUE(VerQueryValueW(bloco.data(), L"\\", reinterpret_cast<void**>(&fixo), &n));
    EXPECT_EQ((static_cast<unsigned long long>(fixo->dwFileVersionMS) << 32) | fixo->dwFileVersionLS, numeros);
    EXPECT_EQ((static_cast<unsigned long long>(fixo->dwProductVersionMS) << 32) | fixo->dwProductVersionLS, numeros);
    WORD* traducao = nullptr;
    ASSERT_TRUE(VerQueryValueW(bloco.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&traducao), &n));
    // Here n counts bytes: one language and code page pair takes 4.
    ASSERT_GE(n, 4u);
    EXPECT_EQ(traducao[0], 0x0409);
    EXPECT_EQ(traducao[1], 0x04B0);
    EXPECT_EQ(textoVersao(bloco, L"CompanyName"), "Brasaforte");
    EXPECT_EQ(textoVersao(bloco, L"FileDescription"), "Brasaforte - Launcher");
    EXPECT_EQ(textoVersao(bloco, L"FileVersion"), versao);
    EXPECT_EQ(textoVersao(bloco, L"OriginalFilename"), "Brasaforte.exe");
    EXPECT_EQ(textoVersao(bloco, L"ProductName"), "Brasaforte");
    EXPECT_EQ(textoVersao(bloco, L"ProductVersion"), versao);
  }
}

// Reads the PE headers and the import directory from the file's bytes.
TEST(RecursosWin32, GuiSubsystemAndOnlySystemDllsImported) {
  const std::string pe = teste::lerArquivo(largo(BRASAFORTE_EXE));
  ASSERT_GT(pe.size(), 1024u);
  auto ler32 = [&](std::size_t o) {
    DWORD v = 0;
    std::memcpy(&v, pe.data() + o, 4);
    return v;
  };
  // Offset 0x3c of the DOS header holds the position of the PE signature.
  const DWORD nt = ler32(0x3c);
  ASSERT_EQ(pe.substr(nt, 4), std::string("PE\0\0", 4));
  IMAGE_NT_HEADERS64 h;
  std::memcpy(&h, pe.data() + nt, sizeof h);
  EXPECT_EQ(h.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(h.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
  // The section table follows the optional header, whose size is taken from the file header. The
  // pointer looks into pe, which must stay unchanged.
  const auto* secoes = reinterpret_cast<const IMAGE_SECTION_HEADER*>(pe.data() + nt + 4 + sizeof h.FileHeader +
                                                                      h.FileHeader.SizeOfOptionalHeader);
  // Turns a memory address relative to the image base into a file offset. For a section at 0x3000
  // stored at 0x1800, 0x3010 becomes 0x1810. No match gives 0, where the DOS header lies, so 0 can
  // serve as not found.
  auto deslocamento = [&](DWORD rva) -> std::size_t {
    for (WORD i = 0; i < h.FileHeader.NumberOfSections; ++i)
      if (rva >= secoes[i].VirtualAddress && rva < secoes[i].VirtualAddress + secoes[i].Misc.VirtualSize)
        return rva - secoes[i].VirtualAddress + secoes[i].PointerToRawData;
    return 0;
  };
  const auto dir = h.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::size_t o = deslocamento(dir.VirtualAddress);
  ASSERT_NE(o, 0u);
  std::set<std::string> dlls;
  // The import table carries no count; a descriptor with a zero name ends it.
  for (;; o += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    IMAGE_IMPORT_DESCRIPTOR d;
    std::memcpy(&d, pe.data() + o, sizeof d);
    if (d.Name == 0) break;
    std::string nome(pe.data() + deslocamento(d.Name));
    // DLL names are case-insensitive on Windows, so they are lowered to match the list. The
    // unsigned char cast keeps tolower defined for bytes above 127.
    for (char& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    dlls.insert(nome);
  }
  const std::set<std::string> sistema = {"kernel32.dll", "user32.dll", "shell32.dll", "msvcrt.dll", "winhttp.dll",
                                         "bcrypt.dll",   "crypt32.dll", "ws2_32.dll",  "advapi32.dll", "ole32.dll",
                                         "gdi32.dll"};
  for (const auto& d : dlls) EXPECT_TRUE(sistema.contains(d)) << d << " is not a system DLL";
  EXPECT_TRUE(dlls.contains("kernel32.dll"));
  // This is MinGW's thread runtime, which Windows does not supply; importing it would stop the
  // launcher from starting on a machine without it.
  EXPECT_FALSE(dlls.contains("libwinpthread-1.dll"));
}

}  // namespace
}  // namespace brasaforte
