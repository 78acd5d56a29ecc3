// vellox: binary form files (.dfm) and their text notation, in browsers and
// in Node. This is libvellox's C API compiled to WebAssembly, spoken in
// JavaScript: bytes are Uint8Arrays, every failure throws a VelloxError,
// and a form's tree comes as plain objects.
//
// The build puts Emscripten's loader of vellox.wasm, the factory
// createVelloxCore, in front of this file. The page's worker, a classic
// script, takes this file up to the module's own part at its end.

// vellox_options as the header lays it out on wasm32, where size_t and
// every field are four bytes.
const kOptions = {
  size: 24,
  codePage: 4,
  utf8: 8,
  lf: 12,
  markerSize: 16,
  namesUtf8: 20,
};

// A browser has no system code page to stand in for 0, so the module takes
// the commonest one unless it is told another.
const kDefaultCodePage = 1252;

// vellox_notation_kind and vellox_object_kind, as the header numbers them.
const kNotations = [
  'binary',
  'other-resource',
  'headerless-binary',
  'text',
  'neither',
];
const kObjectKinds = ['object', 'inherited', 'inline'];
// vellox_value_kind.
const kValueKinds = [
  'integer',
  'extended',
  'single',
  'currency',
  'date',
  'string',
  'identifier',
  'false',
  'true',
  'binary',
  'set',
  'nil',
  'null',
  'list',
  'collection',
];

// What TextDecoder calls each code page the library takes, for the names
// within an error's or a conflict's text, which are the bytes stored.
const kDecoderLabels = {
  874: 'windows-874',
  932: 'shift_jis',
  936: 'gbk',
  949: 'euc-kr',
  950: 'big5',
};

/**
 * What the library reported, as vellox-convert reports it for the same
 * input. message is the one line the program prints after the file's name
 * ("3:7: expected '='", "Stream read error (EReadError)"); errorClass is
 * "EParserError" and the like; hint what the program adds to help, or "";
 * line and column (from 1) name the place in a text, null elsewhere.
 */
class VelloxError extends Error {
  constructor(message, {errorClass, hint = '', line = null, column = null}) {
    super(message);
    this.name = 'VelloxError';
    this.errorClass = errorClass;
    this.hint = hint;
    this.line = line;
    this.column = column;
  }
}

const utf8Strict = new TextDecoder('utf-8', {fatal: true});
const utf8 = new TextDecoder('utf-8');

// The bytes of a Uint8Array, of another view or of an ArrayBuffer, as a
// Uint8Array over the same memory; a string is refused, since it holds
// characters, not bytes.
function bytesOf(data, what) {
  if (data instanceof Uint8Array) return data;
  if (ArrayBuffer.isView(data)) {
    return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  }
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  throw new TypeError(`vellox: ${what} must be a Uint8Array`);
}

// An int64 as a number where a number holds it exactly, else as a BigInt.
function int64Value(big) {
  const safe = big >= BigInt(Number.MIN_SAFE_INTEGER) &&
      big <= BigInt(Number.MAX_SAFE_INTEGER);
  return safe ? Number(big) : big;
}

class Vellox {
  constructor(core) {
    // The C API's functions are called as core._vellox_...: a function
    // looked up by a name given at run time costs ten times the call of a
    // short one.
    this._core = core;
    this._view = null;
    // Room for the size or the int64 a call gives back through a pointer.
    this._out = core._malloc(8);
    // The options of every call, in one struct the library filled with
    // its defaults, whose size tells that it lays them out as kOptions.
    this._optionsPointer = core._malloc(kOptions.size);
    core._vellox_options_init(this._optionsPointer);
    if (this._u32(this._optionsPointer) !== kOptions.size) {
      throw new Error('vellox: vellox.wasm lays out its options otherwise');
    }
    this.version = this._string(core._vellox_version());
  }

  _heap() {
    // Growing memory replaces the buffer, so a view is taken afresh for
    // each use.
    return this._core.HEAPU8;
  }

  // A DataView of the module's memory, made again only when the memory
  // grew.
  _dataView() {
    const buffer = this._core.HEAPU8.buffer;
    if (this._view?.buffer !== buffer) this._view = new DataView(buffer);
    return this._view;
  }

  _u32(pointer) {
    return this._dataView().getUint32(pointer, true);
  }

  _i64(pointer) {
    return this._dataView().getBigInt64(pointer, true);
  }

