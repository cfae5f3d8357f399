// Never losing an edit: the draft, the unsaved marker with its tile and layer marks,
// discard, and undo/redo across every kind of edit.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";
import { app, combo, empty, layout, print } from "./support/layouts.mjs";
import { unsavedMarks } from "./support/unsaved_marks.mjs";

const withPage = pageSuite();

const entryOf = (h, layer, key) => h.page.evaluate(([l, k]) => __store.keymaps()[l][k], [layer, key]);

const changes = unsavedMarks;

const NONE = { marker: null, tiles: [], layers: [], discard: false };

async function bindPrint(h, key, text) {
  await h.openKey(key, "Print");
  await h.page.fill("#printInput", text);
  await h.page.click("#printDone");
}

test("every edit is kept as the draft at once and survives a reload, unsaved", () => {
  // The stored layout differs from the draft, so a reload must read the draft first.
  const stored = layout({ 0.1: print("saved"), 2.5: combo("B") });
  return withPage({ stored: JSON.stringify(stored) }, async (h) => {
    assert.deepEqual(
      { ...(await changes(h)), undo: undefined, redo: undefined },
      { ...NONE, undo: undefined, redo: undefined },
    );
    await bindPrint(h, 1, "hello");
    assert.deepEqual(
      JSON.parse(await h.draft()),
      { ...stored, 0: { ...stored[0], 1: print("hello") } },
      "kept before any save",
    );
    await h.selectLayer(2);
    await h.openKey(5, "Combo");
    await h.page.click("#comboDisplay");
    await h.page.keyboard.press("Shift+A");
    await h.page.click("#comboDone");

    await h.reload();
    assert.deepEqual(await entryOf(h, 0, 1), print("hello"));
    assert.deepEqual(await entryOf(h, 2, 5), combo("LEFT_SHIFT", "A"));
    assert.deepEqual(await changes(h), {
      marker: "Unsaved changes 2",
      tiles: [1],
      layers: [0, 2],
      discard: true,
      undo: false,
      redo: false,
    });
    assert.deepEqual(JSON.parse(await h.stored()), stored, "nothing is stored until a save");
  });
});

test("a draft equal to the saved layout, or one that cannot be read, shows the saved layout", async () => {
  const saved = JSON.stringify(layout({ "0.0": print("saved") }));
  for (const draft of [saved, "{not json", ""]) {
    await withPage({ stored: saved, draft }, async (h) => {
      assert.deepEqual(await entryOf(h, 0, 0), print("saved"), draft);
      assert.equal((await changes(h)).marker, null, draft);
    });
  }
});

test("marker count, tile and layer marks follow edits, undo, redo, discard and save", () =>
  withPage({ stored: JSON.stringify(layout({ "0.0": print("saved"), 4.4: combo("A") })) }, async (h) => {
    await bindPrint(h, 0, "edited");
    assert.deepEqual(await changes(h), {
      marker: "Unsaved changes 1",
      tiles: [0],
      layers: [0],
      discard: true,
      undo: true,
      redo: false,
    });
    await h.openKey(3, "Print");
    await h.page.click(".btn-clear"); // an empty key cleared again changes nothing
    await h.selectLayer(4);
    await h.openKey(4, "Combo");
    await h.page.click(".btn-clear");
    assert.deepEqual(await changes(h), {
      marker: "Unsaved changes 2",
      tiles: [4],
      layers: [0, 4],
      discard: true,
      undo: true,
      redo: false,
    });

    await h.page.click("#undoBtn");
    assert.deepEqual(await changes(h), {
      marker: "Unsaved changes 1",
      tiles: [],
      layers: [0],
      discard: true,
      undo: true,
      redo: true,
    });
    await h.page.click("#redoBtn");
    assert.deepEqual((await changes(h)).marker, "Unsaved changes 2");

    // Discard asks once; "Cancel" keeps everything.
    h.confirmAnswer = false;
    await h.page.click("#discardBtn");
    assert.equal((await changes(h)).marker, "Unsaved changes 2");
    h.confirmAnswer = true;
    await h.page.click("#discardBtn");
    assert.deepEqual(h.dialogs, [
      "Discard the changes to 2 keys and return to the saved layout?",
      "Discard the changes to 2 keys and return to the saved layout?",
    ]);
    assert.deepEqual(await changes(h), { ...NONE, undo: true, redo: false });
    assert.deepEqual(await entryOf(h, 0, 0), print("saved"));
    assert.deepEqual(await entryOf(h, 4, 4), combo("A"));

    // A discard is a step of its own.
    await h.page.click("#undoBtn");
    assert.equal((await changes(h)).marker, "Unsaved changes 2");
    await h.save();
    assert.deepEqual(await changes(h), { ...NONE, undo: true, redo: true }, "a save keeps the history");
    assert.equal(await h.stored(), await h.draft(), "a save makes the draft equal to the stored layout");
    await h.reload();
    assert.deepEqual(await changes(h), { ...NONE, undo: false, redo: false });
  }));

