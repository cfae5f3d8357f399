// The layout the pad last confirmed: the unsaved marks compare against it, so a save
// the pad never confirmed still shows; a layout a command uploaded becomes it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";
import { app, combo, layout, print } from "./support/layouts.mjs";
import { unsavedMarks } from "./support/unsaved_marks.mjs";

const withPage = pageSuite();

// The marks without the history's buttons, which these cases do not touch.
const marks = async (h) => {
  const { marker, tiles, layers, discard } = await unsavedMarks(h);
  return { marker, tiles, layers, discard };
};
const NONE = { marker: null, tiles: [], layers: [], discard: false };

async function bindPrint(h, key, text) {
  await h.openKey(key, "Print");
  await h.page.fill("#printInput", text);
  await h.page.click("#printDone");
}

const onPad = layout({ "0.0": print("on the pad") });

test('a save the pad does not confirm leaves the marks, "Not on the pad", until a save is confirmed', async () => {
  const failures = {
    "no answer": async (h) => h.release("save_layout_to_serial", { error: "Macropad did not confirm save." }),
    "unplugged mid-upload": async (h) => {
      await h.emit("uploadProgress", { written: 120, total: 344, timeLeftMs: 2240 });
      await h.release("save_layout_to_serial", { error: "Write Error: Input/output error" });
    },
    'no "Success"': async (h) => h.release("save_layout_to_serial", { value: null }),
  };
  for (const [name, fail] of Object.entries(failures)) {
    await withPage({ stored: JSON.stringify(onPad), answers: { save_layout_to_serial: { hold: true } } }, async (h) => {
      await bindPrint(h, 1, "not yet");
      await h.save();
      await fail(h);
      const edited = layout({ "0.0": print("on the pad"), 0.1: print("not yet") });
      assert.equal(await h.stored(), JSON.stringify(edited), `${name}: stored before the upload, as always`);
      assert.equal(await h.confirmed(), JSON.stringify(onPad), `${name}: what the stored layout stood for until now`);
      const notOnPad = { marker: "Not on the pad 1", tiles: [1], layers: [0], discard: true };
      assert.deepEqual(await marks(h), notOnPad, name);
      assert.match(await h.page.getAttribute("#unsavedMarker", "title"), /not confirmed/, name);

      await h.reload();
      assert.deepEqual(await marks(h), notOnPad, `${name}: after a reload`);
      // Another edit is unsaved again, counted against the pad.
      await bindPrint(h, 2, "later");
      assert.deepEqual(await marks(h), { ...notOnPad, marker: "Unsaved changes 2", tiles: [1, 2] }, name);

      await h.page.click("#saveLayoutBtn");
      await h.settle();
      await h.release("save_layout_to_serial", { value: "Success" });
      assert.deepEqual(await marks(h), NONE, `${name}: a confirmed save`);
      assert.equal(await h.confirmed(), await h.stored());
      await h.reload();
      assert.deepEqual(await marks(h), NONE, `${name}: a confirmed save, after a reload`);
    });
  }
});

test("edits made while an upload runs stay unsaved once the pad confirms it", () =>
  withPage({ answers: { save_layout_to_serial: { hold: true } } }, async (h) => {
    await bindPrint(h, 0, "sent");
    await h.save();
    await bindPrint(h, 1, "typed meanwhile");
    await h.release("save_layout_to_serial", { value: "Success" });
    assert.deepEqual(await marks(h), { marker: "Unsaved changes 1", tiles: [1], layers: [0], discard: true });
    assert.equal(await h.confirmed(), JSON.stringify(layout({ "0.0": print("sent") })));
  }));

test("discard after a failed save returns to the layout on the pad", () =>
  withPage(
    { stored: JSON.stringify(onPad), answers: { save_layout_to_serial: { error: "Macropad not connected." } } },
    async (h) => {
      await bindPrint(h, 0, "failed");
      await h.save();
      await h.page.click("#discardBtn");
      assert.equal((await h.labels())[0], "on the ");
      assert.deepEqual(await marks(h), NONE);
    },
  ));

test("what counts as on the pad at start: the confirmed layout, else the stored one", async () => {
  const stored = JSON.stringify(layout({ "0.0": print("stored"), 3.3: combo("A") }));
  const cases = [
    // [confirmed key, marker]: without one (saved before it existed) the stored layout counts.
    [undefined, null],
    [stored, null],
    [JSON.stringify(layout({ "0.0": print("stored") })), "Not on the pad 1"],
    [JSON.stringify(layout()), "Not on the pad 2"],
    ["{not json", null],
  ];
  for (const [confirmed, marker] of cases) {
    await withPage({ stored, confirmed }, async (h) => {
      assert.equal((await marks(h)).marker, marker, String(confirmed));
      assert.equal(await h.stored(), stored, "nothing is written at start");
    });
  }
});

