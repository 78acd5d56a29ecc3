// The page's work on lines: the line diff, the split into lines, and where
// each object stands in a form's text.

import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {diffLines, placeObjects, splitLines} from '../lines.mjs';

// The runs of a diff applied: a's lines kept and removed, b's kept and
// added, each run starting where the one before ended; and its number of
// removed and added lines.
function check(a, b, runs) {
  let i = 0;
  let j = 0;
  let edits = 0;
  for (const run of runs) {
    assert.ok(run.count > 0, 'an empty run');
    assert.deepEqual([run.a, run.b], [i, j], 'a run out of place');
    if (run.kind === 'same') {
      assert.deepEqual(a.slice(i, i + run.count), b.slice(j, j + run.count));
      i += run.count;
      j += run.count;
    } else if (run.kind === 'removed') {
      i += run.count;
      edits += run.count;
    } else {
      assert.equal(run.kind, 'added');
      j += run.count;
      edits += run.count;
    }
  }
  assert.deepEqual([i, j], [a.length, b.length], 'the runs end early');
  return edits;
}

// The fewest removed and added lines, from the longest common subsequence.
function fewestEdits(a, b) {
  const row = new Array(b.length + 1).fill(0);
  for (let i = a.length - 1; i >= 0; --i) {
    let diagonal = 0;
    for (let j = b.length - 1; j >= 0; --j) {
      const kept = row[j];
      row[j] = a[i] === b[j] ? diagonal + 1 : Math.max(row[j], row[j + 1]);
      diagonal = kept;
    }
  }
  return a.length + b.length - 2 * row[0];
}

describe('diffLines', () => {
  test('gives these runs', () => {
    const cases = [
      {name: 'both empty', a: [], b: [], runs: []},
      {name: 'all added', a: [], b: ['x', 'y'],
       runs: [{kind: 'added', a: 0, b: 0, count: 2}]},
      {name: 'all removed', a: ['x'], b: [],
       runs: [{kind: 'removed', a: 0, b: 0, count: 1}]},
      {name: 'the same', a: ['x', 'y'], b: ['x', 'y'],
       runs: [{kind: 'same', a: 0, b: 0, count: 2}]},
      {name: 'one line changed', a: ['a', 'b', 'c'], b: ['a', 'B', 'c'], runs: [
        {kind: 'same', a: 0, b: 0, count: 1},
        {kind: 'removed', a: 1, b: 1, count: 1},
        {kind: 'added', a: 2, b: 1, count: 1},
        {kind: 'same', a: 2, b: 2, count: 1},
      ]},
      {name: 'a change of two lines into three, its removed lines first',
       a: ['a', 'b', 'c', 'z'], b: ['a', 'x', 'y', 'w', 'z'], runs: [
         {kind: 'same', a: 0, b: 0, count: 1},
         {kind: 'removed', a: 1, b: 1, count: 2},
         {kind: 'added', a: 3, b: 1, count: 3},
         {kind: 'same', a: 3, b: 4, count: 1},
       ]},
      {name: 'an object added after another, with its own end',
       a: ['object A1', '  Left = 1', 'end', 'b'],
       b: ['object A2', '  Left = 1', 'end', 'object B', 'end', 'b'], runs: [
         {kind: 'removed', a: 0, b: 0, count: 1},
         {kind: 'added', a: 1, b: 0, count: 1},
         {kind: 'same', a: 1, b: 1, count: 2},
         {kind: 'added', a: 3, b: 3, count: 2},
         {kind: 'same', a: 3, b: 5, count: 1},
       ]},
      {name: 'an object removed, with its own end',
       a: ['object A2', '  Left = 1', 'end', 'object B', 'end', 'b'],
       b: ['object A1', '  Left = 1', 'end', 'b'], runs: [
         {kind: 'removed', a: 0, b: 0, count: 1},
         {kind: 'added', a: 1, b: 0, count: 1},
         {kind: 'same', a: 1, b: 1, count: 2},
         {kind: 'removed', a: 3, b: 3, count: 2},
         {kind: 'same', a: 5, b: 3, count: 1},
       ]},
    ];
    for (const c of cases) {
      assert.deepEqual(diffLines(c.a, c.b), c.runs, c.name);
    }
  });

  test('turns a into b with the fewest edits, on random lines', () => {
    // The same sequence on every run: an LCG.
    let seed = 12345;
    const random = (n) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return Math.floor((seed / 2147483648) * n);
    };
    for (let round = 0; round < 2000; ++round) {
      const alphabet = 1 + random(4);
      const a = Array.from({length: random(14)}, () => 'l' + random(alphabet));
      const b = Array.from({length: random(14)}, () => 'l' + random(alphabet));
      const runs = diffLines(a, b);
      assert.equal(check(a, b, runs), fewestEdits(a, b),
                   JSON.stringify({a, b}));
      // Never two runs of one kind in a row, never an added run before
      // the removed one beside it.
      for (let r = 1; r < runs.length; ++r) {
        assert.notEqual(runs[r].kind, runs[r - 1].kind);
        assert.ok(!(runs[r - 1].kind === 'added' && runs[r].kind === 'removed'));
      }
    }
  });

  test('gives up on the shortest edit beyond its bound, still exact', () => {
    // Two texts of 30,000 lines with every other line changed differ in
    // 30,000 lines, beyond the bound: what lies between their common start
    // and end is all removed and added.
    const a = Array.from({length: 30000}, (_, i) => `line ${i}`);
    const b = a.map((line, i) => (i % 2 ? `changed ${i}` : line));
    b[0] = 'first';
    const runs = diffLines(['head', ...a, 'tail'], ['head', ...b, 'tail']);
    assert.deepEqual(runs, [
      {kind: 'same', a: 0, b: 0, count: 1},
      {kind: 'removed', a: 1, b: 1, count: 30000},
      {kind: 'added', a: 30001, b: 1, count: 30000},
      {kind: 'same', a: 30001, b: 30001, count: 1},
    ]);
  });

  test('finds a few changes in a large text', () => {
    const a = Array.from({length: 50000}, (_, i) => `line ${i}`);
    const b = [...a];
    b.splice(40000, 1);
    b.splice(100, 0, 'inserted');
    b[25000] = 'changed';
    assert.equal(check(a, b, diffLines(a, b)), 4);
  });
});

