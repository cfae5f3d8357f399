// The page with the keyboard alone: the Tab order, arrow keys in the grid and lists,
// Escape out of the editor, leaving the capture box, and a whole session without a mouse.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";
import { app, combo, layout, payloadObject, print } from "./support/layouts.mjs";

const withPage = pageSuite();

const shortcuts = [
  { name: "Spotify", path: "C:\\Users\\me\\AppData\\Roaming\\tolvane\\shortcuts\\Spotify.lnk" },
  { name: "Calculator", path: "C:\\Windows\\System32\\calc.exe" },
];

// Every mouse or pointer event the page receives; a key press on a button makes only a
// click without a pointer (detail 0).
function countMouse() {
  window.__mouseEvents = [];
  for (const type of ["pointerdown", "pointerup", "mousedown", "mouseup", "mousemove", "click"]) {
    document.addEventListener(
      type,
      (event) => {
        if (type !== "click" || event.detail !== 0) window.__mouseEvents.push(type);
      },
      true,
    );
  }
}

async function tabStops(h, count) {
  const stops = [];
  for (let step = 0; step < count; step++) {
    await h.page.keyboard.press("Tab");
    stops.push(await h.focused());
  }
  return stops;
}

test("Tab order from page load: header, the grid as one stop, the layout tools, then the editor", () =>
  withPage({ stored: JSON.stringify(layout({ "0.0": print("x") })) }, async (h) => {
    // Undo and Redo are skipped while there is nothing to undo or redo.
    assert.deepEqual(await tabStops(h, 8), [
      "saveLayoutBtn",
      "layerSelect",
      "settingsBtn",
      "key-0",
      "copyLayerBtn",
      "exportBtn",
      "importBtn",
      "backupsBtn",
    ]);

    await h.tabTo('[data-focus="key-0"]', { back: true });
    await h.page.keyboard.press("Enter");
    assert.equal(await h.focused(), "type-app", "Enter opens the key and goes on into the editor");
    await h.page.keyboard.press("Enter");
    assert.deepEqual(await tabStops(h, 8), [
      "type-print",
      "type-combo",
      "add-program",
      "folder",
      "refresh",
      "appFilter",
      "clear",
      "confirm",
    ]);
    await h.tabTo('[data-focus="copy"]', { back: true });
    assert.deepEqual(
      await tabStops(h, 3),
      ["move", "type-app", "type-print"],
      "Paste is skipped while nothing is copied",
    );
  }));

test("arrow keys, Home and End move between tiles and stop at the edges; one tile is the Tab stop", async () => {
  const cases = [
    // from, keys, to
    [0, ["ArrowRight"], 1],
    [2, ["ArrowRight"], 2],
    [3, ["ArrowLeft"], 3],
    [4, ["ArrowUp"], 1],
    [1, ["ArrowUp"], 1],
    [4, ["ArrowDown", "ArrowDown"], 7],
    [5, ["Home"], 3],
    [3, ["End"], 5],
    [4, ["Control+Home"], 0],
    [4, ["Control+End"], 8],
  ];
  await withPage({}, async (h) => {
    for (const [from, keys, to] of cases) {
      await h.tile(from).focus();
      for (const key of keys) await h.page.keyboard.press(key);
      assert.equal(await h.focused(), `key-${to}`, `${from} ${keys.join(" ")}`);
      const stops = await h.page
        .locator('#keyGrid [tabindex="0"]')
        .evaluateAll((all) => all.map((tile) => tile.dataset.key));
      assert.deepEqual(stops, [String(to)], "one Tab stop");
    }
  });
});

test("Escape closes the editor and goes back to its tile; redraws keep the keyboard in place", () =>
  withPage({ stored: JSON.stringify(layout({ 0.5: print("five") })) }, async (h) => {
    await h.tile(5).focus();
    await h.page.keyboard.press(" ");
    await h.page.keyboard.press("Tab");
    await h.page.keyboard.press("Enter");
    assert.equal(await h.focused(), "type-print", "choosing a type keeps the focus on its button");
    await h.page.keyboard.press("Tab");
    await h.page.keyboard.press("Tab");
    await h.page.keyboard.press("Tab");
    assert.equal(await h.focused(), "clear");
    await h.page.keyboard.press("Enter");
    assert.equal(await h.focused(), "clear", "Clear draws the area anew and keeps the focus");
    await h.page.keyboard.press("Escape");
    assert.equal(await h.page.locator("#rightPanel .empty-title").count(), 1);
    assert.equal(await h.focused(), "key-5");
  }));