  // The zero-terminated string at pointer, in UTF-8.
  _string(pointer) {
    const heap = this._heap();
    const end = heap.indexOf(0, pointer);
    return utf8.decode(heap.subarray(pointer, end));
  }

  // The bytes of a (pointer, size) answer, copied out of the module's
  // memory; an empty array for a NULL pointer.
  _sized(call, ...args) {
    const pointer = call(...args, this._out);
    const size = this._u32(this._out);
    if (pointer === 0) return new Uint8Array(0);
    return this._heap().slice(pointer, pointer + size);
  }

  _sizedString(call, ...args) {
    const pointer = call(...args, this._out);
    if (pointer === 0) return '';
    const size = this._u32(this._out);
    return utf8.decode(this._heap().subarray(pointer, pointer + size));
  }

  // fn(pointers) with each of arrays copied into the module's memory, and
  // that memory freed however fn ends.
  _withBytes(arrays, fn) {
    const core = this._core;
    const pointers = [];
    try {
      for (const bytes of arrays) {
        const pointer = core._malloc(Math.max(bytes.length, 1));
        if (pointer === 0) {
          throw new VelloxError('Out of memory (EOutOfMemory)',
                                {errorClass: 'EOutOfMemory'});
        }
        pointers.push(pointer);
        this._heap().set(bytes, pointer);
      }
      return fn(pointers);
    } finally {
      for (const pointer of pointers) core._free(pointer);
    }
  }

  // The module's one vellox_options, filled with a call's options.
  _options({codePage = kDefaultCodePage, utf8: inUtf8 = false, lf = false,
            markerSize = 0, namesUtf8 = false}) {
    const pointer = this._optionsPointer;
    const view = this._dataView();
    view.setUint32(pointer + kOptions.codePage, codePage, true);
    view.setInt32(pointer + kOptions.utf8, inUtf8 ? 1 : 0, true);
    view.setInt32(pointer + kOptions.lf, lf ? 1 : 0, true);
    view.setUint32(pointer + kOptions.markerSize, markerSize, true);
    view.setInt32(pointer + kOptions.namesUtf8, namesUtf8 ? 1 : 0, true);
    return pointer;
  }

  // Names within an error's or a conflict's text are the bytes stored:
  // UTF-8 where they are, else decoded through the call's code page (0
  // standing for the one the library takes for the system's).
  _names(codePage = kDefaultCodePage) {
    codePage ||= this._core._vellox_system_code_page();
    let decoder = null;
    return (pointer) => {
      const heap = this._heap();
      const bytes = heap.subarray(pointer, heap.indexOf(0, pointer));
      try {
        return utf8Strict.decode(bytes);
      } catch {
        decoder ??= new TextDecoder(
            kDecoderLabels[codePage] ?? `windows-${codePage}`);
        return decoder.decode(bytes);
      }
    };
  }

  _error(error, names) {
    const core = this._core;
    const line = core._vellox_error_line(error);
    const column = core._vellox_error_column(error);
    return new VelloxError(names(core._vellox_error_text(error)), {
      errorClass: this._string(core._vellox_error_class(error)),
      hint: names(core._vellox_error_hint(error)),
      line: line || null,
      column: column || null,
    });
  }

  // The bytes and conflicts of a vellox_result, which it frees; its error
  // is thrown.
  _take(result, names, asString = false) {
    const core = this._core;
    try {
      if (!core._vellox_result_ok(result)) {
        throw this._error(core._vellox_result_get_error(result), names);
      }
      const conflicts = [];
      const count = core._vellox_result_conflict_count(result);
      for (let i = 0; i < count; ++i) {
        conflicts.push({
          object: names(core._vellox_result_conflict_object(result, i)),
          property: names(core._vellox_result_conflict_property(result, i)),
          text: names(core._vellox_result_conflict_text(result, i)),
        });
      }
      // A text is decoded where it lies, not copied out first.
      const data = asString ?
          this._sizedString(core._vellox_result_data, result) :
          this._sized(core._vellox_result_data, result);
      return {data, conflicts};
    } finally {
      core._vellox_result_free(result);
    }
  }

  _convert(call, data, what, options) {
    const bytes = bytesOf(data, what);
    return this._withBytes([bytes], ([pointer]) => this._take(
        call(pointer, bytes.length, this._options(options)),
        this._names(options.codePage)).data);
  }

