// What the web tests share: where the build, the samples and the native
// program are, the module loaded from the build, and a builder of small
// binary forms.

import {readFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

export const sourceRoot = join(dirname(fileURLToPath(import.meta.url)),
                               '..', '..');
// The web build's folder: VELLOX_WEB_BUILD, else build/web of this tree.
export const webBuild = process.env.VELLOX_WEB_BUILD ??
    join(sourceRoot, 'build', 'web');
export const sampleNames = ['About', 'Panels', 'Picture', 'Status'];

export function sample(name) {
  return readFileSync(join(sourceRoot, 'samples', `${name}.dfm`));
}
export function expectedText(name) {
  return readFileSync(join(sourceRoot, 'samples', 'expected',
                           `${name}.dfm.txt`));
}

// The module as the build made it.
export async function loadModule() {
  return import(pathToFileURL(join(webBuild, 'vellox.mjs')).href);
}

export const ascii = (text) => Buffer.from(text, 'latin1');

// A binary form of one object holding properties, each [name, value bytes]
// (a tag and its payload), in the layout the notation stores: the resource
// header of a form, the signature, the class and the object's name, the
// properties, a zero byte ending them and one ending the (no) children.
export function binaryForm(className, name, properties) {
  const shortString = (s) => {
    const b = typeof s === 'string' ? ascii(s) : Buffer.from(s);
    return Buffer.concat([Buffer.from([b.length]), b]);
  };
  const header = Buffer.concat([
    Buffer.from([0xff, 0x0a, 0x00]), ascii(className.toUpperCase()),
    // the name's zero byte, memory flags 0x1030, a data size of 0
    Buffer.from([0x00, 0x30, 0x10, 0, 0, 0, 0]),
  ]);
  return Buffer.concat([
    header, ascii('TPF0'), shortString(className), shortString(name),
    ...properties.map(([p, value]) => Buffer.concat([shortString(p), value])),
    Buffer.from([0, 0]),
  ]);
}

// The value of an 8-bit string (tag 6) of these bytes.
export function string8(bytes) {
  return Buffer.concat([Buffer.from([6, bytes.length]), Buffer.from(bytes)]);
}
