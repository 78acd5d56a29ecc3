// The npm package: npm pack of the build gives a tarball of the module, its
// .wasm and its README, which another project installs and imports by the
// package's name, and whose README example runs as it says.

import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync,
        writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, test} from 'node:test';
import {gzipSync} from 'node:zlib';

import {expectedText, sourceRoot, webBuild} from './support.mjs';

const scratch = mkdtempSync(join(tmpdir(), 'vellox-package-'));
after(() => rmSync(scratch, {recursive: true, force: true}));

const npm = (args, cwd) => execFileSync('npm', args, {cwd, encoding: 'utf8'});

test('npm pack gives a package that another project installs and runs', () => {
  const packed = JSON.parse(npm(['pack', '--json', '--pack-destination',
                                 scratch], webBuild));
  assert.deepEqual(packed[0].files.map((f) => f.path).sort(),
                   ['README.md', 'package.json', 'vellox.mjs', 'vellox.wasm']);
  const tarball = join(scratch, packed[0].filename);

  const project = join(scratch, 'project');
  mkdirSync(project);
  writeFileSync(join(project, 'package.json'), JSON.stringify(
      {name: 'uses-vellox', private: true, type: 'module'}));
  // The package needs nothing beyond itself.
  npm(['install', '--offline', '--no-audit', '--no-fund', tarball], project);

  // The README's example, on the sample form About.dfm as its Main.dfm.
  const readme = readFileSync(join(project, 'node_modules', 'vellox',
                                   'README.md'), 'utf8');
  const example = readme.match(/```js\n([^]*?)```/)[1];
  writeFileSync(join(project, 'example.mjs'), example);
  copyFileSync(join(sourceRoot, 'samples', 'About.dfm'),
               join(project, 'Main.dfm'));
  const output = execFileSync(process.execPath, ['example.mjs'],
                              {cwd: project, encoding: 'utf8'});
  // The text (all ASCII, the same in UTF-8 after its mark, which the
  // decoder drops), console.log's own line end, the root's children, and
  // the error's parts.
  assert.equal(output, expectedText('About').toString('latin1') + '\n' +
               'ProductName TLabel\n' +
               'OKButton TButton\n' +
               "2:8: expected '=' after the property name EParserError 2 8\n");
});

test('the .wasm and the module stay within 1.5 MB, 600 KB gzipped', () => {
  const files = ['vellox.wasm', 'vellox.mjs'].map(
      (name) => readFileSync(join(webBuild, name)));
  const size = files.reduce((sum, f) => sum + f.length, 0);
  const gzipped = files.reduce((sum, f) => sum + gzipSync(f, {level: 9}).length,
                               0);
  assert.ok(size <= 1.5e6, `${size} bytes`);
  assert.ok(gzipped <= 600e3, `${gzipped} bytes gzipped`);
});