test("the stored layout keeps its exact bytes through every edit until a save", async () => {
  // Another shape than the page writes: member order, a layer beyond 8, white space.
  const stored = JSON.stringify(layout({ "0.0": app("C:\\a.lnk", "A") }), null, 1).replace(
    '"0": {',
    '"9": {"0": 1}, "0": {',
  );
  const file = JSON.stringify(layout({ 1.1: print("imported") }));
  await withPage({ stored, answers: { import_layout: { value: file } } }, async (h) => {
    await bindPrint(h, 2, "typed");
    await h.page.click("#undoBtn");
    await h.page.click("#redoBtn");
    await h.page.click("#importBtn");
    await h.settle();
    await h.page.click("#discardBtn");
    await h.page.click("#undoBtn");
    assert.equal(await h.stored(), stored);
    assert.equal(await h.calls("save_layout_to_serial").then((calls) => calls.length), 0, "importing uploads nothing");

    await h.save();
    const saved = JSON.parse(await h.stored());
    assert.deepEqual(saved[9], { 0: 1 }, "members beyond layer 8 stay");
    assert.deepEqual(saved[1][1], print("imported"));
  });
});

test("undo and redo step through bind, clear, import and a multi-key step, by keys and buttons", () =>
  withPage({ answers: { import_layout: { value: JSON.stringify(layout({ 3.3: combo("B") })) } } }, async (h) => {
    const keysOf = () =>
      h.page.evaluate(() => {
        const model = __store.keymaps();
        return [model[0][0], model[0][1], model[3][3]];
      });
    const states = [[empty(), empty(), empty()]];
    await bindPrint(h, 0, "one");
    states.push([print("one"), empty(), empty()]);
    await h.openKey(1, "App");
    await h.page.evaluate(() =>
      __store.replaceEntries([{ layer: 0, key: 1, entry: { type: "app", value: "C:\\b.exe", appName: "B" } }]),
    );
    states.push([print("one"), app("C:\\b.exe", "B"), empty()]);
    await h.openKey(0, "Print");
    await h.page.click(".btn-clear");
    states.push([empty(), app("C:\\b.exe", "B"), empty()]);
    await h.page.click("#importBtn");
    await h.settle();
    states.push([empty(), empty(), combo("B")]);
    // Pasting keys replaces several entries in one step, through the same function.
    await h.page.evaluate(() =>
      __store.replaceEntries([
        { layer: 0, key: 0, entry: { type: "print", value: "p", appName: "" } },
        { layer: 0, key: 1, entry: { type: "print", value: "p", appName: "" } },
      ]),
    );
    states.push([print("p"), print("p"), combo("B")]);
    assert.deepEqual(await keysOf(), states.at(-1));

    await h.page.click("#keyGrid"); // the focus is on the page, not in a field
    for (let n = states.length - 2; n >= 0; n--) {
      await h.page.keyboard.press(n % 2 ? "Control+z" : "Control+Z");
      assert.deepEqual(await keysOf(), states[n], `undo to state ${n}`);
    }
    await h.page.keyboard.press("Control+z");
    assert.deepEqual(await keysOf(), states[0], "nothing left to undo");
    assert.deepEqual(JSON.parse(await h.draft()), layout(), "the draft follows undo");

    await h.page.keyboard.press("Control+Shift+Z");
    await h.page.keyboard.press("Control+y");
    await h.page.click("#redoBtn");
    assert.deepEqual(await keysOf(), states[3]);
    // A new edit ends the redo line.
    await h.selectLayer(0);
    await bindPrint(h, 8, "new");
    assert.equal((await changes(h)).redo, false);
    await h.page.keyboard.press("Control+y");
    assert.deepEqual(await keysOf(), states[3]);
  }));

