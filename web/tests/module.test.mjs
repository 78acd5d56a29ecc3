// The module in Node, on the sample forms in both notations: each call's
// bytes, the tree, the options, the errors, and memory that calls give back.

import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {before, describe, test} from 'node:test';

import {
  ascii, binaryForm, expectedText, loadModule, sample, sampleNames,
  string8, webBuild,
} from './support.mjs';

const bom = Buffer.from([0xef, 0xbb, 0xbf]);
const utf8 = (text) => Buffer.from(text, 'utf8');
const crlf = (lines) => ascii(lines.map((l) => l + '\r\n').join(''));

let vellox;
let VelloxError;
before(async () => {
  const module = await loadModule();
  VelloxError = module.VelloxError;
  vellox = await module.createVellox();
});

// A form of one 8-bit caption, "При" in code page 1251 and "Ïðè" in 1252.
const cyrillic = binaryForm('TF', 'F', [['Caption',
                                         string8([0xcf, 0xf0, 0xe8])]]);

describe('toText', () => {
  test('gives the expected text of each sample, and a text as it is', () => {
    for (const name of sampleNames) {
      const text = expectedText(name);
      assert.deepEqual(Buffer.from(vellox.toText(sample(name))), text, name);
      assert.deepEqual(Buffer.from(vellox.toText(text)), text, name);
    }
  });

  test('writes UTF-8 with a byte-order mark, every character readable', () => {
    // The wide string 'Café €' keeps é as the byte E9 in the code page's
    // text and spells € as a character code; in UTF-8 both are characters.
    const text = expectedText('Panels').toString('latin1').replace(
        "Title = 'Caf\xe9 '#8364", 'Title = \'Café €\'');
    assert.deepEqual(Buffer.from(vellox.toText(sample('Panels'), {utf8: true})),
                     Buffer.concat([bom, utf8(text)]));
    // ASCII alone is the same text after the mark.
    assert.deepEqual(Buffer.from(vellox.toText(sample('About'), {utf8: true})),
                     Buffer.concat([bom, expectedText('About')]));
  });

  test('ends lines in LF with lf', () => {
    const text = expectedText('Status').toString('latin1').replaceAll('\r\n',
                                                                      '\n');
    assert.deepEqual(Buffer.from(vellox.toText(sample('Status'), {lf: true})),
                     ascii(text));
  });

  test('reads 8-bit strings in the code page given, 1252 unless told', () => {
    const cases = [
      {options: {utf8: true, codePage: 1251}, caption: 'При'},
      {options: {utf8: true, codePage: 1252}, caption: 'Ïðè'},
      {options: {utf8: true}, caption: 'Ïðè'},
    ];
    for (const {options, caption} of cases) {
      assert.deepEqual(
          Buffer.from(vellox.toText(cyrillic, options)),
          Buffer.concat([bom, utf8(`object F: TF\r\n  Caption = '${
            caption}'\r\nend\r\n`)]),
          JSON.stringify(options));
    }
    // In the code page's own text, the bytes stay as they are stored.
    assert.deepEqual(
        Buffer.from(vellox.toText(cyrillic, {codePage: 1251})),
        Buffer.concat([ascii("object F: TF\r\n  Caption = '"),
                       Buffer.from([0xcf, 0xf0, 0xe8]), ascii("'\r\nend\r\n")]));
  });
});