// A command (brenvik-zezo upload FILE) had the pad confirm this layout, app names included.
const fromCommand = layout({ "0.0": app("/usr/bin/gnome-calculator", "Calculator"), 4.2: combo("LEFT_CONTROL", "C") });
const dialogShown = (h) => h.page.$eval("#padLayoutDialog", (dialog) => dialog.open);

test("a layout a command uploaded is shown at once over a window without unsaved edits", () =>
  withPage({ stored: JSON.stringify(onPad) }, async (h) => {
    await h.emit("layoutConfirmed", JSON.stringify(fromCommand));
    assert.deepEqual(await h.page.evaluate(() => __store.keymaps()), fromCommand);
    assert.equal(await dialogShown(h), false, "nothing to ask");
    assert.equal((await h.labels())[0], "Calculator");
    assert.deepEqual(await marks(h), NONE);
    assert.equal(await h.confirmed(), JSON.stringify(fromCommand));
    assert.equal(await h.stored(), JSON.stringify(onPad), "the stored layout is the window's own saves");
    await h.reload();
    assert.equal((await h.labels())[0], "Calculator");
    assert.deepEqual(await marks(h), NONE);

    // Pressing Save now sends the layout the pad holds, not the window's old one.
    await h.save();
    assert.equal(JSON.parse(await h.lastPayload())[0][0].value, "/usr/bin/gnome-calculator");
  }));

test("over unsaved edits it asks: keep the edits, or take the pad's layout (undo brings the edits back)", async () => {
  for (const choice of ["#padLayoutKeepBtn", "Escape", "#padLayoutTakeBtn"]) {
    await withPage({ stored: JSON.stringify(onPad) }, async (h) => {
      await bindPrint(h, 1, "mine");
      await h.emit("layoutConfirmed", JSON.stringify(fromCommand));
      assert.equal(
        await h.confirmed(),
        JSON.stringify(fromCommand),
        `${choice}: the pad's layout is the saved one, whatever the answer`,
      );
      assert.equal(await dialogShown(h), true, choice);
      assert.match(await h.text("#padLayoutHelp"), /differs from it in 3 keys/, choice);
      // The page goes on once the dialog's close event has come, a task after the answer.
      await h.page.evaluate(() => {
        window.padLayoutClosed = new Promise((resolve) =>
          padLayoutDialog.addEventListener("close", resolve, { once: true }),
        );
      });
      if (choice === "Escape") await h.page.keyboard.press("Escape");
      else await h.page.click(choice);
      await h.page.evaluate(() => window.padLayoutClosed);
      await h.settle();
      assert.equal(await dialogShown(h), false, choice);

      if (choice === "#padLayoutTakeBtn") {
        assert.deepEqual(await h.page.evaluate(() => __store.keymaps()), fromCommand);
        assert.deepEqual(await marks(h), NONE);
        await h.page.click("#undoBtn");
        assert.deepEqual((await h.labels()).slice(0, 2), ["on the ", "mine"]);
      } else {
        assert.deepEqual((await h.labels()).slice(0, 2), ["on the ", "mine"], choice);
      }
      // The edits now count against the pad's new layout: keys 0 and 1 of layer 0, key 2 of layer 4.
      assert.deepEqual(
        await marks(h),
        { marker: "Unsaved changes 3", tiles: [0, 1], layers: [0, 4], discard: true },
        choice,
      );
    });
  }
});

test("a confirmed layout the page cannot take changes nothing", () =>
  withPage({ stored: JSON.stringify(onPad) }, async (h) => {
    for (const bad of [
      "{not json",
      JSON.stringify(layout({ "0.0": { type: "macro", value: "x", appName: "" } })),
      42,
    ]) {
      await h.emit("layoutConfirmed", bad);
    }
    assert.equal(await h.confirmed(), null);
    assert.equal((await h.labels())[0], "on the ");
    assert.equal(h.dialogs.length, 2, "each text the host's check refuses is reported");
    assert.match(h.dialogs[1], /^The Macropad's new layout cannot be shown: Layer 0, key 0: unknown type "macro"$/);
    assert.equal(await dialogShown(h), false);
  }));
