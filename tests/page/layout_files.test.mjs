// Export, import and backups in the page: files are checked whole, a bad one changes
// nothing and says why, a good one becomes the unsaved layout; nothing is uploaded.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";
import { app, combo, empty, layout, payloadObject, print, pythonIndented } from "./support/layouts.mjs";

const withPage = pageSuite();

const saved = layout({ "0.0": app("C:\\Tools\\a.lnk", "Alpha"), 2.3: combo("LEFT_CONTROL", "C") });
const model = (h) => h.page.evaluate(() => JSON.stringify(__store.keymaps()));
const marker = (h) =>
  h.page.evaluate(() => {
    const element = document.getElementById("unsavedMarker");
    return element.hidden ? null : element.textContent;
  });

// A good file with one thing changed at "layer.key".
function fileWith(place, value) {
  const document = JSON.parse(JSON.stringify(saved));
  const [layer, key] = place.split(".");
  document[layer][key] = value;
  return JSON.stringify(document);
}

// A file of exactly `bytes` bytes: the text, then white space.
const padded = (text, bytes) => text + " ".repeat(bytes - Buffer.byteLength(text));

async function importFile(h, text) {
  await h.answer("import_layout", { value: text });
  await h.page.click("#importBtn");
  await h.settle();
}

// A file whose key 2.5 holds arrays nested `depth` deep (unclosed, a million levels
// stay under the size limit).
const nestedFile = (depth, closed = true) =>
  fileWith("2.5", print("nested")).replace('"nested"', "[".repeat(depth) + (closed ? "]".repeat(depth) : ""));
const TOO_DEEP = "the file nests arrays and objects more than 100 deep";

const isAsking = (h) => h.page.evaluate(() => importDialog.open);

// A file that runs programs asks first; the answer is Import. The page goes on once
// the dialog's close event has come, a task after the click.
async function importConfirmed(h, text) {
  await importFile(h, text);
  assert.equal(await isAsking(h), true, "the file runs programs");
  await h.page.evaluate(() => {
    window.importClosed = new Promise((resolve) => importDialog.addEventListener("close", resolve, { once: true }));
  });
  await h.page.click("#importConfirmBtn");
  await h.page.evaluate(() => window.importClosed);
  await h.settle();
}

// What the dialog shows of each App key, and what a screen reader hears of it.
const askedApps = (h) =>
  h.page.locator("#importApps .import-app").evaluateAll((items) =>
    items.map((item) => ({
      shown: [...item.querySelectorAll("[aria-hidden=true]")].map((part) => part.textContent),
      spoken: item.querySelector(".visually-hidden").textContent,
    })),
  );

