// The page in an ordinary browser: no host bindings, built-in defaults, news from noticias.json beside it.
import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, iniciarServidor, novaPagina, fecharPaginas, estado, SEM_NOTICIAS, oitoNoticias } from './apoio.mjs';

let navegador, servidor;
before(async () => { navegador = await abrirNavegador(); servidor = await iniciarServidor(); });
afterEach(fecharPaginas);
after(async () => { await navegador?.close(); await servidor?.fechar(); });

async function carregar(noticias) {
  const pagina = await novaPagina(navegador);
  const respostas = [];
  pagina.on('response', (r) => { if (r.url().endsWith('/noticias.json')) respostas.push(r.status()); });
  await pagina.goto(servidor.cenario(noticias));
  await pagina.waitForFunction(() => !document.querySelector('#noticias').textContent.includes('Carregando'));
  return { pagina, respostas };
}

describe('stand-alone mode', () => {
  it('shows version 1.0.0, no Discord button, and the news of noticias.json', async () => {
    const { pagina } = await carregar({ corpo: JSON.stringify(oitoNoticias.slice(0, 3)) });
    const e = await estado(pagina);
    assert.deepEqual([e.versao, e.discord], ['Versão 1.0.0', false]);
    assert.deepEqual(await pagina.$$eval('#noticias h3', (h) => h.map((x) => x.textContent)),
      oitoNoticias.slice(0, 3).map((n) => n.titulo));
    assert.equal(await pagina.textContent('#noticias .meta span'), '12/06/2025');
  });

  for (const [caso, noticias, esperado] of [
    ['no noticias.json (as from the launcher\'s own server)', undefined, [404]],
    ['unreadable JSON', { corpo: '{"data": "2025-' }, [200]],
    ['a JSON null', { corpo: 'null' }, [200]],
    ['an empty list', { corpo: '[]' }, [200]],
  ]) {
    it(`shows the no-news text for ${caso}`, async () => {
      const { pagina, respostas } = await carregar(noticias);
      const e = await estado(pagina);
      assert.deepEqual(e.noticias, [SEM_NOTICIAS]);
      assert.deepEqual([e.versao, e.discord], ['Versão 1.0.0', false]);
      assert.deepEqual(respostas, esperado);
    });
  }

  it('does not look at the HTTP status of noticias.json', async () => {
    const { pagina } = await carregar({ status: 500, corpo: JSON.stringify([oitoNoticias[0]]) });
    assert.deepEqual((await estado(pagina)).noticias, ['card']);
  });

  it('only shows the opening text on play, with the button left enabled', async () => {
    const { pagina } = await carregar();
    await pagina.getByRole('button', { name: 'JOGAR' }).click();
    const e = await estado(pagina);
    assert.deepEqual([e.msg, e.erro, e.jogarDesabilitado], ['Abrindo o jogo…', '', false]);
  });

  for (const [botao, url] of [['Site', 'https://brasaforte.com.br/'], ['Wiki', 'https://brasaforte.com.br/wiki/']]) {
    it(`opens the ${botao} link in a new window`, async () => {
      const { pagina } = await carregar();
      const [janela] = await Promise.all([pagina.context().waitForEvent('page'),
        pagina.getByRole('button', { name: botao }).click()]);
      await janela.waitForLoadState();
      assert.equal(janela.url(), url);
      assert.equal(pagina.context().pages().length, 2);
    });
  }
});
