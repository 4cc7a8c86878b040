// Shared pieces of the page tests: a loopback server for launcher/ui, Debian's Chromium, and a fake host
// that binds arInit … arAtualizar the way the launcher window does, before the page's own script runs.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const aqui = path.dirname(fileURLToPath(import.meta.url));
export const pastaUi = path.resolve(aqui, '../../launcher/ui');
export const pastaArtefatos = path.join(aqui, 'artifacts');

const tipos = { '.html': 'text/html; charset=utf-8', '.jpg': 'image/jpeg', '.png': 'image/png' };

// The page folder of a build for `dominio`: index.html as cmake/pagina.cmake writes it, the images
// beside it. Returns { pasta, status, erro } (status: cmake's exit status; erro: what it printed).
export function paginaDaBuild(dominio) {
  const pasta = fs.mkdtempSync(path.join(os.tmpdir(), 'pagina-'));
  const r = spawnSync('cmake', [`-DENTRADA=${path.join(pastaUi, 'index.html')}`, `-DSAIDA=${path.join(pasta, 'index.html')}`,
    `-DDOMINIO=${dominio}`, '-P', path.resolve(aqui, '../../cmake/pagina.cmake')], { encoding: 'utf8' });
  for (const nome of ['fundo.jpg', 'logo.png']) fs.copyFileSync(path.join(pastaUi, nome), path.join(pasta, nome));
  return { pasta, status: r.status, erro: r.stderr };
}

// Serves launcher/ui (or another page folder) under /<cenario>/; /<cenario>/noticias.json answers what
// the test set for that scenario (404 when nothing was set, like the launcher's own page server, which
// does not embed it).
export async function iniciarServidor(pastaPagina = pastaUi) {
  const noticias = new Map();
  const servidor = http.createServer((req, res) => {
    const [, cenario, arquivo] = new URL(req.url, 'http://x').pathname.match(/^\/([^/]+)\/(.*)$/) || [];
    if (arquivo === 'noticias.json' && noticias.has(cenario)) {
      const r = noticias.get(cenario);
      res.writeHead(r.status ?? 200, { 'content-type': 'application/json' });
      return res.end(r.corpo);
    }
    const nome = arquivo || 'index.html';
    const arq = path.join(pastaPagina, nome);
    if (!cenario || nome.includes('/') || !fs.existsSync(arq) || !tipos[path.extname(nome)]) {
      res.writeHead(404, { 'content-type': 'text/plain' });
      return res.end('não encontrado');
    }
    res.writeHead(200, { 'content-type': tipos[path.extname(nome)] });
    fs.createReadStream(arq).pipe(res);
  });
  await new Promise((ok) => servidor.listen(0, '127.0.0.1', ok));
  const base = `http://127.0.0.1:${servidor.address().port}`;
  let seq = 0;
  return {
    // a fresh scenario name, with optional noticias.json {status, corpo}
    cenario(resposta) {
      const nome = `c${++seq}`;
      if (resposta) noticias.set(nome, resposta);
      return `${base}/${nome}/index.html`;
    },
    fechar: () => new Promise((ok) => { servidor.closeAllConnections(); servidor.close(ok); }),
  };
}

export function abrirNavegador(mais = []) {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--no-first-run', '--disable-sync', '--disable-quic', ...mais],
  });
}

// The fake host. Every bound operation records its call and returns a promise that stays pending until the
// test settles it with responder/rejeitar; arAbrir and arAtualizar answer null at once, as the host does.
function hostFalso() {
  window.__chamadas = [];
  window.__pendentes = {};
  for (const nome of ['arInit', 'arNoticias', 'arAbrir', 'arJogar', 'arAtualizar']) {
    window[nome] = (...args) => {
      window.__chamadas.push({ nome, args, onAtualizacao: typeof window.onAtualizacao });
      if (nome === 'arAbrir' || nome === 'arAtualizar') return Promise.resolve(null);
      return new Promise((resolve, reject) => (window.__pendentes[nome] ||= []).push({ resolve, reject }));
    };
  }
}

// A page in a fresh context at the launcher window's size. Nothing leaves the loopback interface: any other
// address gets a small stand-in page, so links that the page opens can be seen without a network.
const contextos = [];
export async function novaPagina(navegador, { host = false, relogio = false } = {}) {
  const contexto = await navegador.newContext({ viewport: { width: 1000, height: 640 } });
  contextos.push(contexto);
  await contexto.route((u) => u.hostname !== '127.0.0.1',
    (rota) => rota.fulfill({ status: 200, contentType: 'text/html', body: '<title>fora</title>' }));
  const pagina = await contexto.newPage();
  if (relogio) {
    await pagina.clock.install({ time: new Date('2025-06-01T12:00:00Z') });
    await pagina.clock.pauseAt(new Date('2025-06-01T12:00:01Z'));
  }
  if (host) await pagina.addInitScript(hostFalso);
  return pagina;
}

