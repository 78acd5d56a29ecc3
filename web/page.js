// The page: opens form files, shows each one's text and objects, offers
// its conversions as downloads, and compares two forms line by line. All
// work on forms runs in the worker, so that a large form never holds up
// the page; the page keeps the files' bytes and what the worker found.

const $ = (id) => document.getElementById(id);

// Lines of unchanged text kept around each change of a diff; longer runs
// fold into a row that opens them.
const kContext = 3;
// The deepest indentation the tree shows; deeper objects line up with it.
const kMaxIndent = 24;

// ---- The worker -------------------------------------------------------

function payload(id) {
  const text = atob($(id).textContent.trim());
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}

const worker = (() => {
  const source = new Blob([payload('vellox-worker')],
                          {type: 'text/javascript'});
  const url = URL.createObjectURL(source);
  const w = new Worker(url);
  URL.revokeObjectURL(url);
  w.addEventListener('error', (event) => {
    showStatus(`The worker stopped: ${event.message}`);
  });
  const wasm = payload('vellox-wasm');
  w.postMessage({op: 'start', wasm}, [wasm.buffer]);
  return w;
})();

const pending = new Map();
let lastCall = 0;
let busy = 0;

// The worker's answer to {op, ...fields}; its error is thrown as the
// fields of a VelloxError.
function call(op, fields, transfer = []) {
  const id = ++lastCall;
  return new Promise((resolve, reject) => {
    pending.set(id, {resolve, reject});
    worker.postMessage({id, op, ...fields}, transfer);
  });
}

worker.onmessage = ({data}) => {
  if ('started' in data) {
    if (!data.started) showStatus(`Cannot start: ${data.error.message}`);
    return;
  }
  const {resolve, reject} = pending.get(data.id);
  pending.delete(data.id);
  if (data.error) {
    reject(data.error);
  } else {
    resolve(data.result);
  }
};

async function working(what, fn) {
  ++busy;
  showStatus(what);
  try {
    return await fn();
  } finally {
    if (--busy === 0) showStatus('');
  }
}

function showStatus(text) {
  $('status').textContent = text;
}

// ---- The forms --------------------------------------------------------

// Each open form: {id, name, bytes} and what the worker found of it,
// {notation, lines, objects, error}.
const forms = [];
let lastForm = 0;
// What the page shows: {form: id} or {compare: true}.
let shown = null;
let compare = {old: null, new: null};

function codePage() {
  return Number($('code-page').value);
}

function formById(id) {
  return forms.find((f) => f.id === id);
}

async function openFiles(files) {
  files = [...files];
  if (files.length === 0) return;
  const what = files.length === 1 ? files[0].name : `${files.length} files`;
  let opened;
  try {
    opened = await working(`Reading ${what}…`, () => Promise.all(
        files.map(async (file) => {
          const form = {id: ++lastForm, name: file.name,
                        bytes: new Uint8Array(await file.arrayBuffer())};
          await readForm(form);
          return form;
        })));
  } catch (e) {
    showStatus(`${what}: ${e.message}`);
    return;
  }
  forms.push(...opened);
  if (opened.length === 2) {
    compare = {old: opened[0].id, new: opened[1].id};
    show({compare: true});
  } else {
    show({form: opened[opened.length - 1].id});
  }
}

async function readForm(form) {
  const found = await call('open', {bytes: form.bytes, codePage: codePage()});
  Object.assign(form, found);
}

// ---- Tabs -------------------------------------------------------------

function renderTabs() {
  const tabs = $('tabs');
  tabs.replaceChildren();
  tabs.hidden = forms.length === 0;
  const add = (label, target, selected, title) => {
    const tab = document.createElement('button');
    tab.type = 'button';
    tab.setAttribute('role', 'tab');
    tab.className = 'tab';
    tab.textContent = label;
    tab.title = title;
    tab.setAttribute('aria-selected', String(selected));
    tab.tabIndex = selected ? 0 : -1;
    tab.addEventListener('click', () => show(target));
    tabs.append(tab);
  };
  for (const form of forms) {
    const mark = form.error ? ' ⚠' : '';
    add(form.name + mark, {form: form.id}, shown?.form === form.id,
        form.error ? `${form.name}: cannot be read` : form.name);
  }
  if (forms.length >= 2) {
    add('Compare', {compare: true}, shown?.compare === true,
        'Compare two forms line by line');
  }
}