const badFiles = [
  ["not JSON", '{"0": ', "the file is not JSON"],
  ["1 MiB and a byte", padded(fileWith("0.0", print("big")), 1_048_577), "the file is larger than 1 MiB"],
  ["array instead of object", JSON.stringify([saved[0]]), 'the file must hold an object of layers "0" to "8"'],
  ["a text", '"layout"', 'the file must hold an object of layers "0" to "8"'],
  ["layer 9", fileWith("0.0", app("x", "y")).replace('{"0":', '{"9":{},"0":'), "Layer 9 is outside 0 to 8"],
  ["key 9", fileWith("4.9", empty()), "Layer 4, key 9 is outside 0 to 8"],
  ["another member", JSON.stringify({ ...saved, name: "mine" }), 'unexpected member "name"'],
  ["a layer missing", JSON.stringify({ ...saved, 7: undefined }), "Layer 7 is missing"],
  ["a key missing", fileWith("5.5", undefined), "Layer 5, key 5 is missing"],
  ["wrong shape of a layer", JSON.stringify({ ...saved, 1: [] }), "Layer 1 must be an object of keys"],
  ["wrong shape of a key", fileWith("1.2", "print"), "Layer 1, key 2 must be an object"],
  ["bad type", fileWith("3.7", { type: "macro", value: "x" }), 'Layer 3, key 7: unknown type "macro"'],
  ["no type", fileWith("3.7", { value: "x" }), "Layer 3, key 7: no type"],
  ["extra member", fileWith("0.1", { ...print("x"), color: "red" }), 'Layer 0, key 1: unexpected member "color"'],
  ["bad combo name", fileWith("2.3", combo("LEFT_CONTROL", "ctrl")), 'Layer 2, key 3: unknown key name "ctrl"'],
  ["repeated combo name", fileWith("2.3", combo("A", "A")), 'Layer 2, key 3: key name "A" is repeated'],
  [
    "combo of a text",
    fileWith("2.3", { type: "combo", value: "A" }),
    "Layer 2, key 3: a combo needs a list of key names",
  ],
  ["empty combo", fileWith("2.3", combo()), "Layer 2, key 3: a combo needs a list of key names"],
  ["blank print", fileWith("6.6", print("  ")), "Layer 6, key 6: a print key needs a text"],
  ["app without path", fileWith("6.6", app("", "x")), "Layer 6, key 6: an app key needs a path"],
  [
    "app name of a number",
    fileWith("6.6", { type: "app", value: "p", appName: 3 }),
    "Layer 6, key 6: appName must be a text",
  ],
  [
    "app name on a print",
    fileWith("6.6", { ...print("x"), appName: "x" }),
    "Layer 6, key 6: only an app key has an appName",
  ],
  [
    "empty with a value",
    fileWith("6.6", { type: "empty", value: "x" }),
    'Layer 6, key 6: an empty key has the value ""',
  ],
  ["nested 10 deep", nestedFile(10), "Layer 2, key 5: a print key needs a text"],
  ["nested 1,000 deep", nestedFile(1000), TOO_DEEP],
  ["nested 100,000 deep", nestedFile(100_000), TOO_DEEP],
  ["nested 1,000,000 deep", nestedFile(1_000_000, false), TOO_DEEP],
];

test("a bad file gets one message naming its first problem and changes nothing", () =>
  withPage({ stored: JSON.stringify(saved) }, async (h) => {
    const before = await model(h);
    for (const [what, text, problem] of badFiles) {
      h.dialogs.length = 0;
      await importFile(h, text);
      assert.deepEqual(h.dialogs, [`Import failed: ${problem}`], what);
      assert.equal(await model(h), before, what);
      assert.equal(await marker(h), null, what);
      assert.equal(await h.draft(), null, what);
      assert.equal(await h.page.locator("#undoBtn").isDisabled(), true, what);
    }
  }));

test("good files of the stored and of the pad's shape become the unsaved layout", () =>
  withPage({ stored: JSON.stringify(saved) }, async (h) => {
    const stored = layout({
      1.1: app("C:\\b.exe", "Bee"),
      8.8: combo("LEFT_GUI", "SS", "F12", "Å", "ESCAPE", "SPACE", "!"),
    });
    await importConfirmed(h, JSON.stringify(stored, null, 2));
    assert.equal(await model(h), JSON.stringify(stored));
    assert.equal(await h.draft(), JSON.stringify(stored));
    assert.equal(await marker(h), "Unsaved changes 4");

    // The pad's document has no app names: the key shows "App".
    const pads = layout({ 0.4: app("C:\\c.lnk", "lost"), 0.5: print("hi") });
    await importConfirmed(h, pythonIndented(payloadObject(pads)));
    assert.deepEqual(JSON.parse(await model(h)), layout({ 0.4: app("C:\\c.lnk", ""), 0.5: print("hi") }));
    assert.deepEqual((await h.labels()).slice(4, 6), ["App", "hi"]);

    // 1 MiB is still read; one byte more is refused (above).
    await importFile(h, padded(fileWith("0.0", print("big")), 1_048_576));
    assert.deepEqual(h.dialogs, []);
    assert.equal(await marker(h), "Unsaved changes 1");
    assert.equal((await h.labels())[0], "big");
    assert.equal(await h.calls("save_layout_to_serial").then((calls) => calls.length), 0, "nothing uploaded");
    assert.equal(await h.stored(), JSON.stringify(saved));
  }));