describe('toBinary', () => {
  test('compiles each sample\'s text to a form of that text', () => {
    for (const name of sampleNames) {
      const binary = vellox.toBinary(expectedText(name));
      assert.equal(vellox.notation(binary), 'binary', name);
      assert.deepEqual(Buffer.from(vellox.toText(binary)), expectedText(name),
                       name);
    }
  });

  test('compiles data of every length, from every place in memory', () => {
    // The search for the '}' that ends the data starts at each alignment
    // (the name before it a byte longer each time) and ends before, at and
    // past a 16-byte block's end, on one line and on several.
    for (let shift = 0; shift < 16; ++shift) {
      for (const length of [0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 100, 1000]) {
        const data = Buffer.from(Array.from({length},
                                            (_, i) => (i * 37 + shift) & 0xff));
        const hex = data.toString('hex').toUpperCase();
        const lines = hex.match(/.{1,64}/g) ?? [];
        const text = ascii(`object F: TF\r\n  ${'N'.repeat(shift + 1)} = {` +
                           lines.join('\r\n    ') + '}\r\nend\r\n');
        const [property] = vellox.read(vellox.toBinary(text)).root.properties;
        assert.deepEqual(Buffer.from(property.value.value), data,
                         `${length} bytes after ${shift + 1}`);
      }
    }
  });

  test('gives a binary form back as it is', () => {
    for (const name of sampleNames) {
      assert.deepEqual(Buffer.from(vellox.toBinary(sample(name))),
                       sample(name), name);
    }
  });

  test('stores the text\'s 8-bit bytes, read in the code page given', () => {
    const text = Buffer.concat([ascii("object F: TF\r\n  Caption = '"),
                                Buffer.from([0xcf, 0xf0, 0xe8]),
                                ascii("'\r\nend\r\n")]);
    const binary = vellox.toBinary(text, {codePage: 1251});
    const caption = vellox.read(binary, {codePage: 1251}).root.properties[0];
    assert.deepEqual(caption, {name: 'Caption',
                               value: {kind: 'string', tag: 6, value: 'При'}});
  });

  test('takes other views of the bytes, and refuses a string', () => {
    const text = expectedText('About');
    const copy = new ArrayBuffer(text.length);
    new Uint8Array(copy).set(text);
    const expected = Buffer.from(vellox.toBinary(text));
    assert.deepEqual(Buffer.from(vellox.toBinary(copy)), expected);
    assert.deepEqual(Buffer.from(vellox.toBinary(new DataView(copy))),
                     expected);
    assert.throws(() => vellox.toBinary(text.toString()),
                  {name: 'TypeError', message: 'vellox: text must be a Uint8Array'});
  });
});

describe('read', () => {
  const integer = (value, tag) => ({kind: 'integer', tag, value});
  const string = (value, tag = 6) => ({kind: 'string', tag, value});
  const object = (kind, name, className, properties, children = [],
                  position = null) =>
    ({kind, name, className, position, properties, children});
  const p = (name, value) => ({name, value});

  test('gives the tree of a binary form, every kind of value', () => {
    const panels = vellox.read(sample('Panels'));
    assert.deepEqual(panels, {root: object('inherited', 'MainForm', 'TMainForm', [
      p('Caption', string('Main')),
      p('Scale', {kind: 'extended', tag: 5, value: 1.5, text: '1.5'}),
      p('Opacity', {kind: 'single', tag: 15, value: Math.fround(0.1),
                    text: '0.100000001490116'}),
      p('Created', {kind: 'date', tag: 17, value: 45000.5, text: '45000.5'}),
      p('Price', {kind: 'currency', tag: 16, value: 15000, text: '15000'}),
      p('Serial', integer(1234567890123, 19)),
      p('Tag', integer(-1, 4)),
      p('Items.Strings', {kind: 'list', tag: 1,
                          value: [string('One'), string('Two')]}),
      p('Hint', string('A hint long enough to be split: it holds ' +
                       'sixty-seven characters!!!!', 12)),
      p('Title', string('Café €', 18)),
      p('DataSource', {kind: 'nil', tag: 13}),
      p('Value', {kind: 'null', tag: 0}),
      p('Visible', {kind: 'false', tag: 8}),
    ], [
      object('object', 'TopPanel', 'TPanel',
             [p('Align', {kind: 'identifier', tag: 7, value: 'alTop'})], [
               object('object', 'InnerPanel', 'TPanel',
                      [p('Caption', string('It\'s inside'))], [], 0),
             ]),
      object('inline', 'ToolFrame1', 'TToolFrame', []),
    ])});

    const status = vellox.read(sample('Status')).root.children[0];
    assert.deepEqual(status.properties, [
      p('Panels', {kind: 'collection', tag: 14, value: [
        {index: null, properties: [p('Width', integer(100, 2))]},
        {index: 1, properties: [p('Text', string('Ready')),
                                p('Width', integer(50, 2))]},
      ]}),
      p('Columns', {kind: 'collection', tag: 14, value: []}),
    ]);

    const logo = vellox.read(sample('Picture')).root.children[0];
    assert.deepEqual(logo.properties, [
      p('Picture.Data', {kind: 'binary', tag: 10, value: Uint8Array.from(
          {length: 40}, (_, i) => (i * 7) & 0xff)}),
      p('Glyph.Data', {kind: 'binary', tag: 10,
                       value: Uint8Array.of(0x42, 0x4d, 0x00, 0xff)}),
    ]);

    const about = vellox.read(sample('About')).root;
    assert.deepEqual(about.properties[9],
                     p('Font.Style', {kind: 'set', tag: 11, value: []}));
    assert.deepEqual(about.children[0].properties.slice(2), [
      p('Caption', string('vellox\r\nform converter')),
      p('Font.Style', {kind: 'set', tag: 11, value: ['fsBold']}),
    ]);
    assert.deepEqual(about.children[1].properties[3],
                     p('Default', {kind: 'true', tag: 9}));
  });

  test('gives the same tree for a form\'s text, but for the tags', () => {
    // The text does not tell the stored integer size or string kind, so
    // its compile may store other tags.
    const untagged = (tree) => JSON.parse(JSON.stringify(tree, (key, value) =>
      key === 'tag' ? undefined :
      value instanceof Uint8Array ? [...value] : value));
    for (const name of sampleNames) {
      assert.deepEqual(untagged(vellox.read(expectedText(name))),
                       untagged(vellox.read(sample(name))), name);
    }
  });

  test('gives integers beyond 2^53 as BigInt', () => {
    const tree = vellox.read(ascii(
        'object F: TF\r\n  Big = 9007199254740993\r\n' +
        '  Least = -9223372036854775808\r\n  Safe = 9007199254740991\r\nend\r\n'));
    assert.deepEqual(tree.root.properties.map((x) => x.value.value),
                     [9007199254740993n, -9223372036854775808n,
                      9007199254740991]);
  });

  test('copies a form nested deeper than the JavaScript stack', () => {
    const depth = 100000;
    const text = ascii('object F: TF\n'.repeat(depth) + 'end\n'.repeat(depth));
    let object = vellox.read(text).root;
    let levels = 1;
    while (object.children.length === 1) {
      object = object.children[0];
      ++levels;
    }
    assert.equal(levels, depth);
  });
});