$('tabs').addEventListener('keydown', (event) => {
  const tabs = [...$('tabs').children];
  const at = tabs.indexOf(document.activeElement);
  if (at < 0) return;
  const to = {ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0,
              End: tabs.length - 1}[event.key];
  if (to === undefined) return;
  event.preventDefault();
  const k = (to + tabs.length) % tabs.length;
  tabs[k].click();
  // The click drew the tabs anew.
  $('tabs').children[k].focus();
});

function show(target) {
  shown = target;
  renderTabs();
  $('welcome').hidden = true;
  $('form-view').hidden = !target.form;
  $('compare-view').hidden = !target.compare;
  if (target.form) renderForm(formById(target.form));
  if (target.compare) renderCompare();
}

// ---- One form ---------------------------------------------------------

const kNotationNames = {
  'binary': 'binary',
  'headerless-binary': 'binary without resource header',
  'other-resource': 'another resource',
  'text': 'text',
  'neither': 'empty',
};

function isBinary(form) {
  return form.notation === 'binary' || form.notation === 'headerless-binary';
}

function renderForm(form) {
  $('form-name').textContent = form.name;
  $('form-notation').textContent = kNotationNames[form.notation];
  const readable = form.error === null;
  $('save-text').hidden = !readable || !isBinary(form);
  $('save-binary').hidden = !readable || isBinary(form);
  $('save-utf8').hidden = !readable;
  $('save-svg').hidden = form.picture === null;

  const error = $('form-error');
  error.hidden = readable;
  if (!readable) {
    // As vellox-convert reports it, after the file's name: a place in a
    // text follows the name as compilers write it, NAME:LINE:COLUMN.
    const e = form.error;
    error.textContent = e.line ? `${form.name}:${e.message}` :
                                 `${form.name}: ${e.message}`;
  }
  renderText(form);
  renderTree(form);
  renderPicture(form);
  if (!readable && form.error.line) {
    markLines(form.error.line - 1, form.error.line - 1, 'error');
    markPlace(form, form.error.line - 1, form.error.index);
  }
}

// A caret under the place of an error within its line.
function markPlace(form, line, index) {
  const view = $('text');
  const code = view.querySelector('.code');
  const text = code.firstChild;
  if (text === null || line >= form.lines.length) return;
  let offset = 0;
  for (let i = 0; i < line; ++i) offset += form.lines[i].length + 1;
  const range = document.createRange();
  range.setStart(text, offset + Math.min(index, form.lines[line].length));
  const mark = view.querySelector('.mark');
  const caret = document.createElement('span');
  caret.className = 'caret';
  // From the inner edge of the mark, which holds it.
  caret.style.left = `${range.getBoundingClientRect().left -
                        mark.getBoundingClientRect().left - mark.clientLeft}px`;
  mark.append(caret);
}

// The text pane: the lines in one block beside their numbers, with one
// mark laid over the lines of the object or the error shown.
function renderText(form) {
  const view = $('text');
  const numbers = new Array(form.lines.length);
  for (let i = 0; i < numbers.length; ++i) numbers[i] = i + 1;
  view.querySelector('.gutter').textContent = numbers.join('\n');
  view.querySelector('.code').textContent = form.lines.join('\n');
  view.querySelector('.mark').hidden = true;
  view.querySelector('.mark').replaceChildren();
  view.classList.toggle('empty', form.lines.length === 0);
  view.scrollTop = 0;
  view.scrollLeft = 0;
}