test("a file that runs programs shows each full path before anything is replaced; Cancel keeps all", () => {
  const draft = layout({ "0.0": print("draft") });
  const disguised = layout({
    0.4: app("poweroff", "Firefox"),
    2.1: app("C:\\Tools\\Alpha.lnk", "Alpha"),
    7.8: app("/usr/bin/x", ""),
  });
  return withPage({ stored: JSON.stringify(saved), draft: JSON.stringify(draft) }, async (h) => {
    await h.openKey(1, "Print");
    await h.page.fill("#printInput", "typed");
    await h.page.click("#printDone");
    const before = {
      model: await model(h),
      draft: await h.draft(),
      stored: await h.stored(),
      undo: await h.page.evaluate(() => __store.undoCount()),
    };
    const now = async () => ({
      model: await model(h),
      draft: await h.draft(),
      stored: await h.stored(),
      undo: await h.page.evaluate(() => __store.undoCount()),
    });

    await h.page.focus("#importBtn");
    await importFile(h, JSON.stringify(disguised));
    assert.equal(await isAsking(h), true);
    assert.deepEqual(await askedApps(h), [
      { shown: ["Layer 0, key 4", "poweroff", "named “Firefox”"], spoken: 'Layer 0, key 4: poweroff, named "Firefox"' },
      { shown: ["Layer 2, key 1", "C:\\Tools\\Alpha.lnk"], spoken: "Layer 2, key 1: C:\\Tools\\Alpha.lnk" },
      { shown: ["Layer 7, key 8", "/usr/bin/x"], spoken: "Layer 7, key 8: /usr/bin/x" },
    ]);
    assert.deepEqual(await now(), before, "nothing replaced while asking");
    assert.equal(await h.focused(), "importCancelBtn");
    assert.deepEqual(h.dialogs, [], "no browser dialog");

    // Cancel and Escape leave the layout, the draft, the storage and the history as they were.
    await h.page.click("#importCancelBtn");
    await h.settle();
    assert.equal(await isAsking(h), false);
    assert.equal(await h.focused(), "importBtn", "the focus goes back");
    assert.deepEqual(await now(), before, "Cancel");
    await importFile(h, JSON.stringify(disguised));
    await h.page.keyboard.press("Escape");
    await h.settle();
    assert.equal(await isAsking(h), false);
    assert.deepEqual(await now(), before, "Escape");

    // Import replaces the layout as one undoable step.
    await importConfirmed(h, JSON.stringify(disguised));
    assert.equal(await model(h), JSON.stringify(disguised));
    assert.equal(await h.draft(), JSON.stringify(disguised));
    assert.equal(await h.stored(), before.stored);
    assert.equal(await h.page.evaluate(() => __store.undoCount()), before.undo + 1);
    await h.page.click("#undoBtn");
    assert.equal(await model(h), before.model);

    // A file that runs nothing is shown without the question.
    const printsOnly = layout({ 3.3: print("x") });
    await importFile(h, JSON.stringify(printsOnly));
    assert.equal(await isAsking(h), false);
    assert.equal(await model(h), JSON.stringify(printsOnly));
  });
});

test("a cancelled dialog does nothing; a file the host cannot read is reported", () =>
  withPage({ stored: JSON.stringify(saved) }, async (h) => {
    await importFile(h, null);
    await h.answer("import_layout", { error: '"/home/me/x.json" is not UTF-8 text' });
    await h.page.click("#importBtn");
    await h.settle();
    assert.deepEqual(h.dialogs, ['Import failed: "/home/me/x.json" is not UTF-8 text']);
    assert.equal(await marker(h), null);
  }));

