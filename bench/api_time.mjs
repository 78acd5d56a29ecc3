// Times the JavaScript module's one-call conversions in Node, the way
// bench/api_time.cc times the C API's: for each set of binary forms, a pass
// converts every form of the set to text ("text"), or every form's text
// back to binary ("binary"); passes repeat for at least a quarter of a
// second, and of five such runs the fastest gives the time of one pass.
// Code page 1252, the module's own default.
// Usage: node api_time.mjs VELLOX_MJS SET=FILE[,FILE...]...
// Prints one line a set and direction: SET DIRECTION MICROSECONDS, and for
// each direction the conversion alone too (DIRECTION-alone, below).

import {readFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {pathToFileURL} from 'node:url';

const kLeastRunMs = 250;
const kRuns = 5;

const [modulePath, ...sets] = process.argv.slice(2);
if (sets.length === 0) {
  console.error('usage: node api_time.mjs VELLOX_MJS SET=FILE[,FILE...]...');
  process.exit(2);
}
const {createVellox} = await import(pathToFileURL(resolve(modulePath)).href);
const vellox = await createVellox();

// Milliseconds of one pass of convert over inputs, the fastest of kRuns.
function passMs(convert, inputs) {
  let best = Infinity;
  for (let run = 0; run < kRuns; ++run) {
    let passes = 0;
    const start = performance.now();
    let took;
    do {
      for (const input of inputs) convert(input);
      ++passes;
      took = performance.now() - start;
    } while (took < kLeastRunMs);
    best = Math.min(best, took / passes);
  }
  return best;
}

// The conversion alone, as the C API's caller has it: each input already
// in the module's memory, and each result freed where it stands, not copied
// out into an array of JavaScript's. It reaches into the module's core,
// which no caller should; it is here to tell the conversion's cost from the
// cost of handing its bytes to JavaScript.
function aloneMs(call, inputs) {
  const core = vellox._core;
  const placed = inputs.map((bytes) => {
    const pointer = core._malloc(Math.max(bytes.length, 1));
    core.HEAPU8.set(bytes, pointer);
    return [pointer, bytes.length];
  });
  const options = vellox._options({});
  const ms = passMs(
      ([pointer, size]) =>
        core._vellox_result_free(call(pointer, size, options)),
      placed);
  for (const [pointer] of placed) core._free(pointer);
  return ms;
}

for (const arg of sets) {
  const equals = arg.indexOf('=');
  const set = arg.slice(0, equals);
  const forms = arg.slice(equals + 1).split(',').map((f) => readFileSync(f));
  const texts = forms.map((form) => vellox.toText(form));
  const text = passMs((form) => vellox.toText(form), forms);
  console.log(`${set} text ${(text * 1000).toFixed(1)}`);
  const binary = passMs((t) => vellox.toBinary(t), texts);
  console.log(`${set} binary ${(binary * 1000).toFixed(1)}`);
  const core = vellox._core;
  const textAlone = aloneMs(core._vellox_to_text, forms);
  console.log(`${set} text-alone ${(textAlone * 1000).toFixed(1)}`);
  const binaryAlone = aloneMs(core._vellox_to_binary, texts);
  console.log(`${set} binary-alone ${(binaryAlone * 1000).toFixed(1)}`);
}