// Closes what novaPagina opened, so that pages of finished tests stop using the machine.
export async function fecharPaginas() {
  while (contextos.length) await contextos.pop().close();
}

// Settles the oldest pending call of a bound operation, then lets the page's promise reactions run.
function liquidar(pagina, nome, cumprir, valor) {
  return pagina.evaluate(async ([nome, cumprir, valor]) => {
    const p = window.__pendentes[nome]?.shift();
    if (!p) throw new Error(`nenhuma chamada pendente de ${nome}`);
    if (cumprir) p.resolve(valor); else p.reject(new Error(valor));
    for (let i = 0; i < 10; i++) await null;
  }, [nome, cumprir, valor]);
}
export const responder = (pagina, nome, valor) => liquidar(pagina, nome, true, valor);
export const rejeitar = (pagina, nome, texto = 'falhou') => liquidar(pagina, nome, false, texto);

export const chamadas = (pagina) => pagina.evaluate(() => window.__chamadas.map((c) => c.nome));
export const abertos = (pagina) =>
  pagina.evaluate(() => window.__chamadas.filter((c) => c.nome === 'arAbrir').map((c) => c.args));

// What the player sees of the left column and the news area.
export function estado(pagina) {
  return pagina.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      versao: $('versao').textContent,
      discord: !$('bdiscord').hidden && getComputedStyle($('bdiscord')).display !== 'none',
      msg: $('msg').textContent,
      erro: $('msg').className,
      jogarDesabilitado: $('jogar').disabled,
      noticias: [...$('noticias').children].map((e) => e.className === 'vazio' ? e.textContent : 'card'),
    };
  });
}

export const SEM_NOTICIAS = 'Não foi possível carregar as notícias agora. Veja as novidades no site.';

// Eight news items of the kind the official site publishes.
export const oitoNoticias = [
  { data: '2025-06-12T18:00:00-03:00', titulo: 'Temporada III: A Forja de Vharn', tags: ['Atualização', 'Temporada'],
    resumo: 'A forja ancestral desperta sob as Montanhas Cinzentas. Nova região, doze masmorras, o ofício de Armeiro Rúnico e um passe de temporada com recompensas para quem chegar ao fim da campanha de Vharn.' },
  { data: '2025-06-10', titulo: 'Manutenção programada na quinta-feira', tags: ['Servidores'],
    resumo: 'Os reinos ficarão fora do ar das 4h às 8h (horário de Brasília) para a troca dos servidores de Rubrafenda. Personagens e leilões ficam a salvo; quem estiver em masmorra será levado à cidade mais próxima.' },
  { data: '2025-06-07', titulo: 'Torneio das Brasas: inscrições abertas', tags: ['Evento', 'PvP'],
    resumo: 'Guildas de cinco a dez guerreiros disputam a arena de Pedralume em chaves eliminatórias. Os campeões gravam o brasão da guilda no Salão dos Heróis e levam a montaria Lobo de Cinzas.' },
  { data: '2025-06-03', titulo: 'Notas da versão 3.2.1', tags: ['Correções'],
    resumo: 'Corrigimos o travamento ao trocar de equipamento durante o combate, o cálculo de dano crítico das bestas pesadas e a fila de grupo que ignorava a preferência de papel. O mapa-múndi agora mostra os acampamentos aliados.' },
  { data: '2025-05-28', titulo: 'Diário do desenvolvedor: o novo sistema de cercos', tags: ['Bastidores'],
    resumo: 'Catapultas, aríetes e portões que cedem de verdade. Contamos como as muralhas das fortalezas passaram a ter pontos fracos e por que cada cerco agora dura no máximo quarenta minutos.' },
  { data: '2025-05-20', titulo: 'Festival da Colheita Rubra', tags: ['Evento'],
    resumo: 'Durante duas semanas as aldeias do Vale Sangrento celebram a colheita com caçadas noturnas, banquetes e um mercador errante que troca sementes raras por relíquias esquecidas nas ruínas.' },
  { data: '2025-05-14', titulo: 'Classe Guardião da Chama chega ao teste público', tags: ['Classes', 'Teste'],
    resumo: 'A nova classe empunha escudo e maça incandescente, protege aliados com barreiras de brasa e pune quem ousa atacá-los. Entre no servidor de testes e conte o que achou no fórum oficial.' },
  { data: '2025-05-02', titulo: 'Segurança da conta: ative a verificação em duas etapas', tags: null,
    resumo: 'Quem ativar a verificação em duas etapas até o fim do mês recebe o estandarte Sentinela de Ferro. Nunca compartilhe sua senha; a equipe do Brasaforte jamais pedirá seus dados por mensagem.' },
];
