// The page inside the launcher window: a fake host binds the operations before the page's script runs and
// answers when each test says so.
import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, iniciarServidor, novaPagina, fecharPaginas, responder, rejeitar, chamadas, abertos, estado,
  SEM_NOTICIAS } from './apoio.mjs';

const CFG = { discord: 'https://discord.gg/brasaforte', site: 'https://brasaforte.com.br/', versao: '1.0.1',
  wiki: 'https://brasaforte.com.br/wiki/' };

let navegador, servidor;
before(async () => { navegador = await abrirNavegador(); servidor = await iniciarServidor(); });
afterEach(fecharPaginas);
after(async () => { await navegador?.close(); await servidor?.fechar(); });

async function carregar(opcoes = {}) {
  const pagina = await novaPagina(navegador, { host: true, ...opcoes });
  await pagina.goto(servidor.cenario());
  return pagina;
}

// Loads the page and answers arInit (and arNoticias when a list is given).
async function iniciada(cfg = CFG, opcoes = {}) {
  const pagina = await carregar(opcoes);
  await responder(pagina, 'arInit', cfg);
  return pagina;
}

const clicar = (pagina, seletor) => pagina.evaluate((s) => document.querySelector(s).click(), seletor);
const evento = (pagina, est, x) => pagina.evaluate(([est, x]) => window.onAtualizacao(est, x), [est, x]);

describe('start-up', () => {
  it('calls arInit alone first, then arNoticias and arAtualizar together once arInit has answered', async () => {
    const pagina = await carregar();
    assert.deepEqual(await chamadas(pagina), ['arInit']);
    assert.equal(await pagina.evaluate(() => window.__chamadas[0].onAtualizacao), 'function',
      'onAtualizacao is installed before the first host call');
    assert.deepEqual(await estado(pagina), { versao: 'Versão —', discord: false, msg: '', erro: '',
      jogarDesabilitado: false, noticias: ['Carregando notícias…'] });

    await responder(pagina, 'arInit', CFG);
    // arAtualizar does not wait for the news: arNoticias is still pending here.
    assert.deepEqual(await chamadas(pagina), ['arInit', 'arNoticias', 'arAtualizar']);
    let e = await estado(pagina);
    assert.equal(e.versao, 'Versão 1.0.1');
    assert.equal(e.discord, true);
    assert.deepEqual(e.noticias, ['Carregando notícias…']);

    await responder(pagina, 'arNoticias', [{ data: '2025-06-12', titulo: 'T', resumo: 'R', tags: [] }]);
    e = await estado(pagina);
    assert.deepEqual(e.noticias, ['card']);
    assert.deepEqual(await chamadas(pagina), ['arInit', 'arNoticias', 'arAtualizar']);
  });

  it('keeps the defaults when arInit rejects, and still asks for the news and the update', async () => {
    const pagina = await carregar();
    await rejeitar(pagina, 'arInit', 'sem ponte');
    assert.deepEqual(await chamadas(pagina), ['arInit', 'arNoticias', 'arAtualizar']);
    const e = await estado(pagina);
    assert.equal(e.versao, 'Versão 1.0.0');
    assert.equal(e.discord, false);
    await clicar(pagina, '.links button:nth-child(1)');
    await clicar(pagina, '.links button:nth-child(2)');
    assert.deepEqual(await abertos(pagina), [['https://brasaforte.com.br/'], ['https://brasaforte.com.br/wiki/']]);
  });

  it('takes the arInit answer whole: a link missing from it leaves its button doing nothing', async () => {
    const pagina = await iniciada({ versao: '9.9', wiki: 'https://wiki.exemplo/' });
    const e = await estado(pagina);
    assert.equal(e.versao, 'Versão 9.9');
    assert.equal(e.discord, false);
    await clicar(pagina, '.links button:nth-child(1)');
    await clicar(pagina, '#bdiscord');
    await clicar(pagina, '.links button:nth-child(2)');
    assert.deepEqual(await abertos(pagina), [['https://wiki.exemplo/']]);
  });
});