function markLines(first, last, kind) {
  const view = $('text');
  const code = view.querySelector('.code');
  const mark = view.querySelector('.mark');
  const count = Math.max(formById(shown.form).lines.length, 1);
  const style = getComputedStyle(code);
  const padding = parseFloat(style.paddingTop);
  const height =
      (code.clientHeight - padding - parseFloat(style.paddingBottom)) / count;
  const top = code.offsetTop + padding;
  mark.className = `mark ${kind}`;
  mark.style.top = `${top + first * height}px`;
  mark.style.height = `${(last - first + 1) * height}px`;
  mark.style.width = `${view.scrollWidth}px`;
  mark.hidden = false;
  // Scrolled to where it shows whole, or else begins near the top, with
  // two lines above it that lead to it.
  const markTop = top + first * height;
  const markBottom = top + (last + 1) * height;
  if (markTop < view.scrollTop ||
      markBottom > view.scrollTop + view.clientHeight) {
    view.scrollTop = top + Math.max(first - 2, 0) * height - padding;
  }
}

// ---- The tree of objects ----------------------------------------------

// The tree is one flat list of rows in the order of the text, each
// indented by its depth; folding a row hides the rows of its subtree.
function renderTree(form) {
  const tree = $('tree');
  tree.replaceChildren();
  const objects = form.objects;
  // Where each subtree ends: the last row before the next one at its depth
  // or above.
  const end = new Array(objects.length);
  const open = [];
  for (let i = 0; i <= objects.length; ++i) {
    const depth = i < objects.length ? objects[i].depth : -1;
    while (open.length > 0 && objects[open[open.length - 1]].depth >= depth) {
      end[open.pop()] = i - 1;
    }
    open.push(i);
  }
  giveKeys(objects);
  const rows = objects.map((object, i) => {
    const row = document.createElement('li');
    row.setAttribute('role', 'treeitem');
    row.className = 'node';
    row.tabIndex = i === 0 ? 0 : -1;
    row.dataset.index = i;
    row.setAttribute('aria-level', object.depth + 1);
    row.setAttribute('aria-selected', 'false');
    row.style.setProperty('--depth', Math.min(object.depth, kMaxIndent));
    const twist = document.createElement('span');
    twist.className = 'twist';
    twist.setAttribute('aria-hidden', 'true');
    const label = document.createElement('span');
    label.className = 'label';
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = object.name === '' ? '' : object.name;
    const cls = document.createElement('span');
    cls.className = 'class';
    cls.textContent = object.className;
    label.append(name, cls);
    if (object.kind !== 'object') {
      const kind = document.createElement('span');
      kind.className = 'kind';
      kind.textContent = object.kind;
      label.append(kind);
    }
    row.append(twist, label);
    if (end[i] > i) row.setAttribute('aria-expanded', 'true');
    return row;
  });
  tree.append(...rows);
  tree.treeState = {rows, end, objects};
  tree.classList.toggle('empty', rows.length === 0);
}

function visibleRows() {
  return tree().rows.filter((row) => !row.hidden);
}

function tree() {
  return $('tree').treeState;
}

function setExpanded(i, expanded) {
  const {rows, end} = tree();
  if (!rows[i].hasAttribute('aria-expanded')) return;
  rows[i].setAttribute('aria-expanded', String(expanded));
  for (let j = i + 1; j <= end[i]; ++j) {
    rows[j].hidden = !expanded;
    // A folded row within keeps its own subtree hidden.
    if (expanded && rows[j].getAttribute('aria-expanded') === 'false') {
      for (let k = j + 1; k <= end[j]; ++k) rows[k].hidden = true;
      j = end[j];
    }
  }
}

// Selects the i-th object in the tree, its lines in the text and its box
// in the picture. Chosen in the picture, the tree scrolls to it but the
// page does not, so that on a small screen the picture stays in view.
function selectObject(i, {focus = true, fromPicture = false} = {}) {
  const {rows, objects} = tree();
  for (const row of rows) {
    row.setAttribute('aria-selected', 'false');
    row.tabIndex = -1;
  }
  const row = rows[i];
  row.setAttribute('aria-selected', 'true');
  row.tabIndex = 0;
  if (fromPicture) {
    const list = $('tree');
    const top = row.offsetTop - list.offsetTop;
    if (top < list.scrollTop ||
        top + row.offsetHeight > list.scrollTop + list.clientHeight) {
      list.scrollTop = top - list.clientHeight / 3;
    }
  } else {
    if (focus) row.focus();
    row.scrollIntoView({block: 'nearest'});
  }
  const object = objects[i];
  if (object.first !== null) markLines(object.first, object.last, 'object');
  pickInPicture(object.key);
}

