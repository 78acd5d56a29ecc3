// The page in headless Chromium, opened from disk as a user opens it: a
// form's text and tree, a download's bytes, an error, a diff, the code
// page, the keyboard and a small screen; and that the page asks nothing of
// the network. Screenshots go to VELLOX_SCREENSHOTS (else the build's
// screenshots/) for a person to look at.

import assert from 'node:assert/strict';
import {once} from 'node:events';
import {mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync,
        writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {after, before, test} from 'node:test';

import puppeteer from 'puppeteer-core';

import {ascii, expectedText, sample, sourceRoot, webBuild} from './support.mjs';

const pageUrl = pathToFileURL(join(webBuild, 'index.html')).href;
const shots = process.env.VELLOX_SCREENSHOTS ?? join(webBuild, 'screenshots');
const desktop = {width: 1280, height: 800};
const phone = {width: 390, height: 844, deviceScaleFactor: 2, isMobile: true,
               hasTouch: true};

let browser;
let scratch;
let downloads;
// Every request that reached the network: Chromium sends each one through
// this proxy, which answers none.
const network = [];
let proxy;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'vellox-page-'));
  downloads = join(scratch, 'downloads');
  mkdirSync(downloads);
  mkdirSync(shots, {recursive: true});
  proxy = createServer((request, response) => {
    network.push(request.url);
    response.writeHead(502).end();
  });
  proxy.on('connect', (request, socket) => {
    network.push(request.url);
    socket.destroy();
  });
  proxy.listen(0, '127.0.0.1');
  await once(proxy, 'listening');
  const args = [
    `--proxy-server=http://127.0.0.1:${proxy.address().port}`,
    // Chromium's own default leaves the loopback out of the proxy.
    '--proxy-bypass-list=<-loopback>',
    // The browser's own traffic (updates, the clock, sign-in), which is no
    // request of the page's and would reach the proxy at any time.
    '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run',
    '--disable-features=NetworkTimeServiceQuerying',
  ];
  // Chromium's sandbox cannot start as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args,
    userDataDir: join(scratch, 'profile'),
  });
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior',
                     {behavior: 'allow', downloadPath: downloads});
});

after(async () => {
  await browser?.close();
  proxy?.close();
  if (scratch) rmSync(scratch, {recursive: true, force: true});
});

// A page on the file, with what it requested and what it threw.
async function openPage(viewport = desktop) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const requests = [];
  const errors = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  await page.goto(pageUrl);
  return {page, requests, errors};
}

function file(name, bytes) {
  const path = join(scratch, name);
  writeFileSync(path, bytes);
  return path;
}

async function give(page, ...paths) {
  await (await page.$('#files')).uploadFile(...paths);
}

// Old.dfm and New.dfm compared.
async function compared(page) {
  await give(page, file('Old.dfm', ascii(aboutText)),
             file('New.dfm', ascii(movedText)));
  await page.waitForFunction(() =>
    document.getElementById('diff-summary').textContent !== '');
}

async function formShown(page, name) {
  await page.waitForFunction(
      (n) => !document.getElementById('form-view').hidden &&
             document.getElementById('form-name').textContent === n,
      {}, name);
}

const textOf = (page) => page.$eval('#text .code', (e) => e.textContent);
// Each row of the tree as "  Name: TClass inline (selected)", indented by
// its level.
const treeOf = (page) => page.$$eval('#tree .node', (rows) => rows.map((r) => {
  const part = (cls) => r.querySelector(cls)?.textContent;
  const name = part('.name') ? `${part('.name')}: ` : '';
  const kind = part('.kind') ? ` ${part('.kind')}` : '';
  const state = (r.hidden ? ' (hidden)' : '') +
      (r.getAttribute('aria-selected') === 'true' ? ' (selected)' : '');
  return `${'  '.repeat(r.getAttribute('aria-level') - 1)}${name}${
    part('.class')}${kind}${state}`;
}));

