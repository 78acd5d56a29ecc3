// The page's worker: every conversion, read and diff runs here, so that a
// large form never holds up the page. It follows the module and lines.mjs
// in one classic script, since a browser starts no module worker for a
// page opened from disk.
//
// The page sends {id, op, ...}; the worker answers {id, result} or {id,
// error}, an error as the fields of a VelloxError. The first message is
// {op: 'start', wasm}, the bytes of vellox.wasm.

let ready = null;

// A text for a person to read: for a text that does not compile, its own
// bytes as they are, decoded as UTF-8 where they are that, else through the
// code page; with the place of its error as an index into the error's line.
function rawText(bytes, codePage, error) {
  let decoder = new TextDecoder('utf-8', {fatal: true});
  let text;
  try {
    text = decoder.decode(bytes);
  } catch {
    decoder = new TextDecoder(kDecoderLabels[codePage] ?? `windows-${codePage}`);
    text = decoder.decode(bytes);
  }
  if (error.line !== null) {
    // The column counts bytes from the line's start, after the byte-order
    // mark on the first line; the bytes before it, decoded, are as many
    // characters as come before the place in the line.
    let start = 0;
    if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) start = 3;
    for (let line = 1; line < error.line && start < bytes.length; ++start) {
      if (bytes[start] === 0x0a ||
          (bytes[start] === 0x0d && bytes[start + 1] !== 0x0a)) {
        ++line;
      }
    }
    const before = bytes.subarray(start, start + error.column - 1);
    error.index = new TextDecoder(decoder.encoding).decode(before).length;
  }
  return text;
}

// The objects of a tree in the order of its text, each with its depth: all
// the page shows of them. Iterative, since a form may nest deeper than the
// stack allows.
function objectList(root) {
  const list = [];
  const stack = [[root, 0]];
  while (stack.length > 0) {
    const [object, depth] = stack.pop();
    list.push({
      depth,
      kind: object.kind,
      name: object.name,
      className: object.className,
      position: object.position === null ? null : String(object.position),
    });
    for (let i = object.children.length - 1; i >= 0; --i) {
      stack.push([object.children[i], depth + 1]);
    }
  }
  return list;
}

function errorFields(e) {
  if (e instanceof VelloxError) {
    const {message, errorClass, hint, line, column} = e;
    return {message, errorClass, hint, line, column};
  }
  return {message: String(e && e.message ? e.message : e), errorClass: null};
}

const operations = {
  // What the page shows of one form: its notation, its lines, its objects
  // placed on those lines, and the error of a form that cannot be read.
  open(vellox, {bytes, codePage}) {
    const notation = vellox.notation(bytes);
    let text = null;
    let error = null;
    let objects = [];
    let picture = null;
    try {
      text = new TextDecoder().decode(
          vellox.toText(bytes, {utf8: true, codePage}));
      objects = objectList(vellox.read(bytes, {codePage}).root);
      picture = vellox.svg(bytes, {codePage});
    } catch (e) {
      // A text that does not compile comes back from toText as it is, and
      // fails to be read.
      error = errorFields(e);
      const isText = notation === 'text' || notation === 'neither';
      text = isText ? rawText(bytes, codePage, error) : text ?? '';
    }
    const lines = splitLines(text);
    placeObjects(lines, objects);
    return {notation, lines, objects, picture, error};
  },

  // A form as a file: 'text' as vellox-convert writes it, 'utf8' the same
  // in UTF-8, 'binary' as vellox-convert -b writes it.
  // 'svg' its picture.
  save(vellox, {bytes, codePage, as}) {
    const data = as === 'binary' ? vellox.toBinary(bytes, {codePage}) :
        as === 'svg' ? new TextEncoder().encode(vellox.svg(bytes, {codePage})) :
        vellox.toText(bytes, {codePage, utf8: as === 'utf8'});
    return {data, transfer: [data.buffer]};
  },

  // The texts' line diff, and the picture of the change where both
  // versions read.
  diff(vellox, {oldLines, newLines, oldBytes, newBytes, codePage}) {
    let picture = null;
    if (oldBytes && newBytes) {
      try {
        picture = vellox.svgDiff(oldBytes, newBytes, {codePage});
      } catch {
        // The tab of the version that cannot be read tells why.
      }
    }
    return {runs: diffLines(oldLines, newLines), picture};
  },
};

self.onmessage = async ({data: message}) => {
  if (message.op === 'start') {
    ready = createVelloxFrom(message.wasm);
    ready.then(() => self.postMessage({started: true}),
               (e) => self.postMessage({started: false, error: errorFields(e)}));
    return;
  }
  const {id, op} = message;
  try {
    const vellox = await ready;
    const {transfer = [], ...result} = operations[op](vellox, message);
    self.postMessage({id, result}, transfer);
  } catch (e) {
    self.postMessage({id, error: errorFields(e)});
  }
};