test("undoing an edit on another layer shows that layer; an open editor on a changed key closes", () =>
  withPage({}, async (h) => {
    await h.selectLayer(6);
    await bindPrint(h, 2, "six");
    await h.selectLayer(0);
    await h.page.click("#undoBtn");
    assert.equal(await h.text("#layerNum"), "6");
    assert.equal(await h.page.inputValue("#layerSelect"), "6");

    await h.page.click("#redoBtn");
    await h.openKey(2, "Print");
    assert.equal(await h.page.inputValue("#printInput"), "six");
    await h.page.click("#undoBtn");
    assert.equal(await h.page.locator("#printInput").count(), 0, "the editor showed the old text");
    assert.equal(await h.text("#rightPanel .empty-title"), "No key selected");
  }));

test("Ctrl+Z in the capture box is a combo, and in the text field it is the field's own", () =>
  withPage({}, async (h) => {
    await bindPrint(h, 0, "keep");
    await h.openKey(1, "Combo");
    await h.page.click("#comboDisplay");
    await h.page.keyboard.press("Control+z");
    await h.page.keyboard.press("Control+Shift+Z");
    await h.page.keyboard.press("Control+y");
    assert.equal(await h.text("#comboDisplay"), "LEFT_CONTROL + Z + LEFT_SHIFT + Y");
    assert.deepEqual(await entryOf(h, 0, 0), print("keep"));

    await h.openKey(2, "Print");
    await h.page.fill("#printInput", "abc");
    await h.page.focus("#printInput");
    await h.page.keyboard.press("Control+z");
    assert.deepEqual(await entryOf(h, 0, 0), print("keep"));
    assert.equal((await changes(h)).redo, false);
  }));

test("the history keeps the newest 200 steps", () =>
  withPage({}, async (h) => {
    // 250 edits of key 0 through the editor, "v1" to "v250".
    await h.page.evaluate(() => {
      for (let n = 1; n <= 250; n++) {
        document.querySelector('#keyGrid .key-btn[data-key="0"]').click();
        [...document.querySelectorAll(".type-grid .type-btn")].find((button) => button.textContent === "Print").click();
        document.getElementById("printInput").value = `v${n}`;
        document.getElementById("printDone").click();
      }
    });
    const label = async () => (await h.labels())[0];
    assert.equal(await label(), "v250");
    await h.page.click("#undoBtn");
    assert.equal(await label(), "v249");
    const undone = await h.page.evaluate(() => {
      const undoButton = document.getElementById("undoBtn");
      let count = 0;
      for (; !undoButton.disabled && count < 1000; count++) undoButton.click();
      return count;
    });
    assert.equal(undone, 199);
    assert.equal(await label(), "v50", "the oldest steps are the ones forgotten");
  }));

test("an app whose name alone changes is a change of its own, undone like any", () =>
  withPage(
    {
      stored: JSON.stringify(layout({ "0.0": app("C:\\Tools\\a.lnk", "Alpha") })),
      answers: { scan_shortcuts_folder: { value: [{ name: "Beta", path: "C:\\Tools\\a.lnk" }] } },
    },
    async (h) => {
      await h.openKey(0, "App");
      await h.settle();
      await h.page.locator("#appList .app-list-item", { hasText: "Beta" }).click();
      assert.equal((await h.labels())[0], "Beta");
      assert.deepEqual((await changes(h)).marker, "Unsaved changes 1");

      await h.page.click("#undoBtn");
      assert.equal((await h.labels())[0], "Alpha");
      assert.deepEqual(await changes(h), { ...NONE, undo: false, redo: true });
    },
  ));

test("the marker counts keys, and marks only the layer that holds them", () =>
  withPage({ stored: JSON.stringify(layout({ "0.0": print("saved") })) }, async (h) => {
    await h.selectLayer(3);
    await bindPrint(h, 0, "one");
    await bindPrint(h, 7, "two");
    assert.deepEqual(await changes(h), {
      marker: "Unsaved changes 2",
      tiles: [0, 7],
      layers: [3],
      discard: true,
      undo: true,
      redo: false,
    });
  }));