// The lines, from 0, that the text's mark lies over.
const markedLines = (page) => page.evaluate(() => {
  const view = document.getElementById('text');
  const mark = view.querySelector('.mark');
  if (mark.hidden) return null;
  const code = view.querySelector('.code');
  const range = document.createRange();
  const lines = code.textContent.split('\n');
  const marked = [];
  let offset = 0;
  for (let i = 0; i < lines.length; ++i) {
    range.setStart(code.firstChild, offset);
    range.setEnd(code.firstChild, offset + lines[i].length);
    const line = range.getClientRects()[0] ?? range.getBoundingClientRect();
    const box = mark.getBoundingClientRect();
    const middle = (line.top + line.bottom) / 2;
    if (middle > box.top && middle < box.bottom) marked.push(i);
    offset += lines[i].length + 1;
  }
  return marked;
});

async function downloaded(name, click) {
  const before = new Set(readdirSync(downloads));
  await click();
  for (;;) {
    const done = readdirSync(downloads).find(
        (f) => f === name && !before.has(f));
    if (done) {
      const bytes = readFileSync(join(downloads, done));
      rmSync(join(downloads, done));
      return bytes;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The text the page shows of Panels.dfm: its UTF-8 text, whose wide string
// 'Café €' is characters where the code page's text keeps é as a byte and
// spells € by its code.
const panelsText = expectedText('Panels').toString('latin1')
    .replace("Title = 'Caf\xe9 '#8364", "Title = 'Café €'")
    .replaceAll('\r\n', '\n').replace(/\n$/, '');

test('the proxy sees what a page asks of the network', async () => {
  // Else the check that the form's page asks nothing could not fail.
  const page = await browser.newPage();
  await page.goto('about:blank');
  await page.evaluate(() => fetch('http://vellox.test/asked').catch(() => {}));
  await page.close();
  assert.ok(network.some((url) => url.includes('vellox.test')), network.join());
  network.length = 0;
});

test('a binary form shows its text and its objects, and nothing is fetched',
     async (t) => {
       const opening = performance.now();
       const {page, requests, errors} = await openPage();
       await give(page, join(sourceRoot, 'samples', 'Panels.dfm'));
       await formShown(page, 'Panels.dfm');
       const shown = performance.now();
       t.diagnostic(`from opening the page to the first form shown: ${
         Math.round(shown - opening)} ms (the page's own clock: ${
         Math.round(await page.evaluate(() => performance.now()))} ms)`);

       assert.equal(await textOf(page), panelsText);
       assert.equal(await page.$eval('#form-notation', (e) => e.textContent),
                    'binary');
       assert.deepEqual(await treeOf(page), [
         'MainForm: TMainForm inherited',
         '  TopPanel: TPanel',
         '    InnerPanel: TPanel',
         '  ToolFrame1: TToolFrame inline',
       ]);
       await page.screenshot({path: join(shots, 'form-desktop.png')});

       const own = (url) => url === pageUrl || url.startsWith('blob:') ||
                            url.startsWith('data:');
       assert.deepEqual(requests.filter((url) => !own(url)), []);
       assert.ok(requests.includes(pageUrl));
       assert.deepEqual(network, []);
       assert.deepEqual(errors, []);
       await page.close();
     });

test('the tree marks an object\'s lines, folds, and works by keyboard',
     async () => {
       const {page, errors} = await openPage();
       // The first Tab reaches the button that opens files, and Enter on it
       // asks for them.
       await page.keyboard.press('Tab');
       assert.equal(await page.evaluate(() => document.activeElement.id),
                    'open');
       // The system's dialog is kept shut: what is checked is that Enter
       // asks the file input for files, which then come as a drop would.
       await page.evaluate(() => {
         window.asked = 0;
         document.getElementById('files').addEventListener('click', (e) => {
           e.preventDefault();
           window.asked += 1;
         });
       });
       await page.keyboard.press('Enter');
       await page.waitForFunction(() => window.asked === 1);
       await give(page, join(sourceRoot, 'samples', 'Panels.dfm'));
       await formShown(page, 'Panels.dfm');

       await page.click('#tree .node:nth-child(2) .label');
       // TopPanel: its header to its end, lines 19 to 24 from 1.
       assert.deepEqual(await markedLines(page), [18, 19, 20, 21, 22, 23]);
       assert.deepEqual(await treeOf(page), [
         'MainForm: TMainForm inherited',
         '  TopPanel: TPanel (selected)',
         '    InnerPanel: TPanel',
         '  ToolFrame1: TToolFrame inline',
       ]);

       // Left folds it, Down skips what is folded, Left then goes to the
       // owner, Right opens and then enters it.
       await page.keyboard.press('ArrowLeft');
       assert.equal((await treeOf(page))[2], '    InnerPanel: TPanel (hidden)');
       await page.keyboard.press('ArrowDown');
       assert.deepEqual(await markedLines(page), [24, 25]);
       await page.keyboard.press('ArrowUp');
       await page.keyboard.press('ArrowRight');
       await page.keyboard.press('ArrowRight');
       assert.equal((await treeOf(page))[2], '    InnerPanel: TPanel (selected)');
       assert.deepEqual(await markedLines(page), [20, 21, 22]);
       await page.keyboard.press('ArrowLeft');
       await page.keyboard.press('ArrowLeft');
       await page.keyboard.press('Home');
       assert.equal((await treeOf(page))[0],
                    'MainForm: TMainForm inherited (selected)');
       assert.deepEqual(await markedLines(page),
                        Array.from({length: 27}, (_, i) => i));
       // TopPanel's fold mark opens it again.
       await page.click('#tree .node:nth-child(2) .twist');
       assert.deepEqual((await treeOf(page)).slice(1, 3),
                        ['  TopPanel: TPanel (selected)', '    InnerPanel: TPanel']);

       assert.deepEqual(errors, []);
       await page.close();
     });

test('downloads give a binary form\'s text and a text form\'s binary',
     async () => {
       const {page, errors} = await openPage();
       await give(page, join(sourceRoot, 'samples', 'Panels.dfm'));
       await formShown(page, 'Panels.dfm');
       assert.deepEqual(
           await downloaded('Panels.dfm.txt', () => page.click('#save-text')),
           expectedText('Panels'));
       const utf8 = Buffer.concat([
         Buffer.from([0xef, 0xbb, 0xbf]),
         Buffer.from(panelsText.replaceAll('\n', '\r\n') + '\r\n', 'utf8'),
       ]);
       assert.deepEqual(
           await downloaded('Panels.dfm.txt', () => page.click('#save-utf8')),
           utf8);
       assert.equal(await page.$eval('#save-binary', (e) => e.hidden), true);

       // The sample's text compiles to the sample but for the header's
       // data size, which the compile fills in: what follows the 19 bytes
       // of the header (0xFF, type, "TABOUTBOX", its zero, flags, size).
       await give(page, file('About.dfm.txt', expectedText('About')));
       await formShown(page, 'About.dfm.txt');
       assert.equal(await page.$eval('#save-text', (e) => e.hidden), true);
       const binary = Buffer.from(sample('About'));
       binary.writeUInt32LE(binary.length - 19, 15);
       assert.deepEqual(
           await downloaded('About.dfm', () => page.click('#save-binary')),
           binary);
       assert.deepEqual(errors, []);
       await page.close();
     });

test('an error shows as the programs give it, its line and place marked',
     async () => {
       const {page, errors} = await openPage();
       await give(page, file('Broken.dfm', ascii(
           'object Broken: TForm\r\n  Left = 1\r\n  Caption 5\r\nend\r\n')));
       await formShown(page, 'Broken.dfm');
       assert.equal(await page.$eval('#form-error', (e) => e.textContent),
                    "Broken.dfm:3:11: expected '=' after the property name");
       assert.deepEqual(await markedLines(page), [2]);
       // The caret stands before the 11th character of "  Caption 5".
       const [caret, place] = await page.evaluate(() => {
         const code = document.querySelector('#text .code');
         const range = document.createRange();
         const offset = code.textContent.indexOf('5');
         range.setStart(code.firstChild, offset);
         return [document.querySelector('.caret').getBoundingClientRect().x,
                 range.getBoundingClientRect().x];
       });
       assert.ok(Math.abs(caret - place) < 2, `${caret} and ${place}`);
       assert.equal(await page.$eval('[role="tab"][aria-selected="true"]',
                                     (e) => e.textContent), 'Broken.dfm ⚠');
       assert.deepEqual(await page.$$eval('#form-view .toolbar button:not([hidden])',
                                          (b) => b.map((e) => e.id)),
                        ['close-form']);
       await page.screenshot({path: join(shots, 'error-desktop.png')});

       // A binary form cut short has no text to show.
       await give(page, file('Cut.dfm', sample('About').subarray(0, 60)));
       await formShown(page, 'Cut.dfm');
       assert.equal(await page.$eval('#form-error', (e) => e.textContent),
                    'Cut.dfm: Stream read error (EReadError)');
       assert.deepEqual(errors, []);
       await page.close();
     });

// Two versions of About's text: OKButton moved and a line added.
const aboutText = expectedText('About').toString('latin1');
const movedText = aboutText.replace('    Left = 112', '    Left = 120')
    .replace('    TabOrder = 0\r\n', '    TabOrder = 0\r\n    Cancel = True\r\n');

const diffRows = (page) => page.$$eval('#diff tbody tr', (rows) => rows.map(
    (r) => r.className === 'fold' ? r.textContent :
        [r.className, ...[...r.cells].map((c) => c.textContent)].join('|')));

test('two files opened together give their diff side by side', async () => {
  const {page, errors} = await openPage();
  await compared(page);
  assert.equal(await page.$eval('#diff-summary', (e) => e.textContent),
               '1 line removed, 2 added');
  assert.deepEqual(await diffRows(page), [
    '⋯ 18 unchanged lines',
    'same|19|    Font.Style = [fsBold]|19|    Font.Style = [fsBold]',
    'same|20|  end|20|  end',
    'same|21|  object OKButton: TButton|21|  object OKButton: TButton',
    'changed|22|    Left = 112|22|    Left = 120',
    'same|23|    Top = 120|23|    Top = 120',
    'same|24|    Caption = \'OK\'|24|    Caption = \'OK\'',
    'same|25|    Default = True|25|    Default = True',
    'same|26|    ModalResult = 1|26|    ModalResult = 1',
    'same|27|    TabOrder = 0|27|    TabOrder = 0',
    'added|||28|    Cancel = True',
    'same|28|  end|29|  end',
    'same|29|end|30|end',
  ]);
  assert.deepEqual(await page.$$eval('#diff tr.changed .delta',
                                     (d) => d.map((e) => e.textContent)),
                   ['12', '20']);
  await page.screenshot({path: join(shots, 'diff-desktop.png')});

  await page.click('#diff tr.fold button');
  assert.equal((await diffRows(page)).length, 18 + 12);
  await page.click('#swap');
  await page.waitForFunction(() => document.getElementById('diff-summary')
      .textContent === '2 lines removed, 1 added');
  assert.equal(await page.$eval('#old-form', (e) =>
    e.selectedOptions[0].textContent), 'New.dfm');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the code page chosen reads the 8-bit strings', async () => {
  const {page, errors} = await openPage();
  await give(page, file('Russian.dfm', Buffer.concat([
    ascii("object F: TF\r\n  Caption = '"), Buffer.from([0xcf, 0xf0, 0xe8]),
    ascii("'\r\nend\r\n")])));
  await formShown(page, 'Russian.dfm');
  assert.equal(await textOf(page), "object F: TF\n  Caption = 'Ïðè'\nend");
  await page.select('#code-page', '1251');
  await page.waitForFunction(() => document.querySelector('#text .code')
      .textContent.includes('При'));
  assert.equal(await textOf(page), "object F: TF\n  Caption = 'При'\nend");
  assert.deepEqual(errors, []);
  await page.close();
});

test('on a phone the panes stack and nothing is wider than the screen',
     async () => {
       const {page, errors} = await openPage(phone);
       await page.screenshot({path: join(shots, 'welcome-phone.png')});
       await give(page, join(sourceRoot, 'samples', 'Panels.dfm'));
       await formShown(page, 'Panels.dfm');
       const layout = await page.evaluate(() => ({
         page: document.documentElement.scrollWidth,
         screen: window.innerWidth,
         tree: document.getElementById('tree').getBoundingClientRect().bottom,
         text: document.getElementById('text').getBoundingClientRect().top,
         picture: document.querySelector('#picture svg')
             .getBoundingClientRect().toJSON(),
       }));
       assert.ok(layout.page <= layout.screen, JSON.stringify(layout));
       assert.ok(layout.tree <= layout.text, JSON.stringify(layout));
       // The picture between them, across the screen: Panels' 322 pixels
       // are not shrunk to fit its 390.
       assert.ok(layout.tree <= layout.picture.top &&
                 layout.picture.bottom <= layout.text, JSON.stringify(layout));
       assert.ok(layout.picture.width >= 322 &&
                 layout.picture.right <= layout.screen, JSON.stringify(layout));
       await page.screenshot({path: join(shots, 'form-phone.png'),
                              fullPage: true});

       // A form wider than the screen keeps three quarters of its size,
       // its pane scrolling, not the page.
       await give(page, file('Wide.dfm', ascii(
           'object W: TForm\r\n  ClientWidth = 800\r\n' +
           '  ClientHeight = 300\r\n  object B: TButton\r\n' +
           '    Left = 700\r\n    Top = 250\r\n  end\r\nend\r\n')));
       await formShown(page, 'Wide.dfm');
       const wide = await page.evaluate(() => ({
         page: document.documentElement.scrollWidth,
         picture: document.querySelector('#picture svg')
             .getBoundingClientRect().width,
         drawn: Number(document.querySelector('#picture svg')
             .getAttribute('width')),
       }));
       assert.ok(wide.page <= 390 && wide.picture >= 0.75 * wide.drawn - 1 &&
                 wide.picture < wide.drawn, JSON.stringify(wide));
       await page.screenshot({path: join(shots, 'wide-phone.png'),
                              fullPage: true});
       assert.deepEqual(errors, []);
       await page.close();

       // The diff in one column: each change's old line above its new one.
       const diff = await openPage(phone);
       await compared(diff.page);
       const rows = await diff.page.$$eval('#diff tr.changed td', (cells) =>
         cells.map((c) => c.getBoundingClientRect().top));
       assert.ok(rows[1] < rows[2] && rows[0] === rows[1], rows.join());
       await diff.page.screenshot({path: join(shots, 'diff-phone.png'),
                                   fullPage: true});
       assert.deepEqual(diff.errors, []);
       await diff.page.close();
     });

// The picture's objects as "  Name: TClass" indented by their nesting in
// <g>s, and the one the page has picked.
const pictureOf = (page, holder = '#picture') => page.$$eval(
    `${holder} g[data-name]`, (groups) => groups.map((g) => {
      let depth = 0;
      for (let p = g.parentElement.closest('g[data-name]'); p;
           p = p.parentElement.closest('g[data-name]')) {
        ++depth;
      }
      const change = g.dataset.change ? ` [${g.dataset.change}]` : '';
      const picked = g.getAttribute('aria-current') ? ' (picked)' : '';
      return `${'  '.repeat(depth)}${g.dataset.name}: ${g.dataset.class}${
        change}${picked}`;
    }));

// The outline of the picked object, in the picture's own coordinates.
// (The page works it out through the picture's transforms, in floating
// point: it is rounded to the pixel.)
const pickOf = (page) => page.$eval('#picture .vx-pick', (r) =>
  ['x', 'y', 'width', 'height'].map((a) =>
    Math.round(Number(r.getAttribute(a)))));

// Two inline frames that each hold a button named OK: names are unique
// only within their owner.
const framesText = [
  'object F: TForm', '  ClientWidth = 400', '  ClientHeight = 200',
  '  inline A: TFrame1', '    Width = 200', '    Height = 100',
  '    object OK: TButton', '      Left = 10', '      Top = 10',
  '      Width = 75', '      Height = 25', '    end', '  end',
  '  inline B: TFrame1', '    Left = 200', '    Width = 200',
  '    Height = 100', '    object OK: TButton', '      Left = 10',
  '      Top = 50', '      Width = 75', '      Height = 25', '    end',
  '  end', 'end', '',
].join('\r\n');

test('the picture shows the objects, and choosing one in the tree or in ' +
     'the picture chooses it in both and marks its lines', async () => {
  const {page, errors} = await openPage();
  await give(page, join(sourceRoot, 'samples', 'Panels.dfm'));
  await formShown(page, 'Panels.dfm');
  assert.deepEqual(await pictureOf(page), [
    'MainForm: TMainForm',
    '  TopPanel: TPanel',
    '    InnerPanel: TPanel',
    '  ToolFrame1: TToolFrame',
  ]);
  // The picture fits its pane: no wider than the pane, and not shrunk.
  const fit = await page.$eval('#picture', (holder) => {
    const svg = holder.querySelector('svg');
    return {width: svg.getBoundingClientRect().width,
            room: holder.clientWidth, drawn: Number(svg.getAttribute('width'))};
  });
  assert.ok(fit.width <= fit.room && fit.width >= fit.drawn,
            JSON.stringify(fit));

  // TopPanel, chosen in the tree, is outlined where its box lies: 0 0 320
  // 41 in the form's client area, which the picture draws below the
  // caption's 30 pixels and the frame's one, at 1 31.
  await page.click('#tree .node:nth-child(2) .label');
  assert.deepEqual((await pictureOf(page))[1], '  TopPanel: TPanel (picked)');
  assert.deepEqual(await pickOf(page), [1, 31, 320, 41]);

  // A click on InnerPanel's caption in the picture chooses InnerPanel.
  await page.click('#picture g[data-name="InnerPanel"] text');
  assert.equal((await treeOf(page))[2], '    InnerPanel: TPanel (selected)');
  assert.deepEqual(await markedLines(page), [20, 21, 22]);
  assert.deepEqual(await pickOf(page), [1, 31, 185, 41]);
  await page.screenshot({path: join(shots, 'picked-desktop.png')});
  // One in a folded owner unfolds it.
  await page.click('#tree .node:nth-child(2) .twist');
  assert.equal((await treeOf(page))[2], '    InnerPanel: TPanel (hidden)');
  await page.click('#picture g[data-name="InnerPanel"] text');
  assert.equal((await treeOf(page))[2], '    InnerPanel: TPanel (selected)');

  // Of two buttons named OK, the one clicked is the one chosen.
  await give(page, file('Frames.dfm', ascii(framesText)));
  await formShown(page, 'Frames.dfm');
  await page.click('#picture g[data-name="B"] g[data-name="OK"]');
  assert.deepEqual(await treeOf(page), [
    'F: TForm', '  A: TFrame1 inline', '    OK: TButton',
    '  B: TFrame1 inline', '    OK: TButton (selected)',
  ]);
  assert.deepEqual(await markedLines(page), [17, 18, 19, 20, 21, 22]);
  // B at 200 0 in the client area (1 31), its OK at 10 50 within it.
  assert.deepEqual(await pickOf(page), [211, 81, 75, 25]);
  await page.click('#tree .node:nth-child(3) .label');
  assert.deepEqual(await pickOf(page), [11, 41, 75, 25]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the picture downloads as SVG, and its images come from within it',
     async () => {
       const {page, requests, errors} = await openPage();
       const {createVellox} = await import(pathToFileURL(
           join(webBuild, 'vellox.mjs')).href);
       const vellox = await createVellox();
       await give(page, join(sourceRoot, 'samples', 'Panels.dfm'));
       await formShown(page, 'Panels.dfm');
       const svg = await downloaded('Panels.dfm.svg',
                                    () => page.click('#save-svg'));
       assert.equal(svg.toString('utf8'), vellox.svg(sample('Panels')));
       assert.ok(svg.toString('utf8').startsWith('<?xml'));

       // A text form's picture is named as its binary's would be; a red
       // PNG of 4 by 4 pixels stands in its image.
       const png = '0954506E67496D61676589504E470D0A1A0A0000000D494844520000' +
           '0004000000040802000000269309290000001049444154789C6338A1A10147' +
           '0CC47100D143118148D2C1EB0000000049454E44AE426082';
       const text = ascii(['object F: TForm', '  object Logo: TImage',
                           '    Stretch = True', `    Picture.Data = {${png}}`,
                           '  end', 'end', ''].join('\r\n'));
       await give(page, file('Logo.dfm.txt', text));
       await formShown(page, 'Logo.dfm.txt');
       const image = await page.$eval('#picture image', (i) =>
         i.getAttribute('href').slice(0, 22));
       assert.equal(image, 'data:image/png;base64,');
       // Drawn, not refused: the image's middle is the PNG's red.
       const red = await page.$eval('#picture image', async (i) => {
         const canvas = new OffscreenCanvas(4, 4);
         const context = canvas.getContext('2d');
         const bitmap = new Image();
         bitmap.src = i.getAttribute('href');
         await bitmap.decode();
         context.drawImage(bitmap, 0, 0);
         return [...context.getImageData(2, 2, 1, 1).data];
       });
       assert.deepEqual(red, [200, 40, 40, 255]);
       assert.equal(
           (await downloaded('Logo.dfm.svg', () => page.click('#save-svg')))
               .toString('utf8'),
           vellox.svg(text));
       await page.screenshot({path: join(shots, 'picture-desktop.png')});
       const own = (url) => url === pageUrl || url.startsWith('blob:') ||
                            url.startsWith('data:');
       // What the page asked for; the proxy's count is the first test's,
       // since by now the browser's own sign-in may have reached it. A
       // request the policy refused would be among the errors.
       assert.deepEqual(requests.filter((url) => !own(url)), []);
       assert.deepEqual(errors, []);
       await page.close();
     });

test('two forms compared show the picture of the change beside the text',
     async () => {
       const {page, errors} = await openPage();
       await compared(page);
       // OKButton moved from 112 to 120 and now stores Cancel.
       assert.deepEqual(await pictureOf(page, '#diff-picture'), [
         'AboutBox: TAboutBox',
         '  ProductName: TLabel',
         '  OKButton: TButton [moved changed]',
       ]);
       const [picture, diff] = await page.$$eval(
           ['#diff-picture-pane', '.diff-scroll'].join(','),
           (panes) => panes.map((p) => p.getBoundingClientRect().toJSON()));
       assert.ok(picture.right <= diff.left && picture.top === diff.top,
                 JSON.stringify({picture, diff}));
       // A version that cannot be read has no picture of the change.
       await give(page, file('Broken.dfm',
                             ascii('object A: TA\r\n  Left 5\r\n')));
       await page.waitForFunction(() =>
         document.querySelectorAll('#tabs .tab').length === 4);
       await page.click('#tabs .tab:last-child');
       await page.select('#new-form', await page.$eval('#new-form',
           (s) => [...s.options].find((o) => o.textContent === 'Broken.dfm')
               .value));
       await page.waitForFunction(() =>
         document.getElementById('diff-picture-pane').hidden);
       assert.deepEqual(errors, []);
       await page.close();
     });