$('tree').addEventListener('click', (event) => {
  const row = event.target.closest('.node');
  if (row === null) return;
  const i = Number(row.dataset.index);
  if (event.target.closest('.twist')) {
    setExpanded(i, row.getAttribute('aria-expanded') === 'false');
  }
  selectObject(i);
});

$('tree').addEventListener('keydown', (event) => {
  const row = event.target.closest('.node');
  if (row === null) return;
  const i = Number(row.dataset.index);
  const {rows, objects} = tree();
  const visible = visibleRows();
  const at = visible.indexOf(row);
  const expanded = row.getAttribute('aria-expanded');
  let to = null;
  switch (event.key) {
    case 'ArrowDown': to = visible[at + 1]; break;
    case 'ArrowUp': to = visible[at - 1]; break;
    case 'Home': to = visible[0]; break;
    case 'End': to = visible[visible.length - 1]; break;
    case 'ArrowRight':
      if (expanded === 'false') {
        setExpanded(i, true);
      } else if (expanded === 'true') {
        to = rows[i + 1];
      }
      break;
    case 'ArrowLeft':
      if (expanded === 'true') {
        setExpanded(i, false);
      } else {
        for (let j = i - 1; j >= 0; --j) {
          if (objects[j].depth < objects[i].depth) {
            to = rows[j];
            break;
          }
        }
      }
      break;
    case 'Enter':
    case ' ':
      if (expanded !== null) setExpanded(i, expanded === 'false');
      break;
    default:
      return;
  }
  event.preventDefault();
  if (to) selectObject(Number(to.dataset.index));
});

// ---- The picture ------------------------------------------------------

// The picture's <g>s nest as the objects do, and a name is unique only
// within its owner: an object is known by its path from the root, each
// step its name and class and which of its siblings of that name and
// class it is. Tree and picture each make the path from their own nesting.
function childKey(parentKey, name, className, seen) {
  const step = `${name}:${className}`;
  const k = seen.get(step) ?? 0;
  seen.set(step, k + 1);
  return `${parentKey}/${step}#${k}`;
}

// objects, in the order of the text with their depths, each given its key.
function giveKeys(objects) {
  const owners = [];  // [key, seen] of each object open above the next
  for (const object of objects) {
    owners.length = object.depth;
    const [key, seen] = owners[object.depth - 1] ?? ['', new Map()];
    object.key = childKey(key, object.name, object.className, seen);
    owners.push([object.key, new Map()]);
  }
}

// The <g> of each object drawn in svg, by key.
function pictureKeys(svg) {
  const groups = new Map();
  const seen = new Map([[null, new Map()]]);
  for (const g of svg.querySelectorAll('g[data-name]')) {
    const owner = g.parentElement.closest('g[data-name]');
    const key = childKey(owner?.dataset.key ?? '', g.dataset.name,
                         g.dataset.class, seen.get(owner));
    g.dataset.key = key;
    seen.set(g, new Map());
    groups.set(key, g);
  }
  return groups;
}