test("export hands the shown layout with app names to the host; its own file imports back unchanged", () =>
  withPage({ stored: JSON.stringify(saved), draft: JSON.stringify(layout({ "0.0": print("draft") })) }, async (h) => {
    await h.page.click("#exportBtn");
    await h.settle();
    const [call] = await h.calls("export_layout");
    assert.equal(call.args.json, `${JSON.stringify(layout({ "0.0": print("draft") }), null, 2)}\n`);

    await importFile(h, call.args.json);
    assert.equal(await h.page.evaluate(() => __store.undoCount()), 0, "the import changed nothing");

    await h.answer("export_layout", { error: 'Cannot write "/ro/x.json": Read-only file system' });
    await h.page.click("#exportBtn");
    await h.settle();
    assert.deepEqual(h.dialogs, ['Export failed: Cannot write "/ro/x.json": Read-only file system']);
  }));

test("backups are listed newest first and one restores as the unsaved layout", () => {
  const backups = [
    { name: "layout-2026-12-16T04-30-39.123Z.json", savedAt: "2026-12-16T04:30:39.123Z", boundKeys: 1 },
    { name: "layout-2026-12-15T23-05-00.000Z.json", savedAt: "2026-12-15T23:05:00.000Z", boundKeys: 12 },
  ];
  const restored = layout({ 5.5: print("from backup") });
  return withPage(
    {
      stored: JSON.stringify(saved),
      answers: { list_backups: { value: backups }, read_backup: { value: JSON.stringify(restored) } },
    },
    async (h) => {
      await h.openKey(3, "Print");
      await h.page.click("#backupsBtn");
      await h.settle();
      const items = await h.page
        .locator("#backupList .backup-item")
        .evaluateAll((all) => all.map((item) => [...item.children].map((c) => c.textContent)));
      const local = await h.page.evaluate(
        async (times) => times.map((await import("/local_time.js")).localTime),
        backups.map((b) => b.savedAt),
      );
      assert.deepEqual(items, [
        [local[0], "1 key"],
        [local[1], "12 keys"],
      ]);
      assert.match(local[0], /^2026-12-1[56] \d\d:\d\d:39$/);

      await h.page.locator("#backupList .backup-item").nth(1).click();
      await h.settle();
      assert.deepEqual(h.dialogs, [`Show the backup of ${local[1]} as unsaved changes?`]);
      assert.deepEqual(
        (await h.calls("read_backup")).map((call) => call.args),
        [{ name: backups[1].name }],
      );
      assert.equal(await model(h), JSON.stringify(restored));
      assert.equal(await marker(h), "Unsaved changes 3");
      assert.equal(await h.text("#rightPanel .empty-title"), "No key selected", "the view closes");
      assert.equal(await h.stored(), JSON.stringify(saved));
      await h.page.click("#undoBtn");
      assert.equal(await model(h), JSON.stringify(saved));
    },
  );
});

test("the backups view says when there are none, and reports a backup that cannot be read", () =>
  withPage({ answers: { read_backup: { error: 'There is no backup named "x"' } } }, async (h) => {
    await h.page.click("#backupsBtn");
    await h.settle();
    assert.equal(await h.page.locator("#backupList .backup-item").count(), 0);
    assert.equal(await h.text("#rightPanel .backup-none"), "No backups yet");
    await h.answer("list_backups", { value: [{ name: "x", savedAt: "2026-01-01T00:00:00.000Z", boundKeys: 0 }] });
    await h.page.click("#backupsBtn");
    await h.settle();
    await h.page.click("#backupList .backup-item");
    await h.settle();
    assert.equal(h.dialogs.at(-1), 'Restore failed: There is no backup named "x"');
    await h.page.click("#rightPanel .btn-clear");
    assert.equal(await h.text("#rightPanel .empty-title"), "No key selected");
  }));
