// The page in an ordinary browser: no host bindings, built-in defaults, news from noticias.json beside it.
import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { abrirNavegador, iniciarServidor, novaPagina, fecharPaginas, estado, SEM_NOTICIAS, oitoNoticias, paginaDaBuild,
  pastaUi } from './apoio.mjs';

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

describe('the page a build embeds', () => {
  // What the Site and Wiki buttons open in stand-alone mode, on a page served from `pasta`.
  async function linksDe(pasta) {
    const proprio = await iniciarServidor(pasta);
    try {
      const urls = [];
      for (const botao of ['Site', 'Wiki']) {
        const pagina = await novaPagina(navegador);
        await pagina.goto(proprio.cenario());
        const [janela] = await Promise.all([pagina.context().waitForEvent('page'),
          pagina.getByRole('button', { name: botao }).click()]);
        await janela.waitForLoadState();
        urls.push(janela.url());
      }
      return urls;
    } finally {
      await fecharPaginas();
      await proprio.fechar();
    }
  }

  it('names the build\'s official host in its built-in links, and only the host changes', async () => {
    for (const [dominio, esperado] of [
      ['brasaforte.com.br', ['https://brasaforte.com.br/', 'https://brasaforte.com.br/wiki/']],
      ['jogo.exemplo.test', ['https://jogo.exemplo.test/', 'https://jogo.exemplo.test/wiki/']],
    ]) {
      const { pasta, status, erro } = paginaDaBuild(dominio);
      try {
        assert.equal(status, 0, erro);
        assert.deepEqual(await linksDe(pasta), esperado, dominio);
        const fonte = fs.readFileSync(path.join(pastaUi, 'index.html'), 'utf8');
        assert.equal(fs.readFileSync(path.join(pasta, 'index.html'), 'utf8'),
          fonte.replace('var DOMINIO = "brasaforte.com.br";', `var DOMINIO = "${dominio}";`), dominio);
      } finally {
        fs.rmSync(pasta, { recursive: true, force: true });
      }
    }
  });

  it('fails the build with a clear error for a value that is not a host name, writing no page', () => {
    for (const dominio of ['', 'Brasaforte.com.br', 'a"; alert(1); "', 'exemplo.test/x', '-exemplo.test', 'exemplo..test',
      'exemplo.test.', 'exemplo test']) {
      const { pasta, status, erro } = paginaDaBuild(dominio);
      try {
        assert.notEqual(status, 0, dominio);
        assert.match(erro, /não é um nome de host/, dominio);
        assert.equal(fs.existsSync(path.join(pasta, 'index.html')), false, dominio);
      } finally {
        fs.rmSync(pasta, { recursive: true, force: true });
      }
    }
  });
});