test('splitLines ends a line at CR LF, CR and LF, and at the end only once', () => {
  const cases = [
    ['', []],
    ['a', ['a']],
    ['a\r\n', ['a']],
    ['a\r\nb\rc\nd', ['a', 'b', 'c', 'd']],
    ['a\n\nb\r\n\r\n', ['a', '', 'b', '']],
    ['\r\r\n', ['', '']],
  ];
  for (const [text, lines] of cases) {
    assert.deepEqual(splitLines(text), lines, JSON.stringify(text));
  }
});

test('placeObjects gives each object its header and its end', () => {
  const text = [
    'inherited MainForm: TMainForm',   // 0
    '  Items.Strings = (',
    "    'end'",
    '    end)',
    '  object TopPanel: TPanel',       // 4
    '    Panels = <',
    '      item',
    '      end>',
    '    object InnerPanel: TPanel [0]',  // 8
    '    end',
    '  end',                           // 10
    '  object TPanel',                 // 11: no name
    '  end',
    '  inline ToolFrame1: TToolFrame',  // 13
    '  end',
    'end',                             // 15
  ];
  const objects = [
    {depth: 0, kind: 'inherited', name: 'MainForm', className: 'TMainForm',
     position: null},
    {depth: 1, kind: 'object', name: 'TopPanel', className: 'TPanel',
     position: null},
    {depth: 2, kind: 'object', name: 'InnerPanel', className: 'TPanel',
     position: '0'},
    {depth: 1, kind: 'object', name: '', className: 'TPanel', position: null},
    {depth: 1, kind: 'inline', name: 'ToolFrame1', className: 'TToolFrame',
     position: null},
  ];
  placeObjects(text, objects);
  assert.deepEqual(objects.map((o) => [o.first, o.last]),
                   [[0, 15], [4, 10], [8, 9], [11, 12], [13, 14]]);

  // A text cut short: what is open spans to its end; what is missing has
  // no lines.
  const cut = objects.slice(0, 3).map((o) => ({...o}));
  cut.push({...objects[4]});
  placeObjects(text.slice(0, 10), cut);
  assert.deepEqual(cut.map((o) => [o.first, o.last]),
                   [[0, 9], [4, 9], [8, 9], [null, null]]);
});