describe('Discord button', () => {
  const casos = [
    ['https://discord.gg/brasaforte', true],
    ['https://', true],
    ['http://discord.gg/brasaforte', false],
    ['HTTPS://discord.gg/brasaforte', false],
    ['Https://discord.gg/brasaforte', false],
    [' https://discord.gg/brasaforte', false],
    ['discord.gg/brasaforte', false],
    ['', false],
    [undefined, false],
  ];
  for (const [discord, visivel] of casos) {
    it(`${JSON.stringify(discord)} → ${visivel ? 'shown' : 'hidden'}`, async () => {
      const pagina = await iniciada({ ...CFG, discord });
      assert.equal((await estado(pagina)).discord, visivel);
    });
  }

  it('opens the links of cfg through arAbrir, each press once, with the hidden button taking no room', async () => {
    const pagina = await iniciada({ ...CFG, site: 'https://s.exemplo/', wiki: 'https://w.exemplo/',
      discord: 'https://discord.gg/x' });
    for (const nome of ['Site', 'Wiki', 'Discord']) await pagina.getByRole('button', { name: nome }).click();
    assert.deepEqual(await abertos(pagina), [['https://s.exemplo/'], ['https://w.exemplo/'], ['https://discord.gg/x']]);
  });
});

describe('news', () => {
  const itens = [
    { data: '2025-06-12T18:30:00-03:00', titulo: '<img src=x onerror="window.__xss=1">Cerco', tags: ['<b>PvP</b>', 'Evento', "D'Ouro & Cia"],
      resumo: 'Use "aspas" & <script>window.__xss=2</script> sem medo' },
    { data: '2025-06-10', titulo: 'Data simples', resumo: '', tags: null },
    { data: '2025-13-40', titulo: 'Mês 13', resumo: 'sem verificação de intervalo', tags: ['x'] },
    { data: '12 de junho <i>de</i> 2025', titulo: 'Outro texto', resumo: 'r', tags: [] },
    { data: '2025-6-12', titulo: 'Forma curta', resumo: 'r' },
    { data: '', titulo: 'Vazia', resumo: 'r', tags: null },
    { titulo: 'Sem data', resumo: 'r', tags: null },
  ];

  it('renders one card per item, in order, with every host text shown literally', async () => {
    const pagina = await iniciada();
    await responder(pagina, 'arNoticias', itens);
    const cards = await pagina.$$eval('#noticias > *', (els) => els.map((a) => ({
      forma: `${a.tagName}.${a.className}>${[...a.children].map((c) => c.tagName + (c.className ? '.' + c.className : '')).join(',')}`,
      meta: [...a.querySelector('.meta').children].map((s) => [s.className, s.textContent]),
      titulo: a.querySelector('h3').textContent,
      resumo: a.querySelector('p').textContent,
    })));
    assert.equal(cards.length, itens.length);
    for (const c of cards) assert.equal(c.forma, 'ARTICLE.n>DIV.meta,H3,P');

    assert.deepEqual(cards[0].meta, [['', '12/06/2025'], ['tag', '<b>PvP</b>'], ['tag', 'Evento'], ['tag', "D'Ouro & Cia"]]);
    assert.equal(cards[0].titulo, itens[0].titulo);
    assert.equal(cards[0].resumo, itens[0].resumo);
    const datas = cards.map((c) => c.meta[0][1]);
    assert.deepEqual(datas, ['12/06/2025', '10/06/2025', '40/13/2025', '12 de junho <i>de</i> 2025', '2025-6-12', '', '']);
    assert.deepEqual(cards.map((c) => c.meta.length), [4, 1, 2, 1, 1, 1, 1], 'null, empty or absent tags give none');

    const injetado = await pagina.evaluate(() => ({
      xss: window.__xss, elementos: document.querySelectorAll('#noticias img, #noticias script, #noticias b, #noticias i').length,
    }));
    assert.deepEqual(injetado, { xss: undefined, elementos: 0 });
  });

  for (const [caso, agir] of [
    ['null', (p) => responder(p, 'arNoticias', null)],
    ['an empty list', (p) => responder(p, 'arNoticias', [])],
    ['a rejection', (p) => rejeitar(p, 'arNoticias', 'rede')],
  ]) {
    it(`shows the no-news text for ${caso}`, async () => {
      const pagina = await iniciada();
      await agir(pagina);
      assert.deepEqual((await estado(pagina)).noticias, [SEM_NOTICIAS]);
    });
  }

  it('escapes and formats exactly as the page functions promise', async () => {
    const pagina = await iniciada();
    const r = await pagina.evaluate(() => ({
      esc: [esc(null), esc(undefined), esc(''), esc(0), esc(`&<>"'`), esc('Ação — ok…')],
      dataBR: [dataBR('2025-06-12T03:00:00Z'), dataBR('2025-06-12xyz'), dataBR('2025-06-1'), dataBR('<2025>'),
        dataBR(''), dataBR(undefined), dataBR(null)],
    }));
    assert.deepEqual(r.esc, ['', '', '', '0', '&amp;&lt;&gt;&quot;&#39;', 'Ação — ok…']);
    assert.deepEqual(r.dataBR, ['12/06/2025', '12/06/2025', '2025-06-1', '&lt;2025&gt;', '', '', '']);
  });
});