describe('merge', () => {
  const base = expectedText('About').toString('latin1');
  const replaced = (text, from, to) => {
    assert.ok(text.includes(from), from);
    return text.replace(from, to);
  };
  // OKButton's Left and Top, which are the form's only lines indented four
  // blanks that hold these values.
  const ours = replaced(base, '    Left = 112', '    Left = 100');
  const theirs = replaced(base, '    Top = 120', '    Top = 130');

  test('merges two changes of different properties cleanly', () => {
    const merged = vellox.merge(ascii(base), ascii(ours), ascii(theirs));
    assert.deepEqual(merged.conflicts, []);
    assert.equal(Buffer.from(merged.data).toString('latin1'),
                 replaced(ours, '    Top = 120', '    Top = 130'));
  });

  test('merges binary versions into a binary form', () => {
    const merged = vellox.merge(sample('About'), vellox.toBinary(ascii(ours)),
                                vellox.toBinary(ascii(theirs)));
    assert.equal(vellox.notation(merged.data), 'binary');
    assert.equal(Buffer.from(vellox.toText(merged.data)).toString('latin1'),
                 replaced(ours, '    Top = 120', '    Top = 130'));
  });

  test('keeps both identities: theirs unchanged gives ours, and back', () => {
    assert.equal(Buffer.from(vellox.merge(ascii(base), ascii(ours),
                                          ascii(base)).data).toString('latin1'),
                 ours);
    assert.equal(Buffer.from(vellox.merge(ascii(base), ascii(base),
                                          ascii(theirs)).data)
                     .toString('latin1'),
                 theirs);
  });

  test('marks a conflict the way git does, and lists it', () => {
    const yes = replaced(base, "Caption = 'OK'", "Caption = 'Yes'");
    const fine = replaced(base, "Caption = 'OK'", "Caption = 'Fine'");
    for (const markerSize of [undefined, 9]) {
      const n = markerSize ?? 7;
      const merged = vellox.merge(ascii(base), ascii(yes), ascii(fine),
                                  {markerSize});
      assert.equal(Buffer.from(merged.data).toString('latin1'), replaced(
          base, "    Caption = 'OK'\r\n",
          `${'<'.repeat(n)} ours\r\n    Caption = 'Yes'\r\n` +
          `${'|'.repeat(n)} base\r\n    Caption = 'OK'\r\n` +
          `${'='.repeat(n)}\r\n    Caption = 'Fine'\r\n` +
          `${'>'.repeat(n)} theirs\r\n`));
      assert.deepEqual(merged.conflicts, [{
        object: 'AboutBox.OKButton',
        property: 'Caption',
        text: 'conflict in object AboutBox.OKButton, property Caption',
      }]);
    }
  });
});

