// Copy and paste of keys, swapping two keys (dragging a tile, or "Move to…"), and copying
// a whole layer: each one undoable step, the draft and the payload right after each.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";
import { app, combo, empty, layout, payloadObject, print } from "./support/layouts.mjs";

const withPage = pageSuite();

const CALC = app("C:\\Windows\\System32\\calc.exe", "Calculator");
const CODE = app("C:\\Users\\me\\AppData\\Roaming\\tolvane\\shortcuts\\Visual Studio Code.lnk", "Visual Studio Code");
const GREETING = print('Kind regards, "Åsa"');
const LOCK = combo("LEFT_GUI", "L");

const model = (h) => h.page.evaluate(() => JSON.parse(JSON.stringify(__store.keymaps())));

// The layout being edited is `expected`, kept as the draft and, saved now, sent whole.
async function assertLayout(h, expected, message) {
  assert.deepEqual(await model(h), expected, message);
  assert.deepEqual(JSON.parse(await h.draft()), expected, `${message}: draft`);
  await h.save();
  assert.deepEqual(JSON.parse(await h.lastPayload()), payloadObject(expected), `${message}: payload`);
}

// One undo gives back `before`, one redo `after`.
async function assertOneStep(h, before, after, message) {
  await h.page.keyboard.press("Control+z");
  assert.deepEqual(await model(h), before, `${message}: undo`);
  await h.page.keyboard.press("Control+Shift+z");
  assert.deepEqual(await model(h), after, `${message}: redo`);
}

// Copy a key with Ctrl+C on its tile or the editor's Copy button, paste the same ways.
const copyWays = {
  keys: async (h, key) => {
    await h.tile(key).focus();
    await h.page.keyboard.press("Control+c");
  },
  button: async (h, key) => {
    await h.openKey(key);
    await h.page.click('[data-focus="copy"]');
  },
};
const pasteWays = {
  keys: async (h, key) => {
    await h.tile(key).focus();
    await h.page.keyboard.press("Control+v");
  },
  button: async (h, key) => {
    await h.openKey(key);
    await h.page.click("#pasteBtn");
  },
};

test("copy and paste: empty and bound keys both ways, across layers, app names kept", async () => {
  const start = { "0.0": CALC, 0.1: GREETING, 0.2: LOCK, 3.5: CODE };
  const cases = [
    // from "layer.key", to "layer.key", ways
    ["0.0", "0.4", "keys"], // bound onto empty
    ["0.3", "0.1", "button"], // empty onto bound
    ["0.0", "0.1", "button"], // app onto print
    ["0.2", "3.5", "keys"], // combo to another layer, over an app
    ["3.5", "0.0", "button"], // app from another layer
  ];
  for (const [from, to, way] of cases) {
    await withPage({ stored: JSON.stringify(layout(start)) }, async (h) => {
      const message = `${from} → ${to} by ${way}`;
      const [fromLayer, fromKey] = from.split(".").map(Number);
      const [toLayer, toKey] = to.split(".").map(Number);
      await h.selectLayer(fromLayer);
      await copyWays[way](h, fromKey);
      assert.equal(await h.text("#announcer"), `Key ${fromKey} copied`, message);
      await h.selectLayer(toLayer);
      await pasteWays[way](h, toKey);

      const before = layout(start);
      const after = layout({ ...start, [to]: start[from] ?? empty() });
      await assertLayout(h, after, message);
      await assertOneStep(h, before, after, message);
    });
  }
});

test("a pasted combo has a list of its own; paste with nothing copied does nothing", () =>
  withPage({ stored: JSON.stringify(layout({ 0.2: LOCK })) }, async (h) => {
    assert.equal(await h.page.locator("#pasteBtn").count(), 0);
    await h.openKey(4);
    assert.equal(await h.page.isDisabled("#pasteBtn"), true, "nothing copied yet");
    await h.page.keyboard.press("Control+v");
    assert.equal(await h.page.evaluate(() => __store.undoCount()), 0);

    await h.tile(2).focus();
    await h.page.keyboard.press("Control+c");
    await h.tile(4).focus();
    await h.page.keyboard.press("Control+v");
    await h.tile(5).focus();
    await h.page.keyboard.press("Control+v");
    const shared = await h.page.evaluate(() => {
      const model = __store.keymaps();
      return [model[0][2].value === model[0][4].value, model[0][4].value === model[0][5].value];
    });
    assert.deepEqual(shared, [false, false]);
  }));

test("an open area shows what was pasted onto its key; Ctrl+C in a text field copies text, not the key", () =>
  withPage({ stored: JSON.stringify(layout({ "0.0": GREETING, 0.1: print("old") })) }, async (h) => {
    await h.tile(0).focus();
    await h.page.keyboard.press("Control+c");
    await h.openKey(1, "Print");
    await h.page.click("#pasteBtn");
    assert.equal(await h.page.inputValue("#printInput"), GREETING.value);

    await h.openKey(1, "Print");
    await h.page.fill("#printInput", "typed");
    await h.page.focus("#printInput");
    await h.page.keyboard.press("Control+a");
    await h.page.keyboard.press("Control+c");
    assert.equal(await h.text("#announcer"), "Pasted onto key 1", "the key clipboard is untouched");
  }));

// Swap by dragging one tile onto another, or with "Move to…" and a key of its dialog.
const swapWays = {
  drag: (h, from, to) => h.tile(from).dragTo(h.tile(to)),
  move: async (h, from, to) => {
    await h.openKey(from);
    await h.page.click('[data-focus="move"]');
    await h.page.locator("#moveTargets .move-target").nth(to).click();
  },
};