  /**
   * The text of a binary form, as the bytes vellox-convert writes; a text
   * form comes back as it is. utf8: the text in UTF-8 with a byte-order
   * mark; lf: lines end in LF, not CR LF; codePage: the ANSI code page of
   * the form's 8-bit strings (874, 932, 936, 949, 950, 1250 to 1258),
   * 1252 unless given.
   */
  toText(data, options = {}) {
    return this._convert(this._core._vellox_to_text, data, 'data', options);
  }

  /** The binary form that a text denotes, as vellox-convert -b writes it. */
  toBinary(text, options = {}) {
    return this._convert(this._core._vellox_to_binary, text, 'text', options);
  }

  /**
   * The merge of ours and theirs, both descended from base, each binary or
   * text, as vellox-convert --merge makes it: {data, conflicts}, where
   * conflicts lists {object, property, text} in the order of the text
   * (empty for a clean merge) and data holds each between markers of
   * markerSize characters (7 unless given).
   */
  merge(base, ours, theirs, options = {}) {
    const versions = [bytesOf(base, 'base'), bytesOf(ours, 'ours'),
                      bytesOf(theirs, 'theirs')];
    return this._withBytes(versions, ([b, o, t]) => this._take(
        this._core._vellox_merge(b, versions[0].length, o, versions[1].length,
                                t, versions[2].length, this._options(options)),
        this._names(options.codePage)));
  }

  /**
   * The picture of a form in either notation, as vellox-convert --svg
   * draws it: an SVG document as a string, each object a <g> with
   * data-name, data-class and data-box, nested as the objects are.
   * codePage reads the form's 8-bit strings, 1252 unless given.
   */
  svg(data, options = {}) {
    const bytes = bytesOf(data, 'data');
    return this._withBytes([bytes], ([pointer]) => this._take(
        this._core._vellox_svg(pointer, bytes.length, this._options(options)),
        this._names(options.codePage), true).data);
  }

  /**
   * The picture of newData with what changed since oldData marked, as
   * vellox-convert --svg-diff draws it: each object's <g> carries
   * data-change. The error of a version that cannot be read is its own.
   */
  svgDiff(oldData, newData, options = {}) {
    const versions = [bytesOf(oldData, 'oldData'), bytesOf(newData, 'newData')];
    return this._withBytes(versions, ([o, n]) => this._take(
        this._core._vellox_svg_diff(o, versions[0].length, n,
                                   versions[1].length, this._options(options)),
        this._names(options.codePage), true).data);
  }

  /**
   * How the programs tell a form's notation from its first bytes:
   * "binary", "other-resource", "headerless-binary", "text" or "neither".
   */
  notation(data) {
    const bytes = bytesOf(data, 'data');
    return this._withBytes([bytes], ([pointer]) =>
      kNotations[this._core._vellox_notation(pointer, bytes.length)]);
  }

  /**
   * The tree of a form in either notation, as {root}. An object is {kind,
   * name, className, position, properties, children}: kind "object",
   * "inherited" or "inline"; position the child position ("[2]" in the
   * text) or null; properties [{name, value}] in the stored order. A value
   * is {kind, tag, ...}, tag the one it is stored with:
   *   integer                  value: a number, or a BigInt beyond 2^53
   *   extended, single,        value: the number; text: the text the
   *   currency, date             conversion writes, without the kind's letter
   *   string                   value: the characters
   *   identifier               value: its name
   *   false, true, nil, null   nothing more
   *   binary                   value: a Uint8Array
   *   set                      value: the members' names
   *   list                     value: the values
   *   collection               value: items, each {index, properties},
   *                              index the "item [3]" of the text or null
   * Names are strings, in UTF-8 as stored, else decoded through the code
   * page as 8-bit strings are.
   */
  read(data, options = {}) {
    const bytes = bytesOf(data, 'data');
    const core = this._core;
    return this._withBytes([bytes], ([pointer]) => {
      const form = core._vellox_form_read(
          pointer, bytes.length, this._options({...options, namesUtf8: true}));
      try {
        if (!core._vellox_form_ok(form)) {
          throw this._error(core._vellox_form_get_error(form),
                            this._names(options.codePage));
        }
        return {root: this._tree(core._vellox_form_root(form))};
      } finally {
        core._vellox_form_free(form);
      }
    });
  }

  // The optional int64 that call gives through a pointer, or null.
  _optional(call, handle) {
    return call(handle, this._out) ? int64Value(this._i64(this._out)) : null;
  }

