// The page without a mouse and through a screen reader: where the focus starts and goes back to, the
// news area as a labelled scroll stop moved by the keys, the message line as a polite live region; and
// news texts that wrap inside their card instead of being cut at its edge.
import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, iniciarServidor, novaPagina, fecharPaginas, responder, rejeitar, oitoNoticias } from './apoio.mjs';

const CFG = { discord: 'https://discord.gg/brasaforte', site: 'https://brasaforte.com.br/', versao: '1.0.1',
  wiki: 'https://brasaforte.com.br/wiki/' };

let navegador, servidor;
before(async () => { navegador = await abrirNavegador(['--disable-smooth-scrolling']); servidor = await iniciarServidor(); });
afterEach(fecharPaginas);
after(async () => { await navegador?.close(); await servidor?.fechar(); });

// In the launcher window: arInit answered, and the news when a list is given.
async function iniciada(noticias) {
  const pagina = await novaPagina(navegador, { host: true });
  await pagina.goto(servidor.cenario());
  await responder(pagina, 'arInit', CFG);
  if (noticias) await responder(pagina, 'arNoticias', noticias);
  return pagina;
}

const focado = (pagina) => pagina.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
const evento = (pagina, est, x) => pagina.evaluate(([est, x]) => window.onAtualizacao(est, x), [est, x]);

describe('keyboard focus', () => {
  it('starts on JOGAR, in the launcher window and in a browser alike', async () => {
    const app = await novaPagina(navegador, { host: true });
    await app.goto(servidor.cenario());
    assert.equal(await focado(app), 'jogar', 'before the host has answered anything');
    const solta = await novaPagina(navegador);
    await solta.goto(servidor.cenario());
    assert.equal(await focado(solta), 'jogar');
  });

  for (const [caso, liquidar] of [
    ['the game opened', (p) => responder(p, 'arJogar', '')],
    ['a play message', (p) => responder(p, 'arJogar', 'O jogo está em manutenção. Tente de novo em alguns minutos.')],
    ['a rejected call', (p) => rejeitar(p, 'arJogar')],
  ]) {
    it(`gives the focus back to JOGAR, pressed with Enter, after ${caso}`, async () => {
      const pagina = await iniciada(oitoNoticias);
      await pagina.keyboard.press('Enter');
      assert.equal(await pagina.evaluate(() => document.getElementById('jogar').disabled), true);
      await liquidar(pagina);
      assert.equal(await pagina.evaluate(() => document.getElementById('jogar').disabled), false);
      assert.equal(await focado(pagina), 'jogar');
      // and Enter plays again
      await pagina.keyboard.press('Enter');
      assert.equal(await pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'arJogar').length), 2);
    });
  }

  it('does not take the focus back from where the player moved it meanwhile', async () => {
    const pagina = await iniciada(oitoNoticias);
    await pagina.keyboard.press('Enter');
    await pagina.focus('#noticias');
    await responder(pagina, 'arJogar', '');
    assert.equal(await focado(pagina), 'noticias');
  });

  it('reaches the link buttons and then the news area with Tab', async () => {
    const pagina = await iniciada(oitoNoticias);
    const ordem = [];
    for (let i = 0; i < 4; i++) {
      await pagina.keyboard.press('Tab');
      ordem.push(await pagina.evaluate(() => document.activeElement.id || document.activeElement.textContent));
    }
    assert.deepEqual(ordem, ['Site', 'Wiki', 'bdiscord', 'noticias']);
    assert.deepEqual(await pagina.$eval('#noticias', (n) => [n.getAttribute('role'), n.getAttribute('aria-label')]),
      ['region', 'Notícias do site']);
  });
});

describe('news area by keyboard', () => {
  it('scrolls with PageDown, the arrows, End and Home', async () => {
    const pagina = await iniciada(oitoNoticias);
    await pagina.focus('#noticias');
    const maximo = await pagina.$eval('#noticias', (n) => n.scrollHeight - n.clientHeight);
    assert.ok(maximo > 200, `eight cards overflow the area (${maximo} px)`);
    // Each key, and where it leaves the area (smooth scrolling is off in this browser: each key lands at once).
    for (const [tecla, onde, condicao] of [
      ['PageDown', 'down by most of a page', (t, m) => t > 200 && t < m],
      ['Home', 'at the top', (t) => t === 0],
      ['ArrowDown', 'a little down', (t) => t > 0 && t < 200],
      ['End', 'at the bottom', (t, m) => Math.abs(t - m) < 1],
      ['ArrowUp', 'a little up from the bottom', (t, m) => t < m - 1 && t > m - 200],
      ['PageUp', 'a page up', (t, m) => t < m - 200],
      ['Home', 'at the top again', (t) => t === 0],
    ]) {
      await pagina.keyboard.press(tecla);
      const topo = await pagina.$eval('#noticias', (n) => new Promise((ok) => requestAnimationFrame(() => ok(n.scrollTop))));
      assert.ok(condicao(topo, maximo), `${tecla}: expected ${onde}, scrollTop ${topo} of ${maximo}`);
    }
    assert.equal(await pagina.evaluate(() => window.scrollY), 0, 'the document itself never scrolls');
  });
});

