// Times the JavaScript module's one-call conversions in Node, the way
// bench/api_time.cc times the C API's: for each set of binary forms, a pass
// converts every form of the set to text ("text"), or every form's text
// back to binary ("binary"); passes repeat for at least a quarter of a
// second, and of five such runs the fastest gives the time of one pass.
// Code page 1252, the module's own default.
// Usage: node api_time.mjs VELLOX_MJS SET=FILE[,FILE...]...
// Prints one line a set and direction: SET DIRECTION MICROSECONDS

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

for (const arg of sets) {
  const equals = arg.indexOf('=');
  const set = arg.slice(0, equals);
  const forms = arg.slice(equals + 1).split(',').map((f) => readFileSync(f));
  const texts = forms.map((form) => vellox.toText(form));
  const text = passMs((form) => vellox.toText(form), forms);
  console.log(`${set} text ${(text * 1000).toFixed(1)}`);
  const binary = passMs((t) => vellox.toBinary(t), texts);
  console.log(`${set} binary ${(binary * 1000).toFixed(1)}`);
}