  // The objects below root, copied from the library's tree. Each
  // container is made with its slots in order and filled from a queue, not
  // by recursion, so that a form nested deeper than the JavaScript stack
  // allows is copied too.
  _tree(root) {
    const core = this._core;
    const values = [];
    const objects = [[root, {}]];
    for (let next = 0; next < objects.length; ++next) {
      const [handle, object] = objects[next];
      object.kind = kObjectKinds[core._vellox_object_get_kind(handle)];
      object.name = this._sizedString(core._vellox_object_name, handle);
      object.className = this._sizedString(core._vellox_object_class, handle);
      object.position = this._optional(core._vellox_object_position, handle);
      object.properties = this._properties(
          handle, core._vellox_object_property_count,
          core._vellox_object_property_name, core._vellox_object_property_value,
          values);
      object.children = [];
      const count = core._vellox_object_child_count(handle);
      for (let i = 0; i < count; ++i) {
        const child = {};
        object.children.push(child);
        objects.push([core._vellox_object_child(handle, i), child]);
      }
    }
    for (let next = 0; next < values.length; ++next) {
      const [handle, slot] = values[next];
      this._value(handle, slot, values);
    }
    return objects[0][1];
  }

  // The properties of an object or an item, each value's slot queued on
  // values.
  _properties(handle, count, name, value, values) {
    const properties = [];
    const n = count(handle);
    for (let i = 0; i < n; ++i) {
      const property = {
        name: this._sizedString(name, handle, i),
        value: {},
      };
      properties.push(property);
      values.push([value(handle, i), property.value]);
    }
    return properties;
  }

  // Fills slot with the value at handle; a list's or a collection's
  // members are queued on values.
  _value(handle, slot, values) {
    const core = this._core;
    const kind = kValueKinds[core._vellox_value_get_kind(handle)];
    slot.kind = kind;
    slot.tag = core._vellox_value_tag(handle);
    switch (kind) {
      case 'integer':
        slot.value = int64Value(core._vellox_value_integer(handle));
        break;
      case 'extended':
      case 'single':
      case 'currency':
      case 'date':
        slot.value = core._vellox_value_number(handle);
        slot.text = this._sizedString(core._vellox_value_number_text, handle);
        break;
      case 'string':
        slot.value = this._sizedString(core._vellox_value_string, handle);
        break;
      case 'identifier':
        slot.value = this._sizedString(core._vellox_value_identifier, handle);
        break;
      case 'binary':
        slot.value = this._sized(core._vellox_value_bytes, handle);
        break;
      case 'set': {
        const n = core._vellox_value_count(handle);
        slot.value = [];
        for (let i = 0; i < n; ++i) {
          slot.value.push(
              this._sizedString(core._vellox_value_set_member, handle, i));
        }
        break;
      }
      case 'list': {
        const n = core._vellox_value_count(handle);
        slot.value = [];
        for (let i = 0; i < n; ++i) {
          const item = {};
          slot.value.push(item);
          values.push([core._vellox_value_list_item(handle, i), item]);
        }
        break;
      }
      case 'collection': {
        const n = core._vellox_value_count(handle);
        slot.value = [];
        for (let i = 0; i < n; ++i) {
          const item = core._vellox_value_collection_item(handle, i);
          slot.value.push({
            index: this._optional(core._vellox_item_index, item),
            properties: this._properties(
                item, core._vellox_item_property_count,
                core._vellox_item_property_name,
                core._vellox_item_property_value,
                values),
          });
        }
        break;
      }
      default:  // false, true, nil and null are their kind alone
        break;
    }
  }
}

// The module over the bytes of vellox.wasm.
async function createVelloxFrom(wasmBinary) {
  // The loader would look for vellox.wasm itself, in ways that differ
  // between Emscripten's builds for the web and for Node; given the bytes,
  // it only compiles them, the same in both.
  const core = await createVelloxCore({wasmBinary});
  return new Vellox(core);
}

// The module's own part, which the page's worker leaves out:

/**
 * The module, ready: an object with toText, toBinary, merge, svg,
 * svgDiff, notation and read, and version. It loads vellox.wasm from
 * beside this file, unless options.wasmBinary gives its bytes.
 */
async function createVellox(options = {}) {
  return createVelloxFrom(options.wasmBinary ?? await wasmBesideModule());
}

async function wasmBesideModule() {
  const url = new URL('vellox.wasm', import.meta.url);
  if (typeof process === 'object' && process.versions?.node) {
    const {readFile} = await import('node:fs/promises');
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) {
    throw new Error(`vellox: ${url} could not be loaded (${response.status})`);
  }
  return new Uint8Array(await response.arrayBuffer());
}

export {createVellox, VelloxError};