describe('message line for screen readers', () => {
  it('is a polite live region', async () => {
    const pagina = await iniciada();
    assert.equal(await pagina.getAttribute('#msg', 'aria-live'), 'polite');
  });

  it('carries the download notice without the changing figure, which the bar reports', async () => {
    const pagina = await iniciada();
    await evento(pagina, 'baixando', '1.0.2');
    for (const x of ['10/200', '50/200', '150/200']) await evento(pagina, 'progresso', x);
    const linha = pagina.locator('#msg');
    assert.equal(await linha.textContent(), 'Baixando a versão 1.0.2 do launcher… 75%', 'the player still sees it');
    assert.equal((await linha.ariaSnapshot()).trim(), '- text: Baixando a versão 1.0.2 do launcher…');
    assert.equal(await pagina.getAttribute('#barra', 'aria-valuenow'), '75');
    // the node that a screen reader announced stays the same while the figure moves
    const mesmo = await pagina.evaluate(() => { window.__no = document.getElementById('msg').firstChild; return true; });
    assert.ok(mesmo);
    await evento(pagina, 'progresso', '180/200');
    assert.equal(await pagina.evaluate(() => document.getElementById('msg').firstChild === window.__no), true);
    await evento(pagina, 'erro', 'Não foi possível atualizar o launcher: HTTP 404');
    assert.equal((await linha.ariaSnapshot()).trim(), '- text: "Não foi possível atualizar o launcher: HTTP 404"');
  });
});

describe('long news texts', () => {
  const longa = {
    data: '2025-06-12',
    titulo: 'Supercalifragilisticexpialidocious'.repeat(6),
    resumo: 'R'.repeat(400),
    tags: ['Balanceamento', 'Atualização', 'Temporada', 'Correções', 'Servidores', 'Evento', 'Comunidade',
      'X'.repeat(40)],
  };

  it('wraps tags whole onto further rows and breaks unbroken words, all inside the card', async () => {
    const pagina = await iniciada([longa, oitoNoticias[0]]);
    const g = await pagina.$eval('article.n', (a) => {
      const caixa = a.getBoundingClientRect();
      const estilo = getComputedStyle(a);
      const direita = caixa.right - parseFloat(estilo.borderRightWidth) - parseFloat(estilo.paddingRight);
      const r = (e) => e.getBoundingClientRect();
      const tags = [...a.querySelectorAll('.tag')];
      return {
        direita,
        cardSemTransbordo: a.scrollWidth <= a.clientWidth,
        tags: tags.map((t) => ({ texto: t.textContent, dir: r(t).right, altura: r(t).height, topo: r(t).top,
          inteira: t.scrollWidth <= t.clientWidth })),
        titulo: { dir: r(a.querySelector('h3')).right, inteiro: a.querySelector('h3').scrollWidth <= a.querySelector('h3').clientWidth },
        resumo: { dir: r(a.querySelector('p')).right, inteiro: a.querySelector('p').scrollWidth <= a.querySelector('p').clientWidth },
        alturaLinhaTitulo: parseFloat(getComputedStyle(a.querySelector('h3')).lineHeight) || 17 * 1.5,
        alturaTitulo: r(a.querySelector('h3')).height,
      };
    });
    assert.ok(g.cardSemTransbordo, 'nothing runs past the card');
    for (const t of g.tags) {
      assert.ok(t.dir <= g.direita + 0.5, `tag ${t.texto} ends at ${t.dir}, inside ${g.direita}`);
      assert.ok(t.inteira, `tag ${t.texto} is not cut`);
    }
    const linhas = new Set(g.tags.map((t) => Math.round(t.topo)));
    assert.ok(linhas.size > 1, 'the tags take more than one row');
    const umaLinha = Math.min(...g.tags.map((t) => t.altura));
    const balanceamento = g.tags.find((t) => t.texto === 'Balanceamento');
    assert.ok(balanceamento.altura < umaLinha * 1.5, 'a one-word tag that fits a row stays whole on one line');
    for (const [nome, e] of [['headline', g.titulo], ['summary', g.resumo]]) {
      assert.ok(e.dir <= g.direita + 0.5, `${nome} ends inside the card`);
      assert.ok(e.inteiro, `${nome} shows all its text`);
    }
    assert.ok(g.alturaTitulo > 2 * 17, 'the unbroken headline wraps onto several lines');
    // the news area itself does not scroll sideways
    assert.equal(await pagina.$eval('#noticias', (n) => n.scrollWidth <= n.clientWidth), true);
  });
});