test("capture box: Tab and Shift+Tab leave without adding, Control+Tab is recorded, Escape is a key", () =>
  withPage({}, async (h) => {
    await h.openKey(3, "Combo");
    await h.page.focus("#comboDisplay");
    await h.page.keyboard.press("Control+Alt+Delete");
    await h.page.keyboard.press("Escape");
    await h.page.keyboard.press("Tab");
    assert.equal(await h.focused(), "clear", "Tab leaves");
    await h.page.keyboard.press("Shift+Tab");
    await h.page.keyboard.press("Shift+Tab");
    assert.equal(await h.focused(), "type-combo", "Shift+Tab leaves backwards");
    assert.equal(
      await h.text("#comboDisplay"),
      "LEFT_CONTROL + LEFT_ALT + DELETE + ESCAPE",
      "the Shift of Shift+Tab is not kept",
    );

    await h.page.focus("#comboDisplay");
    await h.page.keyboard.press("Control+Tab");
    assert.equal(await h.focused(), "comboDisplay");
    assert.equal(await h.text("#comboDisplay"), "LEFT_CONTROL + LEFT_ALT + DELETE + ESCAPE + TAB");
  }));

test("backups with the keyboard: arrows through the list, Enter restores", () =>
  withPage(
    {
      answers: {
        list_backups: {
          value: [
            { name: "new", savedAt: "2026-01-02T10:00:00.000Z", boundKeys: 1 },
            { name: "old", savedAt: "2026-01-01T10:00:00.000Z", boundKeys: 1 },
          ],
        },
        read_backup: { value: JSON.stringify(layout({ "0.0": print("old") })) },
      },
    },
    async (h) => {
      await h.page.focus("#backupsBtn");
      await h.page.keyboard.press("Enter");
      await h.settle();
      await h.tabTo("#backupList [role=option]");
      await h.page.keyboard.press("ArrowDown");
      await h.page.keyboard.press("Enter");
      await h.settle();
      assert.deepEqual(
        (await h.calls("read_backup")).map((call) => call.args),
        [{ name: "old" }],
      );
      assert.deepEqual(await h.page.evaluate(() => __store.keymaps()[0][0]), print("old"));
    },
  ));

test("keyboard only, from page load: bind an App, a Print and a Combo, then save — no mouse event", () =>
  withPage({ answers: { scan_shortcuts_folder: { value: shortcuts } } }, async (h) => {
    await h.page.evaluate(countMouse);
    const press = async (...keys) => {
      for (const key of keys) await h.page.keyboard.press(key);
    };

    // Key 1: an App, found with the filter.
    await h.tabTo("#keyGrid [role=gridcell]");
    await press("ArrowRight", "Enter");
    assert.equal(await h.text(".editor-key-name"), "Key 1");
    await press("Enter");
    await h.settle();
    await h.tabTo("#appFilter");
    await h.page.keyboard.type("calc");
    await press("Enter", "Escape");
    assert.equal(await h.focused(), "key-1");

    // Key 4: a Print text, confirmed with Enter.
    await press("ArrowDown", "Enter", "Tab", "Enter");
    await h.tabTo("#printInput");
    await h.page.keyboard.type("Kind regards");
    await press("Enter");
    assert.equal(await h.focused(), "key-4", "Confirm goes back to the key");

    // Key 5: a Combo, leaving the capture box with Tab.
    await press("ArrowRight", "Enter", "Tab", "Tab", "Enter");
    await h.tabTo("#comboDisplay");
    await press("Control+Shift+k", "Tab", "Tab");
    assert.equal(await h.focused(), "confirm");
    await press("Enter");

    // Save: back to the header.
    await h.tabTo("#saveLayoutBtn", { back: true });
    await press("Enter");
    await h.settle();

    const expected = layout({
      0.1: app(shortcuts[1].path, "Calculator"),
      0.4: print("Kind regards"),
      0.5: combo("LEFT_CONTROL", "LEFT_SHIFT", "K"),
    });
    assert.deepEqual(JSON.parse(await h.lastPayload()), payloadObject(expected));
    assert.deepEqual(JSON.parse(await h.stored()), expected);
    assert.equal(await h.text("#saveLayoutBtn"), "Uploaded!");
    assert.deepEqual(await h.page.evaluate(() => window.__mouseEvents), []);
  }));
