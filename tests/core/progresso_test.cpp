// The pacing and the detail text of the download's progress reports, on a clock the test moves.
#include <gtest/gtest.h>

#include "progresso.hpp"

namespace brasaforte {
namespace {

using namespace std::chrono_literals;

TEST(RitmoProgresso, SendsAtMostOncePerIntervalAndAlwaysTheLastByte) {
  const ritmoProgresso::instante t0{};
  struct {
    std::chrono::milliseconds quando;
    std::int64_t recebidos;
    bool ultimo;
    bool enviado;
  } passos[] = {
      {0ms, 100, false, true},      // the first report goes out at once
      {50ms, 200, false, false},    // within the interval
      {99ms, 300, false, false},
      {100ms, 400, false, true},    // one interval after the last report
      {150ms, 500, false, false},
      {160ms, 600, true, true},     // the last byte goes out within the interval too
      {500ms, 600, true, false},    // but only once for the same count
      {500ms, 600, false, false},
  };
  ritmoProgresso r;
  for (const auto& p : passos) {
    SCOPED_TRACE(::testing::Message() << p.quando.count() << " ms, " << p.recebidos << " bytes");
    EXPECT_EQ(r.enviar(t0 + p.quando, p.recebidos, p.ultimo), p.enviado);
  }
}

TEST(RitmoProgresso, AStalledDownloadSendsNothingNew) {
  ritmoProgresso r;
  const ritmoProgresso::instante t0{};
  EXPECT_TRUE(r.enviar(t0, 10, false));
  EXPECT_FALSE(r.enviar(t0 + 5s, 10, false));
  EXPECT_TRUE(r.enviar(t0 + 6s, 11, false));
}

TEST(DetalheProgresso, DecimalBytesWithZeroForAnUnknownTotal) {
  EXPECT_EQ(detalheProgresso(0, 209715200), "0/209715200");
  EXPECT_EQ(detalheProgresso(209715200, 209715200), "209715200/209715200");
  EXPECT_EQ(detalheProgresso(7340032, -1), "7340032/0");
}

}  // namespace
}  // namespace brasaforte
