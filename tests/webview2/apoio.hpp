// What the WebView2 host tests share: the stand-in runtime's place and registration, its record, values
// in the test prefix's registry, throw-away folders, and running the real executable.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apoio/pasta_temporaria.hpp"

namespace teste {

// A path of the build machine ("/work/build-windows/x") as Wine shows it ("Z:\work\build-windows\x").
std::filesystem::path caminhoWine(const std::string& linux);

// The stand-in runtime's version folder, which holds EBWebView\x64\EmbeddedBrowserWebView.dll.
std::filesystem::path pastaSubstituto();

// A registry value "EBWebView" of the runtime's ClientState key, set for as long as this lives; the
// value (or its absence) that was there before comes back afterwards.
class valorRuntime {
 public:
  valorRuntime(HKEY raiz, REGSAM visao, const std::wstring& pasta);
  ~valorRuntime();
  valorRuntime(const valorRuntime&) = delete;
  valorRuntime& operator=(const valorRuntime&) = delete;

 private:
  HKEY raiz_;
  REGSAM visao_;
  bool tinha_ = false;
  std::wstring antes_;
};

// Any registry value, of type REG_SZ or REG_EXPAND_SZ, set for as long as this lives; what was there
// before (or nothing) comes back afterwards.
class valorRegistro {
 public:
  valorRegistro(HKEY raiz, REGSAM visao, std::wstring chave, std::wstring nome, const std::wstring& valor,
                DWORD tipo = REG_SZ);
  ~valorRegistro();
  valorRegistro(const valorRegistro&) = delete;
  valorRegistro& operator=(const valorRegistro&) = delete;

 private:
  HKEY raiz_;
  REGSAM visao_;
  std::wstring chave_, nome_;
  bool tinha_ = false;
  DWORD tipoAntes_ = REG_SZ;
  std::wstring antes_;
};

// An environment variable set (or, with nullptr, removed) for as long as this lives.
class variavelAmbiente {
 public:
  variavelAmbiente(const wchar_t* nome, const wchar_t* valor);
  ~variavelAmbiente();
  variavelAmbiente(const variavelAmbiente&) = delete;
  variavelAmbiente& operator=(const variavelAmbiente&) = delete;

 private:
  std::wstring nome_;
  bool tinha_ = false;
  std::wstring antes_;
};

// Removes every "EBWebView" value and every updater's "pv" of the three places for as long as this lives.
class semRuntime {
 public:
  semRuntime();
  ~semRuntime();
  semRuntime(const semRuntime&) = delete;
  semRuntime& operator=(const semRuntime&) = delete;

 private:
  struct guardado {
    HKEY raiz;
    REGSAM visao;
    std::wstring valor;
  };
  std::vector<guardado> guardados_;
  std::vector<std::unique_ptr<valorRegistro>> semVersao_;
};

// A new empty folder, removed with what it holds when this goes (apoio/pasta_temporaria.hpp).
using brasaforte::teste::pastaTemporaria;

// The stand-in's record for this process and the ones it starts: a fresh file named by
// BRASAFORTE_SUBSTITUTO_REGISTRO, and the scenario BRASAFORTE_SUBSTITUTO_ROTEIRO, both for as long as
// this lives.
class registro {
 public:
  explicit registro(const std::string& roteiro = "");
  ~registro();
  registro(const registro&) = delete;
  registro& operator=(const registro&) = delete;

  std::vector<nlohmann::json> todos() const;                   // every record so far
  std::vector<nlohmann::json> doTipo(const std::string& tipo) const;
  nlohmann::json ultimo(const std::string& tipo) const;        // null when there is none

 private:
  pastaTemporaria pasta_;
  std::filesystem::path arquivo_;
};

struct saidaProcesso {
  bool terminou = false;  // false: still running after the wait, and ended by the test
  DWORD status = 0;
};

// Runs `exe` with `argumentos` (one command-line text) and the current environment plus `ambiente`
// ("NOME=valor" each), and waits for it.
saidaProcesso rodar(const std::filesystem::path& exe, const std::wstring& argumentos,
                    const std::vector<std::wstring>& ambiente);

std::string utf8(std::wstring_view w);
std::wstring largo(std::string_view s);

// Pumps this thread's messages until `feito()`. A hang guard, not a measure: after two minutes it gives
// up (false), and the caller's expectations then fail.
bool bombearAte(const std::function<bool()>& feito);

}  // namespace teste