test("swap: bound with empty, bound with bound, by drag and by Move to…, one step each", async () => {
  const start = { "0.0": CALC, 0.1: GREETING, 0.2: LOCK };
  const cases = [
    [0, 8, "drag"],
    [1, 2, "drag"],
    [7, 0, "move"],
    [2, 1, "move"],
  ];
  for (const [from, to, way] of cases) {
    await withPage({ stored: JSON.stringify(layout(start)) }, async (h) => {
      const message = `${from} ↔ ${to} by ${way}`;
      await swapWays[way](h, from, to);
      const before = layout(start);
      const after = layout({
        ...start,
        [`0.${from}`]: start[`0.${to}`] ?? empty(),
        [`0.${to}`]: start[`0.${from}`] ?? empty(),
      });
      assert.equal(await h.page.locator(".dragging, .drop-target").count(), 0, message);
      await assertLayout(h, after, message);
      await assertOneStep(h, before, after, message);
    });
  }
});

test("a drag that stays short is a click; a drop back on its tile or on a like key changes nothing", () =>
  withPage({ stored: JSON.stringify(layout({ "0.0": CALC })) }, async (h) => {
    const box = await h.tile(0).boundingBox();
    await h.page.mouse.move(box.x + 50, box.y + 50);
    await h.page.mouse.down();
    await h.page.mouse.move(box.x + 53, box.y + 52);
    await h.page.mouse.up();
    assert.equal(await h.text(".editor-key-name"), "Key 0", "selected like a click");

    await h.tile(0).dragTo(h.tile(0), { targetPosition: { x: 10, y: 10 } });
    await h.tile(5).dragTo(h.tile(6));
    assert.equal(await h.page.evaluate(() => __store.undoCount()), 0);
    assert.equal(await h.text("#announcer"), "Keys 5 and 6 are alike");
  }));

test("Move to…: the editor follows the moved key; Escape or Cancel leaves all as it was", () =>
  withPage({ stored: JSON.stringify(layout({ "0.0": CALC })) }, async (h) => {
    await h.openKey(0);
    await h.page.click('[data-focus="move"]');
    const targets = await h.page
      .locator("#moveTargets .move-target")
      .evaluateAll((all) => all.map((b) => [b.textContent, b.disabled]));
    assert.deepEqual(targets[0], ["Key 0CalculatorKey 0, App, Calculator, C:\\Windows\\System32\\calc.exe", true]);
    assert.deepEqual(targets[3], ["Key 3EmptyKey 3, Empty", false]);
    await h.page.keyboard.press("Escape");
    await h.page.click('[data-focus="move"]');
    await h.page.click("#moveCancelBtn");
    assert.equal(await h.page.evaluate(() => __store.undoCount()), 0);

    await h.page.click('[data-focus="move"]');
    await h.page.locator("#moveTargets .move-target").nth(5).click();
    assert.equal(await h.text(".editor-key-name"), "Key 5");
    assert.equal(await h.focused(), "move", "the keyboard stays on Move to…");
  }));

test("Copy layer to…: says what it replaces, one confirmation, shows the layer, one undo", async () => {
  const start = { "0.0": CALC, 0.4: GREETING, 0.8: LOCK, 3.1: CODE, 3.2: print("x") };
  await withPage({ stored: JSON.stringify(layout(start)) }, async (h) => {
    await h.page.click("#copyLayerBtn");
    const dialog = () =>
      h.page.evaluate(() => ({
        open: copyLayerDialog.open,
        title: copyLayerTitle.textContent,
        layers: [...copyLayerTarget.options].map((o) => o.value).join(""),
        warning: copyLayerWarning.textContent,
        confirm: copyLayerConfirmBtn.textContent,
      }));
    assert.deepEqual(await dialog(), {
      open: true,
      title: "Copy layer 0 to…",
      layers: "12345678",
      warning: "All nine keys of layer 0 are put on layer 1; it has no bound keys. Undo brings them back.",
      confirm: "Copy to layer 1",
    });
    await h.page.selectOption("#copyLayerTarget", "3");
    assert.equal(
      (await dialog()).warning,
      "All nine keys of layer 0 are put on layer 3; its 2 bound keys are replaced. Undo brings them back.",
    );
    await h.page.click("#copyLayerCancelBtn");
    assert.equal(await h.page.evaluate(() => __store.undoCount()), 0, "Cancel copies nothing");

    await h.page.click("#copyLayerBtn");
    await h.page.selectOption("#copyLayerTarget", "3");
    await h.page.click("#copyLayerConfirmBtn");
    assert.equal(await h.text("#layerNum"), "3", "the copy is shown");
    const before = layout(start);
    const after = layout({ ...start, 3.1: empty(), 3.2: empty(), "3.0": CALC, 3.4: GREETING, 3.8: LOCK });
    await assertLayout(h, after, "layer 0 onto 3");
    await assertOneStep(h, before, after, "layer 0 onto 3");
    assert.notEqual(
      await h.page.evaluate(() => __store.keymaps()[0][8].value === __store.keymaps()[3][8].value),
      true,
      "lists of their own",
    );

    // Onto a layer that already holds the same keys: nothing to undo.
    const steps = await h.page.evaluate(() => __store.undoCount());
    await h.selectLayer(0);
    await h.page.click("#copyLayerBtn");
    await h.page.selectOption("#copyLayerTarget", "3");
    await h.page.click("#copyLayerConfirmBtn");
    assert.equal(await h.page.evaluate(() => __store.undoCount()), steps);
    assert.equal(await h.text("#announcer"), "Layer 3 already holds the same keys");
  });
});