describe('play', () => {
  it('disables the button while arJogar is outstanding, then on "" clears the line, and still shows nothing after 4000 ms', async () => {
    const pagina = await iniciada(CFG, { relogio: true });
    await pagina.getByRole('button', { name: 'JOGAR' }).click();
    let e = await estado(pagina);
    assert.equal(e.jogarDesabilitado, true);
    assert.equal(e.msg, 'Abrindo o jogo…');
    assert.equal(e.erro, '');
    await clicar(pagina, '#jogar'); // a press on the disabled button does not call again
    assert.equal((await chamadas(pagina)).filter((n) => n === 'arJogar').length, 1);

    await responder(pagina, 'arJogar', '');
    e = await estado(pagina);
    assert.equal(e.jogarDesabilitado, false);
    assert.equal(e.msg, '');
    assert.equal(await pagina.evaluate(() => document.getElementById('msg').hasAttribute('class')), false);
    await pagina.clock.runFor(5000);
    e = await estado(pagina);
    assert.deepEqual([e.msg, e.erro], ['', '']);
  });

  // The timer after a successful play clears only what the play left: whatever the update or a later
  // play showed since stays when it fires.
  const erroAtualizacao = 'Não foi possível atualizar o launcher: SHA-256 não confere: download descartado';
  for (const [caso, depois, msg, erro] of [
    ['an update error', (p) => evento(p, 'erro', erroAtualizacao), erroAtualizacao, 'erro'],
    ['a download notice', (p) => evento(p, 'baixando', '1.0.2'), 'Baixando a versão 1.0.2 do launcher…', ''],
    ['download progress', async (p) => { await evento(p, 'baixando', '1.0.2'); await evento(p, 'progresso', '5/10'); },
      'Baixando a versão 1.0.2 do launcher… 50%', ''],
    ['a later play\'s failure', async (p) => {
      await p.getByRole('button', { name: 'JOGAR' }).click();
      await responder(p, 'arJogar', 'O Brasaforte está em manutenção. Tente de novo em instantes.');
    }, 'O Brasaforte está em manutenção. Tente de novo em instantes.', 'erro'],
    ['a later play still outstanding', (p) => p.getByRole('button', { name: 'JOGAR' }).click(), 'Abrindo o jogo…', ''],
  ]) {
    it(`keeps ${caso} shown within 4000 ms of a successful play`, async () => {
      const pagina = await iniciada(CFG, { relogio: true });
      await pagina.getByRole('button', { name: 'JOGAR' }).click();
      await responder(pagina, 'arJogar', '');
      await pagina.clock.runFor(1000);
      await depois(pagina);
      await pagina.clock.runFor(3000);
      await pagina.clock.runFor(10000);
      const e = await estado(pagina);
      assert.deepEqual([e.msg, e.erro], [msg, erro]);
    });
  }

  for (const [caso, agir, texto] of [
    ['an answer text', (p) => responder(p, 'arJogar', 'O Brasaforte está em manutenção. Tente de novo em instantes.'),
      'O Brasaforte está em manutenção. Tente de novo em instantes.'],
    ['an answer holding markup', (p) => responder(p, 'arJogar', '<b>Falha</b> & erro'), '<b>Falha</b> & erro'],
    ['a rejection', (p) => rejeitar(p, 'arJogar', 'ponte'), 'Falha ao abrir o jogo.'],
  ]) {
    it(`shows ${caso} as an error that no timer clears, and enables the button again`, async () => {
      const pagina = await iniciada(CFG, { relogio: true });
      await pagina.getByRole('button', { name: 'JOGAR' }).click();
      await agir(pagina);
      await pagina.clock.runFor(5000);
      const e = await estado(pagina);
      assert.deepEqual([e.msg, e.erro, e.jogarDesabilitado], [texto, 'erro', false]);
      assert.equal(await pagina.locator('#msg *').count(), 0);
    });
  }

  it('can play again after a failure', async () => {
    const pagina = await iniciada();
    const jogar = pagina.getByRole('button', { name: 'JOGAR' });
    await jogar.click();
    await rejeitar(pagina, 'arJogar');
    await jogar.click();
    const e = await estado(pagina);
    assert.deepEqual([e.msg, e.erro, e.jogarDesabilitado], ['Abrindo o jogo…', '', true]);
    assert.equal((await chamadas(pagina)).filter((n) => n === 'arJogar').length, 2);
  });
});