describe('svg and svgDiff', () => {
  // The <g>s of a picture as [depth, name, class, change] in document
  // order, the depth counted in <g>s that name an object.
  const objects = (svg) => {
    const found = [];
    const open = [];  // whether each <g> open names an object
    for (const [tag, attributes = ''] of svg.matchAll(/<g(\s[^>]*)?>|<\/g>/g)) {
      if (tag === '</g>') {
        open.pop();
        continue;
      }
      const attribute = (name) =>
        attributes.match(new RegExp(` ${name}="([^"]*)"`))?.[1] ?? null;
      const name = attribute('data-name');
      if (name !== null) {
        found.push({depth: open.filter(Boolean).length, name,
                    className: attribute('data-class'),
                    change: attribute('data-change')});
      }
      open.push(name !== null);
    }
    return found;
  };

  test('draws each sample\'s objects nested as its text nests them', () => {
    const panels = vellox.svg(sample('Panels'));
    assert.equal(typeof panels, 'string');
    assert.ok(
        panels.startsWith('<?xml version="1.0" encoding="UTF-8"?>\n<svg'));
    assert.deepEqual(objects(panels).map((o) => [o.depth, o.name, o.className]),
                     [[0, 'MainForm', 'TMainForm'], [1, 'TopPanel', 'TPanel'],
                      [2, 'InnerPanel', 'TPanel'],
                      [1, 'ToolFrame1', 'TToolFrame']]);
    // The form's client area, 320 by 240 as its text says, is its box.
    assert.match(panels, /<g data-name="MainForm" [^>]*data-box="0 0 320 240"/);
    for (const name of sampleNames) {
      // Either notation of a form is the same picture.
      assert.equal(vellox.svg(expectedText(name)), vellox.svg(sample(name)),
                   name);
      assert.ok(objects(vellox.svg(sample(name))).length > 0, name);
    }
  });

  test('reads 8-bit strings in the code page given, 1252 unless told', () => {
    const form = binaryForm('TForm', 'F', [['Caption',
                                            string8([0xcf, 0xf0, 0xe8])]]);
    assert.match(vellox.svg(form, {codePage: 1251}), />При</);
    assert.match(vellox.svg(form), />Ïðè</);
  });

  test('marks what changed, and nothing between a form and itself', () => {
    const text = expectedText('About').toString('latin1');
    const changed = ascii(text.replace("Caption = 'OK'",
                                       "Caption = 'Fine'"));
    assert.notEqual(changed.toString('latin1'), text);
    assert.ok(objects(vellox.svgDiff(sample('About'), sample('About')))
        .every((o) => o.change === null));
    const marked = objects(vellox.svgDiff(sample('About'), changed))
        .filter((o) => o.change !== null);
    assert.equal(marked.length, 1);
    assert.equal(marked[0].change, 'changed');
    // Binary against text draws the same as the text against itself would.
    const reverse = vellox.svgDiff(changed, expectedText('About'));
    assert.equal(reverse, vellox.svgDiff(changed, sample('About')));
  });

  test('throws the error of the version that cannot be read', () => {
    const cut = sample('About').subarray(0, 60);
    const broken = ascii('object A: TA\r\n  Left 5\r\nend\r\n');
    for (const [what, call, message] of [
      ['a cut form', () => vellox.svg(cut), 'Stream read error (EReadError)'],
      ['a cut old version', () => vellox.svgDiff(cut, broken),
       'Stream read error (EReadError)'],
      ['a broken new version', () => vellox.svgDiff(sample('About'), broken),
       "2:8: expected '=' after the property name"],
    ]) {
      assert.throws(call, (e) => e instanceof VelloxError &&
                                 e.message === message, what);
    }
  });
});

