// The page's work on the lines of a text: splitting a text into lines, the
// line diff of two texts, and the lines that each object of a form spans
// in its text. It runs in the page's worker, a classic script, which takes
// this file up to the module's own part at its end.

// A text's lines, as the text notation counts them: CR LF, CR and LF each
// end one. A line end at the very end starts no further line, and an empty
// text has none.
function splitLines(text) {
  if (text === '') return [];
  const lines = text.split(/\r\n|\r|\n/);
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

// Beyond this many differences, or this much work, the diff stops looking
// for the shortest edit: the rest of the texts between their common start
// and end is shown as lines removed and lines added. It bounds the time
// and the memory of a diff of two unrelated large texts.
const kMaxDifferences = 2000;
const kMaxSteps = 2e8;

/**
 * The differences of two arrays of lines as runs, in order:
 * {kind: 'same' | 'removed' | 'added', a, b, count}, where a and b are the
 * first line of the run in each array (from 0); a removed run holds lines
 * of a, an added run lines of b. The runs are the fewest lines removed and
 * added that turn a into b (a shortest edit, by Myers' algorithm) unless
 * the two differ in more than kMaxDifferences lines; a removed run comes
 * before the added run beside it, and a run between unchanged lines stands
 * as low as the same edit can.
 */
function diffLines(a, b) {
  // Lines compared as numbers: one per distinct text.
  const ids = new Map();
  const idOf = (line) => {
    let id = ids.get(line);
    if (id === undefined) ids.set(line, (id = ids.size));
    return id;
  };
  const x = Int32Array.from(a, idOf);
  const y = Int32Array.from(b, idOf);

  let start = 0;
  while (start < x.length && start < y.length && x[start] === y[start]) {
    ++start;
  }
  let endX = x.length;
  let endY = y.length;
  while (endX > start && endY > start && x[endX - 1] === y[endY - 1]) {
    --endX;
    --endY;
  }
  const edits = shortestEdit(x.subarray(start, endX), y.subarray(start, endY));

  const runs = [];
  const push = (kind, at, bt, count) => {
    if (count === 0) return;
    const last = runs[runs.length - 1];
    if (last !== undefined && last.kind === kind) {
      last.count += count;
    } else {
      runs.push({kind, a: at, b: bt, count});
    }
  };
  push('same', 0, 0, start);
  let i = start;
  let j = start;
  // Edits with no same line between them make one change: its removed
  // lines, then its added ones.
  let removed = 0;
  let added = 0;
  const change = () => {
    push('removed', i, j, removed);
    i += removed;
    push('added', i, j, added);
    j += added;
    removed = added = 0;
  };
  for (const op of edits) {
    if (op.same > 0) {
      change();
      push('same', i, j, op.same);
      i += op.same;
      j += op.same;
    }
    removed += op.removed;
    added += op.added;
  }
  change();
  push('same', i, j, x.length - i);
  slideDown(runs, a, b);
  return runs;
}

// Lines added (or removed) between unchanged ones can often stand one line
// lower as well, where their first line is also the one after them: added
// "end", "object B: TB" before "end" are the same edit as "object B: TB",
// "end" after it. Each such run goes as low as it can, so that it ends as
// an object does, with its own "end".
function slideDown(runs, a, b) {
  for (let r = 1; r + 1 < runs.length; ++r) {
    const run = runs[r];
    const before = runs[r - 1];
    const after = runs[r + 1];
    if (run.kind === 'same' || before.kind !== 'same' ||
        after.kind !== 'same') {
      continue;
    }
    const lines = run.kind === 'added' ? b : a;
    const at = () => (run.kind === 'added' ? run.b : run.a);
    // The run after keeps a line, so that the runs stay apart.
    while (after.count > 1 && lines[at()] === lines[at() + run.count]) {
      ++before.count;
      ++run.a;
      ++run.b;
      ++after.a;
      ++after.b;
      --after.count;
    }
  }
}

// The edit from x to y as steps {same, removed, added}: lines kept, then
// lines removed from x, then lines added from y; their removed and added
// counts are the fewest there are, unless the search gives up.
function shortestEdit(x, y) {
  const n = x.length;
  const m = y.length;
  if (n === 0 || m === 0) return [{same: 0, removed: n, added: m}];
  const limit = Math.min(kMaxDifferences, Math.floor(kMaxSteps / (n + m)),
                         n + m);
  // v[offset + k] is the furthest x reached on diagonal k = x - y. After
  // round d, trace[d] keeps the diagonals -d..d of v for the way back.
  const offset = limit + 1;
  const v = new Int32Array(2 * limit + 3);
  const trace = [];
  for (let d = 0; d <= limit; ++d) {
    for (let k = -d; k <= d; k += 2) {
      let px;
      if (k === -d || (k !== d && v[offset + k - 1] < v[offset + k + 1])) {
        px = v[offset + k + 1];  // a line of y added: down from k + 1
      } else {
        px = v[offset + k - 1] + 1;  // a line of x removed: right from k - 1
      }
      let py = px - k;
      while (px < n && py < m && x[px] === y[py]) {
        ++px;
        ++py;
      }
      v[offset + k] = px;
      if (px >= n && py >= m) {
        trace.push(v.slice(offset - d, offset + d + 1));
        return walkBack(trace, n, m);
      }
    }
    trace.push(v.slice(offset - d, offset + d + 1));
  }
  return [{same: 0, removed: n, added: m}];
}

// The steps of the path that trace ends with at (n, m), from its start.
function walkBack(trace, n, m) {
  const steps = [];
  let px = n;
  let py = m;
  for (let d = trace.length - 1; d > 0; --d) {
    const before = trace[d - 1];  // diagonals -(d - 1)..d - 1
    const at = (k) => before[k + d - 1];
    const k = px - py;
    const down = k === -d || (k !== d && at(k - 1) < at(k + 1));
    const fromK = down ? k + 1 : k - 1;
    const fromX = at(fromK);
    // The step of round d ends where the snake of equal lines begins.
    const snakeX = down ? fromX : fromX + 1;
    steps.push({same: px - snakeX, removed: down ? 0 : 1, added: down ? 1 : 0});
    px = fromX;
    py = fromX - fromK;
  }
  steps.push({same: px, removed: 0, added: 0});
  steps.reverse();
  // Reversed, each step's same lines follow its edit; shifted back by one,
  // each edit follows the same lines before it.
  const script = [];
  for (let s = 0; s < steps.length; ++s) {
    const next = steps[s + 1];
    script.push({
      same: steps[s].same,
      removed: next ? next.removed : 0,
      added: next ? next.added : 0,
    });
  }
  return script;
}

/**
 * The lines each object of a form spans in its text, as the programs
 * write it (each level two blanks deeper, an object from its header line
 * to the "end" at its own depth). objects are the form's objects in the
 * order of the text, each {depth, kind, name, className, position}; each
 * gets first and last, its lines from 0, or null for both where its header
 * is not found.
 */
function placeObjects(lines, objects) {
  for (const object of objects) {
    object.first = null;
    object.last = null;
  }
  const open = [];
  let next = 0;
  for (let i = 0; i < lines.length; ++i) {
    const line = lines[i];
    if (next < objects.length && line === headerLine(objects[next])) {
      objects[next].first = i;
      open.push(objects[next]);
      ++next;
    } else if (open.length > 0 &&
               line === indent(open[open.length - 1].depth) + 'end') {
      open.pop().last = i;
    }
  }
  // An object whose end is missing spans to the end of the text.
  for (const object of open) object.last = lines.length - 1;
}

function indent(depth) {
  return ' '.repeat(2 * depth);
}

function headerLine({depth, kind, name, className, position}) {
  const named = name === '' ? '' : name + ': ';
  const at = position === null ? '' : ` [${position}]`;
  return `${indent(depth)}${kind} ${named}${className}${at}`;
}

// The module's own part, which the page's worker leaves out:

export {diffLines, placeObjects, splitLines};
