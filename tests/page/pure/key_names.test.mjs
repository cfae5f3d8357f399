// The pad's key names, imported straight from the page's module.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isKeyName, padKeyName } from '../../../src/key_names.js';

test('combo key names are those the capture box can record', () => {
  const good = ['LEFT_CONTROL', 'LEFT_SHIFT', 'LEFT_ALT', 'LEFT_GUI', 'SPACE', 'UP_ARROW', 'DOWN_ARROW', 'LEFT_ARROW', 'RIGHT_ARROW', 'ESCAPE', 'A', '1', '!',
    'ENTER', 'TAB', 'BACKSPACE', 'F1', 'F24', 'MEDIAPLAYPAUSE', 'Å', 'SS', 'É', '€'];
  const bad = ['ctrl', 'a', 'CONTROL', 'SHIFT', 'ARROWUP', 'ARROWLEFT', 'META', ' ', '', 'LEFT CONTROL', 'AB', '\n', 5, null];
  assert.deepEqual(good.filter((name) => !isKeyName(name)), []);
  assert.deepEqual(bad.filter((name) => isKeyName(name)), []);
});

test('a key value becomes its pad name, and every name recorded is one a file may hold', () => {
  const cases = [
    ['Control', 'LEFT_CONTROL'], ['Shift', 'LEFT_SHIFT'], ['Alt', 'LEFT_ALT'], ['Meta', 'LEFT_GUI'], [' ', 'SPACE'],
    ['ArrowUp', 'UP_ARROW'], ['ArrowLeft', 'LEFT_ARROW'], ['Escape', 'ESCAPE'], ['Enter', 'ENTER'], ['a', 'A'], ['ß', 'SS'],
    ['é', 'É'], ['F13', 'F13'],
  ];
  for (const [keyValue, name] of cases) {
    assert.equal(padKeyName(keyValue), name, keyValue);
    assert.ok(isKeyName(name), name);
  }
});
