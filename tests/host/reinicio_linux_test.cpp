// The confirmed restart's channel (reinicio.hpp) with real programs: shell scripts that confirm through
// the descriptor named in the environment, end at once, or stay silent; and the new launcher's side in
// this very process.
#include "reinicio.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "apoio/processos_linux.hpp"

namespace brasaforte {
namespace {

namespace fs = std::filesystem;
using teste::pastaTemporaria;

// The child's pid, as the script writes it first to `registro`.
pid_t pidDe(const fs::path& registro) {
  auto visto = teste::esperarRegistro(registro);
  return visto && !visto->empty() ? static_cast<pid_t>(std::stol(visto->front())) : -1;
}

std::string registrar(const fs::path& registro) {
  return "printf '%s\\0' \"$$\" \"$" + std::string(varConfirmacao) + "\" > '" + registro.string() + ".tmp' && /bin/mv '" +
         registro.string() + ".tmp' '" + registro.string() + "'\n";
}

TEST(Sucessor, ToldApartByWhatTheProgramDoes) {
  const struct {
    const char* nome;
    const char* corpo;
    respostaSucessor esperada;
  } casos[] = {
      {"confirma pelo descritor do ambiente", "printf 1 >&\"$BRASAFORTE_CONFIRMAR_INICIO\"\nexec sleep 600\n",
       respostaSucessor::confirmou},
      {"termina logo", "exit 0\n", respostaSucessor::saiu},
      {"termina fechando o canal sem confirmar", "exec 3>&-\nexit 7\n", respostaSucessor::saiu},
      {"fica mudo", "exec sleep 600\n", respostaSucessor::semResposta},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    pastaTemporaria t;
    const auto registro = t / "registro";
    teste::escreverScript(t / "novo", registrar(registro) + c.corpo);
    auto s = iniciarSucessor(t / "novo", t.caminho());
    ASSERT_TRUE(s) << s.error();
    const pid_t pid = pidDe(registro);
    ASSERT_GT(pid, 0);
    // The silent one is given a short wait: it never answers, however long.
    const auto limite = c.esperada == respostaSucessor::semResposta ? std::chrono::seconds(1) : std::chrono::seconds(60);
    EXPECT_EQ(s->aguardar(limite), c.esperada);
    s->encerrar();
    EXPECT_NE(::kill(pid, 0), 0) << "still running after encerrar";
    EXPECT_TRUE(teste::filhosZumbis().empty());
  }
}

TEST(Sucessor, NamesTheChannelToTheChildOnly) {
  pastaTemporaria t;
  const auto registro = t / "registro";
  teste::escreverScript(t / "novo", registrar(registro) + "exit 0\n");
  auto s = iniciarSucessor(t / "novo", t.caminho());
  ASSERT_TRUE(s) << s.error();
  auto visto = teste::esperarRegistro(registro);
  ASSERT_TRUE(visto);
  ASSERT_EQ(visto->size(), 2u);
  EXPECT_EQ((*visto)[1], "3");
  EXPECT_EQ(std::getenv(varConfirmacao), nullptr) << "the launcher's own environment changed";
  s->encerrar();
  EXPECT_FALSE(iniciarSucessor("relativo", t.caminho()));
  EXPECT_FALSE(iniciarSucessor(t / "nao-existe", t.caminho()));
}

// A release the kernel refuses to run (ENOEXEC) has not started: no shell runs its bytes instead, and
// nothing is left to wait for.
TEST(Sucessor, AFileTheKernelCannotRunDoesNotStart) {
  pastaTemporaria t;
  teste::escreverArquivo(t / "novo", "touch '" + (t / "rodou").string() + "'\n", 0755);
  auto s = iniciarSucessor(t / "novo", t.caminho());
  ASSERT_FALSE(s) << "started";
  EXPECT_EQ(s.error(), "não é um programa executável: " + (t / "novo").string());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a shell, had one started, would be done
  EXPECT_FALSE(fs::exists(t / "rodou"));
  EXPECT_TRUE(teste::filhosZumbis().empty());
}

// The new launcher's side, in this process: the variable is taken out of the environment, the channel is
// not passed on, and a confirmation to a waiter that has gone neither fails nor raises SIGPIPE.
TEST(ConfirmarInicio, TakesTheChannelAndConfirmsOnceEvenToAWaiterThatHasGone) {
  {
    teste::variavelTemporaria v(varConfirmacao, "3");
    // Descriptor 3, if open at all, is no socket of ours here: nothing is taken.
    if (::fcntl(3, F_GETFD) < 0) {
      EXPECT_FALSE(tomarConfirmacao());
      EXPECT_EQ(std::getenv(varConfirmacao), nullptr);
    }
  }
  int par[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, par), 0);
  const int guardado = ::dup(3);  // whatever the test runner left at 3 is put back afterwards
  ASSERT_EQ(::dup2(par[1], 3), 3);
  ::close(par[1]);
  teste::variavelTemporaria v(varConfirmacao, "3");
  ASSERT_TRUE(tomarConfirmacao());
  EXPECT_EQ(std::getenv(varConfirmacao), nullptr);
  EXPECT_TRUE(::fcntl(3, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(aguardandoConfirmacao());
  ::close(par[0]);  // the waiter has gone
  confirmarInicio();
  confirmarInicio();
  EXPECT_FALSE(aguardandoConfirmacao());
  EXPECT_LT(::fcntl(3, F_GETFD), 0) << "the channel stays open after confirming";
  if (guardado >= 0) {
    ::dup2(guardado, 3);
    ::close(guardado);
  }
}

}  // namespace
}  // namespace brasaforte
