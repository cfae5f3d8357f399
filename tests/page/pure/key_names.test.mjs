// The pad's key names, imported straight from the page's module, and checked against
// the host's rules for layout files.
import { test } from "node:test";
import assert from "node:assert/strict";
import { padKeyName } from "../../../src/key_names.js";
import { combo, layout } from "../support/layouts.mjs";
import { checkLayoutFiles } from "../support/host_layout_files.mjs";

test("a key value becomes its pad name, and every name recorded is one a file may hold", async () => {
  const cases = [
    ["Control", "LEFT_CONTROL"],
    ["Shift", "LEFT_SHIFT"],
    ["Alt", "LEFT_ALT"],
    [" ", "SPACE"],
    // The Windows key, as the engines report it.
    ["Meta", "LEFT_GUI"],
    ["Super", "LEFT_GUI"],
    ["OS", "LEFT_GUI"],
    ["Hyper", "LEFT_GUI"],
    ["ArrowUp", "UP_ARROW"],
    ["ArrowLeft", "LEFT_ARROW"],
    ["Escape", "ESCAPE"],
    ["Enter", "ENTER"],
    ["a", "A"],
    ["ß", "SS"],
    ["é", "É"],
    ["F13", "F13"],
    ["MediaPlayPause", "MEDIAPLAYPAUSE"],
    ["€", "€"],
    ["😀", "😀"],
  ];
  for (const [keyValue, name] of cases) assert.equal(padKeyName(keyValue), name, keyValue);
  const files = cases.map(([, name]) => JSON.stringify(layout({ "0.0": combo(name) })));
  assert.deepEqual(
    (await checkLayoutFiles(files)).map((checked, at) => checked.problem ?? cases[at][1]),
    cases.map(([, name]) => name),
  );
});
