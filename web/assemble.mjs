// Puts the web build together from Emscripten's loader and vellox.wasm:
//   OUT/vellox.mjs    the loader, then web/vellox.mjs: the package's module
//   OUT/vellox.wasm   beside it
//   OUT/package.json, OUT/README.md   the rest of the npm package
//   OUT/index.html    web/index.html with its style, its script, the worker
//                     and vellox.wasm inside it: one file that works when
//                     opened from disk, where a browser fetches nothing
// Usage: node assemble.mjs LOADER WASM OUT

import {copyFile, readFile, writeFile} from 'node:fs/promises';

const here = new URL('.', import.meta.url);
const [loaderPath, wasmPath, outDir] = process.argv.slice(2);
if (outDir === undefined) {
  console.error('usage: node assemble.mjs LOADER WASM OUT');
  process.exit(2);
}
const out = (name) => `${outDir}/${name}`;
const source = (name) => readFile(new URL(name, here), 'utf8');

// The part of a source that a classic script can hold: what comes before
// the line that opens the module's own part.
const kOwnPart = '// The module\'s own part, which the page\'s worker leaves out:\n';
function classicPart(name, text) {
  const at = text.indexOf(kOwnPart);
  if (at < 0) throw new Error(`${name} has no line "${kOwnPart.trim()}"`);
  return text.slice(0, at);
}

// Replaces the one place in html where what stands.
function replaceOnce(html, what, by) {
  const at = html.indexOf(what);
  if (at < 0 || html.indexOf(what, at + 1) >= 0) {
    throw new Error(`index.html must hold ${what} once`);
  }
  return html.slice(0, at) + by + html.slice(at + what.length);
}

// Text inside an inline <script> or <style> ends at the first "</" of its
// closing tag, so none may be in it.
function inline(name, text, tag) {
  if (text.toLowerCase().includes(`</${tag}`)) {
    throw new Error(`${name} holds "</${tag}", which would end it in the page`);
  }
  return text;
}

const loader = await readFile(loaderPath, 'utf8');
const wasm = await readFile(wasmPath);
const moduleSource = await source('vellox.mjs');

await writeFile(out('vellox.mjs'), loader + moduleSource);
await copyFile(wasmPath, out('vellox.wasm'));
await copyFile(new URL('package.json', here), out('package.json'));
await copyFile(new URL('README.md', here), out('README.md'));

const worker = loader + classicPart('vellox.mjs', moduleSource) +
    classicPart('lines.mjs', await source('lines.mjs')) +
    await source('worker.js');
// The worker and the wasm go in as base64, which holds nothing the HTML
// parser would take for a tag.
const payload = (id, bytes) =>
  `<script type="application/octet-stream" id="${id}">` +
  `${Buffer.from(bytes).toString('base64')}</script>\n`;

let html = await source('index.html');
html = replaceOnce(html, '<link rel="stylesheet" href="page.css">',
                   `<style>\n${inline('page.css', await source('page.css'),
                                      'style')}</style>`);
html = replaceOnce(html, '<script type="module" src="page.js"></script>',
                   payload('vellox-wasm', wasm) +
                   payload('vellox-worker', Buffer.from(worker)) +
                   `<script type="module">\n${
                     inline('page.js', await source('page.js'), 'script')
                   }</script>`);
await writeFile(out('index.html'), html);