describe('update events', () => {
  it('shows "baixando" and "erro", ignores "ok" and unknown states, and never takes the text as markup', async () => {
    const pagina = await iniciada();
    const linha = async () => { const e = await estado(pagina); return [e.msg, e.erro]; };

    await evento(pagina, 'ok', '');
    assert.deepEqual(await linha(), ['', '']);
    await evento(pagina, 'erro', 'Falha na atualização: <i>sem espaço</i> em disco');
    assert.deepEqual(await linha(), ['Falha na atualização: <i>sem espaço</i> em disco', 'erro']);
    for (const [est, x] of [['ok', ''], ['pronto', 'x'], ['BAIXANDO', '2.0.0'], ['', ''], [undefined, undefined]]) {
      await evento(pagina, est, x);
      assert.deepEqual(await linha(), ['Falha na atualização: <i>sem espaço</i> em disco', 'erro'], `state ${est}`);
    }
    await evento(pagina, 'baixando', '1.2.0-beta');
    assert.deepEqual(await linha(), ['Baixando a versão 1.2.0-beta do launcher…', '']);
    assert.equal(await pagina.locator('#msg *').count(), 0);
  });

  // What the player sees of the download: the message line, and the bar (null while hidden).
  const download = (pagina) => pagina.evaluate(() => {
    const b = document.querySelector('[role="progressbar"]');
    const visivel = b && !b.hidden && getComputedStyle(b).display !== 'none' && b.getBoundingClientRect().height > 0;
    return { msg: document.getElementById('msg').textContent, erro: document.getElementById('msg').className,
      barra: visivel ? b.getAttribute('aria-valuenow') : null };
  });

  it('appends the percentage, or the megabytes when the total is unknown, and moves the bar', async () => {
    const pagina = await iniciada();
    const texto = 'Baixando a versão 1.0.2 do launcher…';
    await evento(pagina, 'progresso', '10/100'); // no download announced yet: nothing to show
    assert.deepEqual(await download(pagina), { msg: '', erro: '', barra: null });
    await evento(pagina, 'baixando', '1.0.2');
    assert.equal((await download(pagina)).msg, texto);
    assert.notEqual((await download(pagina)).barra, null, 'the bar shows as the download begins');
    for (const [x, msg, barra] of [
      ['0/209715200', `${texto} 0%`, '0'],
      ['88080384/209715200', `${texto} 42%`, '42'],
      ['209715199/209715200', `${texto} 99%`, '99'],
      ['209715200/209715200', `${texto} 100%`, '100'],
      ['0/0', `${texto} 0,0 MB`, null],
      ['7000000/0', `${texto} 7,0 MB`, null],
      ['7340032/0', `${texto} 7,3 MB`, null],
      ['209715200/0', `${texto} 209,7 MB`, null],
    ]) {
      await evento(pagina, 'progresso', x);
      const d = await download(pagina);
      assert.deepEqual([d.msg, d.erro], [msg, ''], x);
      const visivel = await pagina.getByRole('progressbar').isVisible();
      assert.equal(visivel, true, x);
      assert.equal(d.barra, barra, x);
    }
  });

  it('ignores a malformed progress detail', async () => {
    const pagina = await iniciada();
    await evento(pagina, 'baixando', '1.0.2');
    await evento(pagina, 'progresso', '50/200');
    const antes = await download(pagina);
    assert.deepEqual(antes, { msg: 'Baixando a versão 1.0.2 do launcher… 25%', erro: '', barra: '25' });
    for (const x of ['', '50', '/200', '50/', '-1/200', '1.5/200', '201/200', '01/200', ' 1/200', '1/200 ', '1/2/3',
      '1e3/2000', '0x10/200', '１/200', '99999999999999999/0', null, undefined, 42, '50/200<b>']) {
      await evento(pagina, 'progresso', x);
      assert.deepEqual(await download(pagina), antes, `detail ${JSON.stringify(x)}`);
    }
  });

  it('hides the bar on "erro", and never writes progress over a play message', async () => {
    const pagina = await iniciada();
    await evento(pagina, 'baixando', '1.0.2');
    await pagina.getByRole('button', { name: 'JOGAR' }).click();
    await evento(pagina, 'progresso', '30/100');
    assert.deepEqual(await download(pagina), { msg: 'Abrindo o jogo…', erro: '', barra: '30' });
    await responder(pagina, 'arJogar', '');
    await evento(pagina, 'progresso', '60/100'); // the line is empty again: the progress comes back
    assert.deepEqual(await download(pagina), { msg: 'Baixando a versão 1.0.2 do launcher… 60%', erro: '', barra: '60' });

    await evento(pagina, 'erro', 'Não foi possível atualizar o launcher: SHA-256 não confere: download descartado');
    const erro = { msg: 'Não foi possível atualizar o launcher: SHA-256 não confere: download descartado', erro: 'erro',
      barra: null };
    assert.deepEqual(await download(pagina), erro);
    assert.equal(await pagina.getByRole('progressbar', { includeHidden: false }).count(), 0);
    await evento(pagina, 'progresso', '100/100'); // a late report after the error changes nothing
    assert.deepEqual(await download(pagina), erro);
  });

  it('replaces a play message while arJogar is outstanding, and the play answer replaces it in turn', async () => {
    const pagina = await iniciada();
    await pagina.getByRole('button', { name: 'JOGAR' }).click();
    await evento(pagina, 'baixando', '1.0.2');
    let e = await estado(pagina);
    assert.deepEqual([e.msg, e.jogarDesabilitado], ['Baixando a versão 1.0.2 do launcher…', true]);
    await responder(pagina, 'arJogar', 'Sem conexão com o servidor.');
    e = await estado(pagina);
    assert.deepEqual([e.msg, e.erro, e.jogarDesabilitado], ['Sem conexão com o servidor.', 'erro', false]);
  });
});