test('notation tells each notation from the first bytes', () => {
  const headerless = sample('About').subarray(
      sample('About').indexOf(ascii('TPF0')));
  const cases = [
    ['binary', sample('About')],
    ['headerless-binary', headerless],
    ['text', expectedText('About')],
    ['neither', new Uint8Array(0)],
  ];
  for (const [notation, bytes] of cases) {
    assert.equal(vellox.notation(bytes), notation);
  }
});

describe('errors', () => {
  const cases = [
    {
      name: 'a binary form cut short',
      call: () => vellox.toText(sample('About').subarray(0, 60)),
      error: {message: 'Stream read error (EReadError)',
              errorClass: 'EReadError', hint: '', line: null, column: null},
    },
    {
      name: 'a text missing its =',
      call: () => vellox.toBinary(ascii('object A: TA\r\n  Left 5\r\nend\r\n')),
      error: {message: "2:8: expected '=' after the property name",
              errorClass: 'EParserError', hint: '', line: 2, column: 8},
    },
    {
      name: 'the tree of a text missing its =',
      call: () => vellox.read(ascii('object A: TA\r\n  Left 5\r\nend\r\n')),
      error: {message: "2:8: expected '=' after the property name",
              errorClass: 'EParserError', hint: '', line: 2, column: 8},
    },
    {
      name: 'an unknown code page',
      call: () => vellox.toText(sample('About'), {codePage: 1234}),
      error: {
        message: 'unknown code page 1234; known are 874, 932, 936, 949, ' +
            '950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258 ' +
            '(EArgumentError)',
        errorClass: 'EArgumentError', hint: '', line: null, column: null,
      },
    },
    {
      name: 'a merge of a version cut short',
      call: () => vellox.merge(sample('About'),
                               sample('About').subarray(0, 60),
                               sample('About')),
      error: {message: 'Stream read error (EReadError)',
              errorClass: 'EReadError', hint: '', line: null, column: null},
    },
  ];
  for (const c of cases) {
    test(`${c.name} throws a VelloxError as the programs report it`, () => {
      assert.throws(c.call, (e) => {
        assert.ok(e instanceof VelloxError);
        assert.ok(e instanceof Error);
        assert.equal(e.name, 'VelloxError');
        assert.deepEqual({message: e.message, errorClass: e.errorClass,
                          hint: e.hint, line: e.line, column: e.column},
                         c.error);
        return true;
      });
    });
  }
});

test('gives back the memory of every call, failed ones included', () => {
  // A leak of the input, the result or the tree would grow the module's
  // memory by hundreds of megabytes over these calls.
  const big = vellox.toBinary(ascii('object F: TF\r\n' +
      "  Items.Strings = (\r\n" + "    'a line of the list'\r\n".repeat(40000) +
      '  )\r\nend\r\n'));
  const memory = () => vellox._core.HEAPU8.length;
  vellox.read(big);
  vellox.toText(big);
  const start = memory();
  for (let i = 0; i < 100; ++i) {
    vellox.toText(big);
    vellox.read(big);
    assert.throws(() => vellox.toText(big.subarray(0, big.length - 1)));
  }
  assert.ok(memory() <= start + 8 * 1024 * 1024,
            `${start} bytes grew to ${memory()}`);
});

test('loads from given bytes as from its file, and tells its version', async () => {
  const {createVellox} = await loadModule();
  const given = await createVellox({
    wasmBinary: readFileSync(join(webBuild, 'vellox.wasm')),
  });
  assert.deepEqual(Buffer.from(given.toText(sample('Panels'))),
                   expectedText('Panels'));
  const pkg = JSON.parse(readFileSync(join(webBuild, 'package.json'), 'utf8'));
  assert.equal(given.version, pkg.version);
  assert.equal(given.version, '1.0.0');
});