// Puts an SVG document into holder, scaled to fit it: up to twice its size
// where the holder has room, and no smaller than half of it, or three
// quarters in one column on a small screen (the holder scrolls), so that
// its text stays readable.
function showSvg(holder, text) {
  holder.replaceChildren();
  holder.fitObserver?.disconnect();
  if (text === null) return null;
  const parsed = new DOMParser().parseFromString(text, 'image/svg+xml');
  const svg = document.importNode(parsed.documentElement, true);
  if (svg.localName !== 'svg') return null;
  const width = Number(svg.getAttribute('width'));
  const height = Number(svg.getAttribute('height'));
  holder.append(svg);
  const fit = () => {
    const style = getComputedStyle(holder);
    const roomX = holder.clientWidth - parseFloat(style.paddingLeft) -
        parseFloat(style.paddingRight);
    const roomY = holder.clientHeight - parseFloat(style.paddingTop) -
        parseFloat(style.paddingBottom);
    // A holder that grows with what it holds (one column, on a phone) has
    // only its width to go by.
    const grows = style.getPropertyValue('--grows').trim() === '1';
    const scale = Math.max(grows ? 0.75 : 0.5, Math.min(
        2, roomX / width, grows ? Infinity : roomY / height));
    svg.style.width = `${Math.floor(width * scale)}px`;
    svg.style.height = `${Math.floor(height * scale)}px`;
  };
  fit();
  holder.fitObserver = new ResizeObserver(fit);
  holder.fitObserver.observe(holder);
  return svg;
}

function renderPicture(form) {
  $('picture-pane').hidden = form.picture === null;
  $('form-view').querySelector('.panes').classList.toggle(
      'no-picture', form.picture === null);
  const svg = showSvg($('picture'), form.picture);
  const groups = svg === null ? new Map() : pictureKeys(svg);
  $('picture').pictureState = {svg, groups};
}

// The object of key outlined in the picture, over all that is drawn, or no
// outline where it has no place of its own.
function pickInPicture(key) {
  const {svg, groups} = $('picture').pictureState;
  if (svg === null) return;
  svg.querySelector('.vx-pick')?.remove();
  const g = groups.get(key);
  if (g === undefined) return;
  for (const other of svg.querySelectorAll('g[aria-current]')) {
    other.removeAttribute('aria-current');
  }
  g.setAttribute('aria-current', 'true');
  // The box, in the coordinates of the <g> (its parent's client area), as
  // coordinates of the whole picture; the root's is all it draws.
  let box;
  if (g.parentElement === svg) {
    box = g.getBBox();
  } else {
    const [x, y, w, h] = (g.dataset.box ?? '').split(' ').map(Number);
    const screen = g.getScreenCTM();
    const root = svg.getScreenCTM();
    if (screen === null || root === null || !(w >= 0 && h >= 0)) return;
    const toRoot = root.inverse().multiply(screen);
    const from = new DOMPoint(x, y).matrixTransform(toRoot);
    const to = new DOMPoint(x + w, y + h).matrixTransform(toRoot);
    box = {x: from.x, y: from.y, width: to.x - from.x, height: to.y - from.y};
  }
  const pick = document.createElementNS('http://www.w3.org/2000/svg', 'rect');
  pick.setAttribute('class', 'vx-pick');
  pick.setAttribute('x', box.x);
  pick.setAttribute('y', box.y);
  pick.setAttribute('width', box.width);
  pick.setAttribute('height', box.height);
  svg.append(pick);
  const holder = $('picture');
  const rect = pick.getBoundingClientRect();
  const view = holder.getBoundingClientRect();
  if (rect.top < view.top || rect.bottom > view.bottom ||
      rect.left < view.left || rect.right > view.right) {
    holder.scrollTop += rect.top - view.top - holder.clientHeight / 4;
    holder.scrollLeft += rect.left - view.left - holder.clientWidth / 4;
  }
}

// A click in the picture chooses the innermost object drawn there.
$('picture').addEventListener('click', (event) => {
  const g = event.target.closest?.('g[data-key]');
  if (!g) return;
  const {rows, objects} = tree();
  const i = objects.findIndex((object) => object.key === g.dataset.key);
  if (i < 0) return;
  // Its owners unfolded, so that its row shows.
  for (let j = i - 1, depth = objects[i].depth; j >= 0 && depth > 0; --j) {
    if (objects[j].depth < depth) {
      depth = objects[j].depth;
      if (rows[j].getAttribute('aria-expanded') === 'false') {
        setExpanded(j, true);
      }
    }
  }
  selectObject(i, {fromPicture: true});
});

// ---- Downloads --------------------------------------------------------

