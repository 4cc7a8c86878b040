// The page bridge's table, queues, origin rule and reply routing (ponte_pagina.hpp).
#include "ponte_pagina.hpp"

#include <exception>
#include <utility>

namespace brasaforte {

namespace {

bool daOrigem(std::string_view url, const origem& permitida) {
  const auto o = origemDe(url);
  return o && *o == permitida;
}

}  // namespace

pontePagina::pontePagina(origem permitida, std::string canal, transportePonte& t, despachante d)
    : permitida_(std::move(permitida)), canal_(std::move(canal)), t_(t), despachar_(std::move(d)) {}

pontePagina::~pontePagina() = default;

bool pontePagina::documentoPermitido() const {
  dono_.verificar("pontePagina::documentoPermitido");
  return daOrigem(t_.documentoAtual(), permitida_);
}

resultado<> pontePagina::vincular(const std::string& nome, operacao op, const std::string& fila) {
  dono_.verificar("pontePagina::vincular");
  if (!nomeValido(nome)) return falha("nome de operação inválido: " + nome);
  if (!operacoes_.contains(nome)) nomes_.push_back(nome);
  operacoes_[nome] = {std::make_shared<const operacao>(std::move(op)), fila};
  return instalar();
}

resultado<> pontePagina::instalar() {
  dono_.verificar("pontePagina::instalar");
  return t_.instalar(scriptPonte(permitida_, nomes_, canal_));
}

resultado<> pontePagina::receber(std::string_view mensagem, std::string_view remetente, std::uint64_t canal) {
  dono_.verificar("pontePagina::receber");
  // Only the launcher's own top-level document may call, and only while it is the view's current one.
  if (!daOrigem(remetente, permitida_) || !documentoPermitido()) return falha("origem não permitida");
  auto c = lerChamada(mensagem);
  if (!c) return falha(c.error());
  const destinoResposta d{c->id, std::move(c->documento), canal};
  const auto op = operacoes_.find(c->nome);
  if (op == operacoes_.end()) {
    liquidar(d, resposta::erro("operação desconhecida"));
    return {};
  }
  // The task may outlive the window: it holds the operation and the dispatcher, and reaches the bridge
  // only through work on the window's queue, which is dropped once the window is gone.
  trabalhadores_->enfileirar(op->second.fila, [this, d, op = op->second.op, args = std::move(c->args),
                                               despachar = despachar_] {
    resposta r;
    try {
      r = (*op)(args);
    } catch (const std::exception& e) {
      r = resposta::erro(e.what());
    } catch (...) {
      r = resposta::erro("falha interna");
    }
    despachar([this, d, r = std::move(r)] { liquidar(d, r); });
  });
  return {};
}

resultado<> vincularNaPonte(pontePagina* ponte, const std::string& nome, operacao op, const std::string& fila) {
  if (!ponte) return falha("esta janela não aceita operações da página");
  return ponte->vincular(nome, std::move(op), fila);
}

void pontePagina::liquidar(const destinoResposta& d, const resposta& r) {
  dono_.verificar("pontePagina::liquidar");  // the dispatcher must bring the reply to the window's thread
  // The view may have gone elsewhere meanwhile: another document never sees the launcher's replies.
  if (documentoPermitido()) t_.responder(d, r);
  else t_.esquecer(d);
}

}  // namespace brasaforte
