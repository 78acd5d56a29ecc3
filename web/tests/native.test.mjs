// The module against the native program: over the samples, the generated
// forms of VELLOX_GENERATED_FORMS (bench/make_form_tree's) and forms of
// every code page, each call gives the bytes vellox-convert writes for the
// same input, and each failure the line it prints.
// VELLOX_CONVERT_EXE names the native vellox-convert; without it the tests
// are skipped, unless in CI.

import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync}
  from 'node:fs';
import {tmpdir} from 'node:os';
import {basename, join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {ascii, binaryForm, loadModule, sample, sampleNames, sourceRoot,
        string8} from './support.mjs';

const program = process.env.VELLOX_CONVERT_EXE;
const generated = process.env.VELLOX_GENERATED_FORMS;
if (process.env.CI && (!program || !generated)) {
  throw new Error('CI needs VELLOX_CONVERT_EXE and VELLOX_GENERATED_FORMS');
}
const skip = program && generated ? false :
    'VELLOX_CONVERT_EXE and VELLOX_GENERATED_FORMS are not set';

const kCodePages = [874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254,
                    1255, 1256, 1257, 1258];

// vellox-convert's standard output, standard error and exit code.
function run(...args) {
  const r = spawnSync(program, args, {maxBuffer: 1 << 30});
  if (r.error) throw r.error;
  return {stdout: r.stdout, stderr: r.stderr.toString('utf8'),
          status: r.status};
}

function formsBelow(dir) {
  return readdirSync(dir, {recursive: true})
      .filter((name) => name.toLowerCase().endsWith('.dfm'))
      .sort()
      .map((name) => join(dir, name));
}

let vellox;
let scratch;
const forms = [];  // {name, path, bytes}

before(async () => {
  if (skip) return;
  vellox = await (await loadModule()).createVellox();
  scratch = mkdtempSync(join(tmpdir(), 'vellox-native-'));
  const write = (name, bytes) => {
    const path = join(scratch, name);
    writeFileSync(path, bytes);
    forms.push({name, path, bytes: readFileSync(path)});
  };
  for (const name of sampleNames) {
    write(`${name}.dfm`, sample(name));
  }
  for (const path of formsBelow(generated)) {
    write(basename(path), readFileSync(path));
  }
  // Every byte from 0x20 on in one 8-bit string, read in each code page:
  // the double-byte pages pair some of them, and leave some undefined.
  const bytes = Array.from({length: 0xe0}, (_, i) => i + 0x20);
  write('EveryByte.dfm', binaryForm('TF', 'F', [
    ['Caption', string8(bytes.slice(0, 0x70))],
    ['Hint', string8(bytes.slice(0x70))],
  ]));
});

after(() => {
  if (scratch) rmSync(scratch, {recursive: true, force: true});
});

const same = (actual, expected, what) => {
  // Compared as buffers, so that a failure shows where they part.
  assert.deepEqual(Buffer.from(actual), expected, what);
};

describe('the conversions', {skip}, () => {
  test('to text, in the code page, in UTF-8 and with LF', () => {
    for (const {name, path, bytes} of forms) {
      same(vellox.toText(bytes), run('--code-page', '1252', path).stdout, name);
      same(vellox.toText(bytes, {utf8: true}),
           run('--utf8', '--code-page', '1252', path).stdout, name);
      same(vellox.toText(bytes, {lf: true}),
           run('--lf', '--code-page', '1252', path).stdout, name);
    }
  });

  test('to text in every code page', () => {
    const every = forms.filter((f) => f.name === 'EveryByte.dfm' ||
                                      sampleNames.includes(f.name.slice(0, -4)));
    for (const codePage of kCodePages) {
      for (const {name, path, bytes} of every) {
        for (const utf8 of [false, true]) {
          const args = ['--code-page', String(codePage), path];
          if (utf8) args.unshift('--utf8');
          same(vellox.toText(bytes, {codePage, utf8}), run(...args).stdout,
               `${name} in ${codePage}${utf8 ? ', UTF-8' : ''}`);
        }
      }
    }
  });

  test('a text back to binary, and a text given as it is', () => {
    for (const {name, path, bytes} of forms) {
      for (const utf8 of [false, true]) {
        const text = vellox.toText(bytes, {utf8});
        const textPath = `${path}.${utf8 ? 'utf8' : 'ansi'}.txt`;
        writeFileSync(textPath, text);
        same(vellox.toBinary(text),
             run('-b', '--code-page', '1252', textPath).stdout, name);
        same(vellox.toText(text), run('--code-page', '1252', textPath).stdout,
             name);
        same(vellox.toText(text, {utf8: true, codePage: 1251}),
             run('--utf8', '--code-page', '1251', textPath).stdout, name);
      }
    }
  });
});

describe('the pictures', {skip}, () => {
  test('of each form, in the code page', () => {
    for (const {name, path, bytes} of forms) {
      same(Buffer.from(vellox.svg(bytes), 'utf8'),
           run('--svg', '--code-page', '1252', path).stdout, name);
    }
    for (const codePage of [932, 1251]) {
      for (const {name, path, bytes} of forms.filter(
          (f) => f.name === 'EveryByte.dfm' || f.name === 'Panels.dfm')) {
        same(Buffer.from(vellox.svg(bytes, {codePage}), 'utf8'),
             run('--svg', '--code-page', String(codePage), path).stdout,
             `${name} in ${codePage}`);
      }
    }
  });

  test('of a change, between each form and the next and back', () => {
    // Neighbours among the generated forms share some objects and differ
    // in others: added, deleted, moved and changed ones all come up.
    for (let i = 0; i + 1 < forms.length; ++i) {
      for (const [a, b] of [[forms[i], forms[i + 1]],
                            [forms[i + 1], forms[i]]]) {
        same(Buffer.from(vellox.svgDiff(a.bytes, b.bytes), 'utf8'),
             run('--svg-diff', a.path, b.path, '--code-page', '1252').stdout,
             `${a.name} to ${b.name}`);
      }
    }
  });
});

describe('the failures', {skip}, () => {
  // The line vellox-convert prints: its name, the file's, and the error's
  // one line, joined as compilers join a file and a place in it.
  const line = (path, e) =>
    `vellox-convert: ${path}${e.line ? ':' : ': '}${e.message}\n`;
  const failure = (call) => {
    try {
      call();
    } catch (e) {
      return e;
    }
    assert.fail('no error');
  };

  test('of binary forms cut short or damaged', () => {
    const about = sample('About');
    const damaged = Buffer.from(about);
    damaged[about.indexOf(ascii('TPF0')) + 2] = 0x58;  // the signature's F
    const cases = [
      ...[1, 3, 10, 26, 27, 60, about.length - 1].map(
          (n) => [`cut at ${n}`, about.subarray(0, n)]),
      ['signature damaged', damaged],
      ['with its LF made CR LF',
       Buffer.from(about.toString('latin1').replaceAll('\n', '\r\n'),
                   'latin1')],
    ];
    for (const [what, bytes] of cases) {
      const path = join(scratch, 'Damaged.dfm');
      writeFileSync(path, bytes);
      const e = failure(() => vellox.toText(bytes));
      const native = run('--code-page', '1252', path);
      assert.equal(native.status, 1, what);
      assert.equal(native.stderr, line(path, e), what);
      // A picture fails as the conversion does, and so does a change of
      // either version.
      for (const [call, args] of [
        [() => vellox.svg(bytes), ['--svg', path]],
        [() => vellox.svgDiff(about, bytes),
         ['--svg-diff', forms[0].path, path]],
        [() => vellox.svgDiff(bytes, about),
         ['--svg-diff', path, forms[0].path]],
      ]) {
        const drawn = run(...args, '--code-page', '1252');
        assert.equal(drawn.status, 1, `${what}: ${args}`);
        assert.equal(drawn.stderr, line(path, failure(call)),
                     `${what}: ${args}`);
      }
    }
  });

  test('of texts that do not compile', () => {
    const text = readFileSync(join(sourceRoot, 'samples', 'expected',
                                   'About.dfm.txt'), 'latin1');
    const cases = [
      ['no =', text.replace('Left = 16', 'Left 16')],
      ['no end', text.slice(0, text.lastIndexOf('end'))],
      ['an unclosed string', text.replace("'OK'", "'OK")],
      ['a bad number', text.replace('Top = 16', 'Top = 1x6')],
      ['a conflict marker', text.replace('  Top = 120\r\n',
                                         '<<<<<<< ours\r\n  Top = 120\r\n')],
    ];
    for (const [what, broken] of cases) {
      const path = join(scratch, 'Broken.dfm');
      writeFileSync(path, ascii(broken));
      const e = failure(() => vellox.toBinary(ascii(broken)));
      const native = run('-b', '--code-page', '1252', path);
      assert.equal(native.status, 1, what);
      assert.equal(native.stderr, line(path, e), what);
    }
  });
});

describe('the merge', {skip}, () => {
  // Three versions of a form: a clean pair changes the first and the last
  // property of one line, a conflicting pair the first one twice.
  const versions = (text) => {
    const lines = text.split('\r\n');
    const oneLine = (l) => /^ +[A-Za-z][\w.]* = [^(<{]+$/.test(l);
    const first = lines.findIndex(oneLine);
    const last = lines.findLastIndex(oneLine);
    assert.ok(first >= 0 && last > first);
    const changed = (i, to) => lines.map((l, k) =>
      k === i ? l.replace(/=.*/, `= ${to}`) : l).join('\r\n');
    return {
      clean: [changed(first, 7), changed(last, 9)],
      conflict: [changed(first, 7), changed(first, 8)],
    };
  };

  test('gives the file and the conflict lines vellox-convert gives', () => {
    // Each form with two properties of one line.
    const without = ['Picture.dfm', 'Status.dfm', 'EveryByte.dfm'];
    for (const {name, bytes} of forms.filter((f) => !without.includes(
                                                        f.name))) {
      const base = vellox.toText(bytes);
      const {clean, conflict} = versions(Buffer.from(base).toString('latin1'));
      for (const [what, [ours, theirs], binary] of [
        ['clean', clean, false], ['conflict', conflict, false],
        ['clean, binary', clean, true],
      ]) {
        const store = (text) =>
          binary ? vellox.toBinary(ascii(text)) : ascii(text);
        const files = {base: binary ? bytes : base, ours: store(ours),
                       theirs: store(theirs)};
        for (const [version, data] of Object.entries(files)) {
          writeFileSync(join(scratch, `${version}.dfm`), data);
        }
        const merged = vellox.merge(files.base, files.ours, files.theirs);
        const native = run('--merge', join(scratch, 'base.dfm'),
                           join(scratch, 'ours.dfm'),
                           join(scratch, 'theirs.dfm'), '--name', name);
        const label = `${name}, ${what}`;
        assert.equal(native.status, merged.conflicts.length ? 1 : 0, label);
        assert.equal(native.stderr, merged.conflicts.map(
            (c) => `vellox-convert: ${name}: ${c.text}\n`).join(''), label);
        same(merged.data, readFileSync(join(scratch, 'ours.dfm')), label);
        assert.equal(merged.conflicts.length, what === 'conflict' ? 1 : 0,
                     label);
      }
    }
  });
});