async function save(as) {
  const form = formById(shown.form);
  const {data} = await working(`Converting ${form.name}…`, () =>
    call('save', {bytes: form.bytes, codePage: codePage(), as}))
      .catch((e) => {
        showStatus(`${form.name}: ${e.message}`);
        return {};
      });
  if (!data) return;
  // The text of Main.dfm is Main.dfm.txt, as vellox writes it beside the
  // form; the binary of Main.dfm.txt is Main.dfm.
  // Its picture is Main.dfm.svg, from either.
  const name = as === 'binary' ? form.name.replace(/\.txt$/i, '') :
      as === 'svg' ? form.name.replace(/\.txt$/i, '') + '.svg' :
                     form.name + '.txt';
  const link = document.createElement('a');
  link.href = URL.createObjectURL(
      new Blob([data], {type: 'application/octet-stream'}));
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

$('save-text').addEventListener('click', () => save('text'));
$('save-utf8').addEventListener('click', () => save('utf8'));
$('save-binary').addEventListener('click', () => save('binary'));
$('save-svg').addEventListener('click', () => save('svg'));

$('close-form').addEventListener('click', () => {
  const at = forms.findIndex((f) => f.id === shown.form);
  forms.splice(at, 1);
  if (compare.old === shown.form || compare.new === shown.form) {
    compare = {old: null, new: null};
  }
  if (forms.length === 0) {
    shown = null;
    renderTabs();
    $('form-view').hidden = true;
    $('welcome').hidden = false;
    $('open').focus();
    return;
  }
  show({form: forms[Math.min(at, forms.length - 1)].id});
  $('tabs').querySelector('[aria-selected="true"]').focus();
});

// ---- Comparing two forms ----------------------------------------------

function fillSelect(select, selected) {
  select.replaceChildren(...forms.map((form) => {
    const option = document.createElement('option');
    option.value = form.id;
    option.textContent = form.name;
    option.selected = form.id === selected;
    return option;
  }));
}

async function renderCompare() {
  if (formById(compare.old) === undefined) compare.old = forms[0].id;
  if (formById(compare.new) === undefined) {
    compare.new = forms.find((f) => f.id !== compare.old).id;
  }
  fillSelect($('old-form'), compare.old);
  fillSelect($('new-form'), compare.new);
  const before = formById(compare.old);
  const after = formById(compare.new);
  const readable = before.error === null && after.error === null;
  const {runs, picture} = await working('Comparing…', () => call('diff', {
    oldLines: before.lines,
    newLines: after.lines,
    ...(readable ? {oldBytes: before.bytes, newBytes: after.bytes} : {}),
    codePage: codePage(),
  }));
  if (!shown?.compare || formById(compare.old) !== before ||
      formById(compare.new) !== after) {
    return;  // another comparison was asked for meanwhile
  }
  $('diff-picture-pane').hidden = picture === null;
  $('compare-panes').classList.toggle('no-picture', picture === null);
  showSvg($('diff-picture'), picture);
  renderDiff(before, after, runs);
}

// Rows side by side: unchanged lines on both sides, a change's removed
// lines beside its added ones, long unchanged runs folded.
function renderDiff(before, after, runs) {
  const body = $('diff').tBodies[0];
  body.replaceChildren();
  let removed = 0;
  let added = 0;
  const row = (kind, a, b) => {
    const tr = document.createElement('tr');
    tr.className = kind;
    const texts = [a === null ? null : before.lines[a],
                   b === null ? null : after.lines[b]];
    const spans = kind === 'changed' ? changedSpans(...texts) : null;
    for (const [k, side, i] of [[0, 'old', a], [1, 'new', b]]) {
      const no = document.createElement('td');
      no.className = 'no';
      const cell = document.createElement('td');
      cell.className = `line ${side}`;
      if (i === null) {
        cell.classList.add('empty');
      } else if (spans === null) {
        no.textContent = i + 1;
        cell.textContent = texts[k];
      } else {
        // What changed within the line stands out from what it kept.
        no.textContent = i + 1;
        const [from, to] = spans[k];
        const delta = document.createElement('span');
        delta.className = 'delta';
        delta.textContent = texts[k].slice(from, to);
        cell.append(texts[k].slice(0, from), delta, texts[k].slice(to));
      }
      tr.append(no, cell);
    }
    return tr;
  };
  const same = (run, keepStart, keepEnd) => {
    const rows = [];
    for (let k = 0; k < run.count; ++k) {
      rows.push(row('same', run.a + k, run.b + k));
    }
    const hide = rows.length - keepStart - keepEnd;
    if (hide <= 1) return rows;
    const folded = rows.splice(keepStart, hide);
    const fold = document.createElement('tr');
    fold.className = 'fold';
    const td = document.createElement('td');
    td.colSpan = 4;
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = `⋯ ${hide} unchanged lines`;
    button.addEventListener('click', () => fold.replaceWith(...folded));
    td.append(button);
    fold.append(td);
    rows.splice(keepStart, 0, fold);
    return rows;
  };
  const out = [];
  for (let r = 0; r < runs.length; ++r) {
    const run = runs[r];
    if (run.kind === 'same') {
      out.push(...same(run, r === 0 ? 0 : kContext,
                       r === runs.length - 1 ? 0 : kContext));
    } else if (run.kind === 'removed' && runs[r + 1]?.kind === 'added') {
      const other = runs[++r];
      removed += run.count;
      added += other.count;
      for (let k = 0; k < Math.max(run.count, other.count); ++k) {
        out.push(row(k < run.count && k < other.count ? 'changed' :
                     k < run.count ? 'removed' : 'added',
                     k < run.count ? run.a + k : null,
                     k < other.count ? other.b + k : null));
      }
    } else {
      const isRemoved = run.kind === 'removed';
      (isRemoved ? removed += run.count : added += run.count);
      for (let k = 0; k < run.count; ++k) {
        out.push(row(run.kind, isRemoved ? run.a + k : null,
                     isRemoved ? null : run.b + k));
      }
    }
  }
  body.append(...out);
  $('diff-summary').textContent = removed + added === 0 ?
      'The texts are the same' :
      `${removed} ${removed === 1 ? 'line' : 'lines'} removed, ` +
      `${added} added`;
}

// Where two versions of a line differ: the part of each between their
// common start and their common end, as [from, to] in each.
function changedSpans(a, b) {
  let start = 0;
  while (start < a.length && start < b.length && a[start] === b[start]) {
    ++start;
  }
  let end = 0;
  while (end < a.length - start && end < b.length - start &&
         a[a.length - 1 - end] === b[b.length - 1 - end]) {
    ++end;
  }
  return [[start, a.length - end], [start, b.length - end]];
}

$('old-form').addEventListener('change', (event) => {
  compare.old = Number(event.target.value);
  renderCompare();
});
$('new-form').addEventListener('change', (event) => {
  compare.new = Number(event.target.value);
  renderCompare();
});
$('swap').addEventListener('click', () => {
  compare = {old: compare.new, new: compare.old};
  renderCompare();
});

// ---- Opening files ----------------------------------------------------

$('open').addEventListener('click', () => $('files').click());
$('files').addEventListener('change', (event) => {
  openFiles(event.target.files);
  event.target.value = '';
});

$('code-page').addEventListener('change', async () => {
  await working('Reading again in the new code page…',
                () => Promise.all(forms.map(readForm)));
  if (shown) show(shown);
});

// Files dragged over any part of the page open where they are dropped.
let dragDepth = 0;
const carriesFiles = (event) =>
  [...event.dataTransfer.types].includes('Files');
document.addEventListener('dragenter', (event) => {
  if (!carriesFiles(event)) return;
  ++dragDepth;
  $('drop-overlay').hidden = false;
});
document.addEventListener('dragleave', () => {
  if (dragDepth > 0 && --dragDepth === 0) $('drop-overlay').hidden = true;
});
document.addEventListener('dragover', (event) => {
  if (carriesFiles(event)) event.preventDefault();
});
document.addEventListener('drop', (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  dragDepth = 0;
  $('drop-overlay').hidden = true;
  openFiles(event.dataTransfer.files);
});
