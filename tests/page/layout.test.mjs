// The page at the launcher window's fixed size: grid, scrolling, selection, palette and the look that
// carries the brand; also writes artifacts/pagina.png, the page with eight news items.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { abrirNavegador, iniciarServidor, novaPagina, responder, pastaArtefatos, oitoNoticias } from './apoio.mjs';

let navegador, servidor, pagina;
before(async () => {
  navegador = await abrirNavegador();
  servidor = await iniciarServidor();
  pagina = await novaPagina(navegador, { host: true });
  await pagina.goto(servidor.cenario());
  await responder(pagina, 'arInit', { discord: 'https://discord.gg/brasaforte', site: 'https://brasaforte.com.br/',
    versao: '1.0.1', wiki: 'https://brasaforte.com.br/wiki/' });
  await responder(pagina, 'arNoticias', oitoNoticias);
  await pagina.waitForFunction(() => document.querySelector('img.logo').complete);
});
after(async () => { await navegador?.close(); await servidor?.fechar(); });

const caixa = (s) => pagina.$eval(s, (e) => { const r = e.getBoundingClientRect();
  return { x: r.x, y: r.y, w: r.width, h: r.height, base: r.bottom, dir: r.right }; });
const estilo = (s, props) => pagina.$eval(s, (e, props) => {
  const c = getComputedStyle(e); return Object.fromEntries(props.map((p) => [p, c.getPropertyValue(p)]));
}, props);

