// Layout files checked whole, without a page: what is taken and how a problem is named.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LayoutFileProblem, parseLayoutFile } from '../../../src/layout_file.js';
import { app, combo, layout, payloadObject, print } from '../support/layouts.mjs';

const text = (model) => JSON.stringify(model);

test('a file of the stored shape or of the pad document is taken whole', () => {
  const model = layout({ '0.0': app('/bin/x', 'X'), '4.4': print(' hi '), '8.8': combo('LEFT_CONTROL', 'SS') });
  assert.deepEqual(parseLayoutFile(text(model)), model);
  // The pad's document has no app names.
  model[0][0].appName = '';
  assert.deepEqual(parseLayoutFile(text(payloadObject(model))), model);
});

test('a problem names where it is', () => {
  const withEntry = (entry) => text(layout({ '2.5': entry }));
  const cases = [
    ['not json', 'the file is not JSON'],
    ['[]', 'the file must hold an object of layers "0" to "8"'],
    [text({ ...layout(), 9: {} }), 'Layer 9 is outside 0 to 8'],
    [text({ ...layout(), x: {} }), 'unexpected member "x"'],
    [text((({ 3: _, ...rest }) => rest)(layout())), 'Layer 3 is missing'],
    [withEntry({ type: 'macro', value: '' }), 'Layer 2, key 5: unknown type "macro"'],
    [withEntry({ value: '' }), 'Layer 2, key 5: no type'],
    [withEntry({ type: 'empty', value: 'x' }), 'Layer 2, key 5: an empty key has the value ""'],
    [withEntry({ type: 'app', value: ' ' }), 'Layer 2, key 5: an app key needs a path'],
    [withEntry({ type: 'print', value: 'x', appName: 'A' }), 'Layer 2, key 5: only an app key has an appName'],
    [withEntry({ type: 'combo', value: [] }), 'Layer 2, key 5: a combo needs a list of key names'],
    [withEntry({ type: 'combo', value: ['A', 'ctrl'] }), 'Layer 2, key 5: unknown key name "ctrl"'],
    [withEntry({ type: 'combo', value: ['A', 'A'] }), 'Layer 2, key 5: key name "A" is repeated'],
    [withEntry({ type: 'print', value: 'x', extra: 1 }), 'Layer 2, key 5: unexpected member "extra"'],
    [`"${'x'.repeat(1024 * 1024)}"`, 'the file is larger than 1 MiB'],
  ];
  for (const [file, problem] of cases) {
    assert.throws(() => parseLayoutFile(file), (error) => error instanceof LayoutFileProblem && error.message === problem, problem);
  }
});