describe('layout at 1000 × 640', () => {
  it('splits the window into a 340 px column and the rest, both full height', async () => {
    assert.equal((await estilo('#app', ['grid-template-columns']))['grid-template-columns'], '340px 660px');
    assert.deepEqual(await caixa('.esq'), { x: 0, y: 0, w: 340, h: 640, base: 640, dir: 340 });
    assert.deepEqual(await caixa('.dir'), { x: 340, y: 0, w: 660, h: 640, base: 640, dir: 1000 });
    // the footer sits on the column's bottom padding, the logo at its stated size and fully loaded
    assert.equal((await caixa('.rodape')).base, 640 - 24);
    assert.deepEqual(await pagina.$eval('img.logo', (i) => [i.width, i.height, i.naturalWidth, i.naturalHeight]),
      [190, 190, 512, 512]);
  });

  it('scrolls only the news area', async () => {
    const doc = await pagina.evaluate(() => {
      window.scrollTo(0, 500);
      const d = document.scrollingElement;
      return { rolou: window.scrollY, cabe: d.scrollHeight <= d.clientHeight, overflow: getComputedStyle(document.body).overflow };
    });
    assert.deepEqual(doc, { rolou: 0, cabe: true, overflow: 'hidden' });
    const area = await pagina.$eval('#noticias', (n) => {
      n.scrollTop = 400;
      return { rola: n.scrollHeight > n.clientHeight, topo: n.scrollTop, fundo: n.getBoundingClientRect().bottom,
        cards: n.children.length };
    });
    assert.deepEqual(area, { rola: true, topo: 400, fundo: 640 - 24, cards: 8 });
    await pagina.$eval('#noticias', (n) => { n.scrollTop = 0; });
  });

  it('lets no text be selected', async () => {
    assert.equal((await estilo('body', ['user-select']))['user-select'], 'none');
    await pagina.locator('#noticias h3').first().dblclick();
    await pagina.locator('h1').click({ clickCount: 3 });
    assert.equal(await pagina.evaluate(() => getSelection().toString()), '');
  });

  it('defines the palette and the font stacks on the root', async () => {
    const raiz = await estilo(':root', ['--bg', '--pedra', '--pedra2', '--linha', '--bronze', '--ouro', '--ouro2',
      '--sangue', '--sangue2', '--txt', '--dim', '--serif', '--ui']);
    assert.deepEqual(raiz, { '--bg': '#0c0a09', '--pedra': '#1b1612', '--pedra2': '#241d17', '--linha': '#3b2f22',
      '--bronze': '#8a6a3c', '--ouro': '#c2a05a', '--ouro2': '#e6cf9a', '--sangue': '#9b1c1c', '--sangue2': '#c42a28',
      '--txt': '#e9dfca', '--dim': '#a99c84',
      '--serif': '"Cinzel","Trajan Pro","Palatino Linotype",Palatino,Georgia,serif',
      '--ui': '"Barlow Semi Condensed","Segoe UI",system-ui,sans-serif' });
  });

  it('gives the title, the buttons and the cards their look', async () => {
    assert.deepEqual(await estilo('h1', ['color', 'font-size', 'font-weight', 'text-transform']),
      { color: 'rgb(230, 207, 154)', 'font-size': '21px', 'font-weight': '700', 'text-transform': 'uppercase' });
    // the column's content box: 340 px less 30 px of padding each side and its 1 px divider
    const largura = 340 - 30 - 30 - 1;
    const jogar = await caixa('#jogar');
    assert.deepEqual([jogar.x, jogar.w], [30, largura]);
    assert.deepEqual(await estilo('#jogar', ['color', 'padding-top', 'padding-bottom', 'font-size', 'border-top-color', 'border-radius']),
      { color: 'rgb(255, 243, 220)', 'padding-top': '15px', 'padding-bottom': '15px', 'font-size': '22px',
        'border-top-color': 'rgb(194, 160, 90)', 'border-radius': '6px' });
    assert.match((await estilo('#jogar', ['background-image']))['background-image'],
      /^linear-gradient\(rgb\(196, 42, 40\), rgb\(155, 28, 28\)\)$/);

    // three equal link buttons in the row, 8 px apart; without Discord the other two share it
    // (layout rounds to fractions of a pixel, so widths are compared to within half a pixel)
    const linha = async (n) => {
      const ws = await pagina.$$eval('.links button', (bs) => bs.filter((b) => !b.hidden).map((b) => b.getBoundingClientRect().width));
      assert.equal(ws.length, n);
      for (const w of ws) assert.ok(Math.abs(w - (largura - 8 * (n - 1)) / n) < 0.5, `${ws} in a row of ${n}`);
    };
    await linha(3);
    await pagina.evaluate(() => { document.getElementById('bdiscord').hidden = true; });
    await linha(2);
    await pagina.evaluate(() => { document.getElementById('bdiscord').hidden = false; });
    assert.deepEqual(await estilo('.links button', ['color', 'background-color', 'font-size', 'font-weight', 'text-transform']),
      { color: 'rgb(194, 160, 90)', 'background-color': 'rgb(27, 22, 18)', 'font-size': '14px', 'font-weight': '600',
        'text-transform': 'uppercase' });

    assert.deepEqual(await estilo('article.n', ['border-left-color', 'border-left-width', 'padding-top', 'padding-left']),
      { 'border-left-color': 'rgb(196, 42, 40)', 'border-left-width': '3px', 'padding-top': '14px', 'padding-left': '16px' });
    const [a, b] = await pagina.$$eval('article.n', (as) => as.slice(0, 2).map((x) => x.getBoundingClientRect()).map((r) => [r.top, r.bottom]));
    assert.equal(b[0] - a[1], 12, '12 px between cards');
    assert.deepEqual(await estilo('#msg', ['min-height', 'color']), { 'min-height': '34px', color: 'rgb(169, 156, 132)' });
  });

  it('keeps the background layers out of the pointer\'s way', async () => {
    for (const s of ['#jogar', '#bdiscord', '#noticias h3']) {
      const r = await caixa(s);
      assert.equal(await pagina.evaluate(([x, y, s]) => document.elementFromPoint(x, y) === document.querySelector(s),
        [r.x + r.w / 2, r.y + r.h / 2, s]), true, s);
    }
    const camadas = await pagina.evaluate(() => ['::before', '::after'].map((p) => {
      const c = getComputedStyle(document.getElementById('app'), p);
      return [c.pointerEvents, c.opacity, c.backgroundImage.includes('fundo.jpg')];
    }));
    assert.deepEqual(camadas, [['none', '0.16', true], ['none', '1', false]]);
  });

  it('saves a screenshot of the page with eight news items', async () => {
    fs.mkdirSync(pastaArtefatos, { recursive: true });
    const arquivo = path.join(pastaArtefatos, 'pagina.png');
    await pagina.mouse.move(0, 0);
    await pagina.screenshot({ path: arquivo });
    assert.ok(fs.statSync(arquivo).size > 0);
  });
});
