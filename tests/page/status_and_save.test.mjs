// The connection pill, the status poll and the save flow.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";
import { app, combo, layout, payloadObject, print, pythonIndented } from "./support/layouts.mjs";

const withPage = pageSuite();

async function pill(h) {
  return h.page.evaluate(() => ({
    pill: statusPill.className,
    dot: statusDot.className,
    text: statusText.textContent,
    animation: getComputedStyle(statusDot).animationName,
  }));
}

const SEARCHING = { pill: "status-pill", dot: "status-dot", text: "Searching...", animation: "none" };
const CONNECTED = { pill: "status-pill connected", dot: "status-dot live", text: "Connected", animation: "none" };
const DISCONNECTED = {
  pill: "status-pill disconnected",
  dot: "status-dot disconnected",
  text: "Disconnected",
  animation: "none",
};
const SAVING = { pill: "status-pill", dot: "status-dot searching", text: "Saving...", animation: "pulse" };

const statusCalls = async (h) => (await h.calls("get_connection_status")).length;
const buttonText = (h) => h.text("#saveLayoutBtn");

test("the pill searches with a steady dot until the first poll, 1500 ms after start", () =>
  withPage({ answers: { get_connection_status: { value: "COM7" } } }, async (h) => {
    assert.deepEqual(await pill(h), SEARCHING);
    await h.page.clock.runFor(1499);
    assert.equal(await statusCalls(h), 0);
    assert.deepEqual(await pill(h), SEARCHING);
    await h.page.clock.runFor(1);
    assert.equal(await statusCalls(h), 1);
    assert.deepEqual(await pill(h), CONNECTED);
    await h.page.clock.runFor(4500);
    assert.equal(await statusCalls(h), 4);
  }));

test("each status answer sets the pill; a failed call changes nothing", async () => {
  const answers = [
    [{ value: "COM7" }, CONNECTED],
    [{ value: "/dev/ttyACM0" }, CONNECTED],
    [{ value: null }, DISCONNECTED],
    [{ value: "" }, DISCONNECTED],
    [{ error: "broken" }, DISCONNECTED],
    [{ value: "COM3" }, CONNECTED],
    [{ error: "broken" }, CONNECTED],
  ];
  await withPage({}, async (h) => {
    for (const [answer, look] of answers) {
      await h.answer("get_connection_status", answer);
      await h.page.clock.runFor(1500);
      assert.deepEqual(await pill(h), look, JSON.stringify(answer));
    }
  });
});

test("the device notice: asked for only while disconnected, shown beside the pill, gone once connected", async () => {
  const busy = {
    port: "/dev/ttyACM0",
    kind: "busy",
    detail: "/dev/ttyACM0 is in use by minicom (process 4242). Close it, and the pad connects.",
    holder: { pid: 4242, name: "minicom" },
  };
  const denied = { port: "/dev/ttyACM0", kind: "permission", detail: "Brenvik Zezo may not open /dev/ttyACM0." };
  const notice = (h) =>
    h.page.$eval("#deviceNotice", (n) => ({ shown: !n.hidden && n.offsetHeight > 0, text: n.textContent }));
  const steps = [
    // [status answer, problem answer, pill, notice, problem asked for]
    [{ value: null }, { value: busy }, DISCONNECTED, { shown: true, text: busy.detail }, true],
    [{ value: null }, { value: denied }, DISCONNECTED, { shown: true, text: denied.detail }, true],
    [{ error: "broken" }, { value: busy }, DISCONNECTED, { shown: true, text: denied.detail }, false],
    [{ value: null }, { error: "broken" }, DISCONNECTED, { shown: true, text: denied.detail }, true],
    [{ value: "/dev/ttyACM0" }, { value: busy }, CONNECTED, { shown: false, text: "" }, false],
    [{ value: null }, { value: busy }, DISCONNECTED, { shown: true, text: busy.detail }, true],
    [{ value: null }, { value: null }, DISCONNECTED, { shown: false, text: "" }, true],
    [{ value: null }, { value: { kind: "other" } }, DISCONNECTED, { shown: false, text: "" }, true],
  ];
  await withPage({}, async (h) => {
    assert.deepEqual(await notice(h), { shown: false, text: "" });
    for (const [status, problem, look, shown, asked] of steps) {
      const what = JSON.stringify([status, problem]);
      await h.answer("get_connection_status", status);
      await h.answer("get_device_problem", problem);
      const before = (await h.calls("get_device_problem")).length;
      await h.page.clock.runFor(1500);
      await h.settle();
      assert.deepEqual(await pill(h), look, what);
      assert.deepEqual(await notice(h), shown, what);
      assert.equal((await h.calls("get_device_problem")).length - before, asked ? 1 : 0, what);
    }
  });
});

test("a problem answer that comes after the pad connected is dropped", () =>
  withPage({ answers: { get_device_problem: { hold: true } } }, async (h) => {
    await h.page.clock.runFor(1500);
    await h.answer("get_connection_status", { value: "COM7" });
    await h.page.clock.runFor(1500);
    await h.release("get_device_problem", {
      value: { port: "COM7", kind: "busy", detail: "COM7 is in use by another program." },
    });
    assert.equal(await h.page.$eval("#deviceNotice", (n) => n.hidden), true);
    assert.deepEqual(await pill(h), CONNECTED);
  }));

test("hidden page: no polls, animations paused; visible again: a poll at once, then every 1500 ms", () =>
  withPage({ answers: { save_layout_to_serial: { hold: true } } }, async (h) => {
    await h.page.clock.runFor(1500);
    assert.equal(await statusCalls(h), 1);

    await h.page.click("#saveLayoutBtn");
    await h.setHidden(true);
    assert.equal(await h.page.getAttribute("body", "class"), "is-hidden");
    assert.equal(await h.page.$eval("#statusDot", (dot) => getComputedStyle(dot).animationPlayState), "paused");
    await h.release("save_layout_to_serial", { value: "Success" });
    assert.equal(await statusCalls(h), 2, "the poll that ends a save still runs");
    await h.page.clock.runFor(10_000);
    assert.equal(await statusCalls(h), 2);

    await h.setHidden(false);
    assert.equal(await h.page.getAttribute("body", "class"), "");
    assert.equal(await statusCalls(h), 3);
    await h.page.clock.runFor(1499);
    assert.equal(await statusCalls(h), 3);
    await h.page.clock.runFor(1);
    assert.equal(await statusCalls(h), 4);
  }));

test("a page that starts hidden polls only once it is shown", () =>
  withPage({ hidden: true }, async (h) => {
    assert.equal(await h.page.getAttribute("body", "class"), "is-hidden");
    await h.page.clock.runFor(10_000);
    assert.equal(await statusCalls(h), 0);
    await h.setHidden(false);
    assert.equal(await statusCalls(h), 1);
    await h.page.clock.runFor(1500);
    assert.equal(await statusCalls(h), 2);
  }));

test("a successful save: button texts, saving look held against polls, store before upload", () =>
  withPage(
    {
      stored: JSON.stringify(layout({ 5.4: app("C:\\x.lnk", "X") })),
      answers: { save_layout_to_serial: { hold: true }, get_connection_status: { hold: true } },
    },
    async (h) => {
      // A poll that started before the save still sets the pill when it answers.
      await h.page.clock.runFor(1500);
      await h.selectLayer(5);
      await h.openKey(1, "Print");
      await h.page.fill("#printInput", "five");
      await h.page.click("#printDone");
      await h.page.click("#saveLayoutBtn");
      assert.equal(await buttonText(h), "Uploading...");
      assert.deepEqual(await pill(h), SAVING);
      await h.release("get_connection_status", { value: "COM7" });
      assert.deepEqual(await pill(h), CONNECTED);

      await h.answer("get_connection_status", { value: null });
      await h.page.clock.runFor(6000);
      assert.equal(await statusCalls(h), 1, "no polls while saving");

      // Edits during the upload belong to the next save.
      await h.openKey(2, "Print");
      await h.page.fill("#printInput", "later");
      await h.page.click("#printDone");

      const [upload] = await h.calls("save_layout_to_serial");
      const saved = layout({ 5.4: app("C:\\x.lnk", "X"), 5.1: print("five") });
      assert.equal(upload.args.jsonData, pythonIndented(payloadObject(saved)), "all nine layers from layer 5");
      assert.deepEqual(Object.keys(upload.args), ["jsonData", "storedLayout"]);
      assert.equal(upload.args.storedLayout, JSON.stringify(saved), "the stored layout goes along for the backup");
      assert.equal(upload.storedAtCall, JSON.stringify(saved), "stored before the upload call");
      assert.equal(await h.stored(), JSON.stringify(saved));

      await h.release("save_layout_to_serial", { value: "Success" });
      assert.equal(await buttonText(h), "Uploaded!");
      assert.equal(await statusCalls(h), 2, "a poll at once");
      assert.deepEqual(await pill(h), DISCONNECTED);
      await h.page.clock.runFor(1999);
      assert.equal(await buttonText(h), "Uploaded!");
      await h.page.clock.runFor(1);
      assert.equal(await buttonText(h), "Save to Macropad");
      assert.deepEqual(h.dialogs, []);
      assert.deepEqual(h.consoleErrors, []);
    },
  ));

test("a failed save shows and logs the host text, stores anyway, and survives a reload", () =>
  withPage(
    {
      answers: {
        save_layout_to_serial: { error: "Macropad not connected." },
        scan_shortcuts_folder: { value: [{ name: "Mail", path: "C:\\mail.url" }] },
      },
    },
    async (h) => {
      await h.openKey(0, "App");
      await h.page.locator(".app-list-item").click();
      await h.openKey(8, "Combo");
      await h.page.click("#comboDisplay");
      await h.page.keyboard.press("Escape");
      await h.page.click("#comboDone");
      await h.save();

      assert.deepEqual(h.dialogs, ["Macropad not connected."]);
      assert.deepEqual(h.consoleErrors, ["[SAVE ERROR] Macropad not connected."]);
      assert.equal(await buttonText(h), "Uploading...");
      await h.page.clock.runFor(1999);
      assert.equal(await buttonText(h), "Uploading...");
      await h.page.clock.runFor(1);
      assert.equal(await buttonText(h), "Save to Macropad");

      const saved = layout({ "0.0": app("C:\\mail.url", "Mail"), 0.8: combo("ESCAPE") });
      assert.equal(await h.stored(), JSON.stringify(saved));
      await h.reload();
      assert.deepEqual(await h.labels(), ["Mail", ...Array(7).fill("—"), "ESCAPE"]);
    },
  ));

test('only "Success" counts as an upload; without the shell a save reports no pad', async () => {
  await withPage({ answers: { save_layout_to_serial: { value: null } } }, async (h) => {
    await h.save();
    assert.deepEqual(h.dialogs, ["Macropad did not confirm save."]);
    assert.equal(await buttonText(h), "Uploading...");
  });

  await withPage({ shell: false }, async (h) => {
    await h.page.clock.runFor(1500);
    assert.deepEqual(await pill(h), DISCONNECTED);
    await h.openKey(0, "App");
    assert.equal(await h.page.locator(".app-list-item").count(), 0);
    await h.page.click(".btn-open-folder");
    await h.save();
    assert.deepEqual(h.dialogs, ["Macropad not connected."]);
    assert.deepEqual(h.consoleErrors, ["[SAVE ERROR] Macropad not connected."]);
    assert.notEqual(await buttonText(h), "Uploaded!");
    assert.equal((await h.stored()).length, 3700);
  });
});

test("after every kind of failed save the pill leaves the saving look and polling resumes", async () => {
  const failures = [
    { error: "Macropad not connected." },
    { error: "Access Denied: Device or resource busy" },
    { error: "Write Error: Operation timed out" },
    { error: "Macropad did not confirm save." },
    { value: null },
    { value: "LAYOUT_OK" },
  ];
  for (const failure of failures) {
    await withPage(
      { answers: { get_connection_status: { value: "COM7" }, save_layout_to_serial: { hold: true } } },
      async (h) => {
        await h.page.click("#saveLayoutBtn");
        assert.deepEqual(await pill(h), SAVING);
        await h.release("save_layout_to_serial", failure);
        assert.equal(h.dialogs.length, 1, JSON.stringify(failure));
        assert.equal(await statusCalls(h), 1, "a poll at once");
        assert.deepEqual(await pill(h), CONNECTED, JSON.stringify(failure));
        await h.answer("get_connection_status", { value: null });
        await h.page.clock.runFor(1500);
        assert.equal(await statusCalls(h), 2, "polling goes on");
        assert.deepEqual(await pill(h), DISCONNECTED, JSON.stringify(failure));
      },
    );
  }
});

test("polls that bring the same answer leave the pill untouched", () =>
  withPage({ answers: { get_connection_status: { value: "COM7" } } }, async (h) => {
    await h.page.clock.runFor(1500);
    assert.deepEqual(await pill(h), CONNECTED);
    await h.page.evaluate(() => {
      window.pillMutations = 0;
      new MutationObserver((records) => {
        window.pillMutations += records.length;
      }).observe(statusPill, { attributes: true, childList: true, subtree: true, characterData: true });
    });
    await h.page.clock.runFor(6000);
    assert.equal(await statusCalls(h), 5);
    assert.equal(await h.page.evaluate(() => window.pillMutations), 0);
    await h.answer("get_connection_status", { value: null });
    await h.page.clock.runFor(1500);
    assert.deepEqual(await pill(h), DISCONNECTED);
  }));

test("upload progress: per cent and time left rise to 100 while saving, then the save texts as before", () =>
  withPage({ answers: { save_layout_to_serial: { hold: true } } }, async (h) => {
    const progress = (written, timeLeftMs) => ({ written, total: 344, timeLeftMs });
    await h.emit("uploadProgress", progress(1, 3430));
    assert.equal(await buttonText(h), "Save to Macropad", "nothing shown while no save runs");

    await h.page.click("#saveLayoutBtn");
    assert.equal(await buttonText(h), "Uploading...");
    const shown = [];
    for (const [written, timeLeftMs] of [
      [1, 3430],
      [11, 3330],
      [120, 2240],
      [300, 440],
      [343, 10],
      [344, 0],
    ]) {
      await h.emit("uploadProgress", progress(written, timeLeftMs));
      shown.push(await buttonText(h));
    }
    assert.deepEqual(shown, [
      "Uploading... 0% · 4 s left",
      "Uploading... 3% · 4 s left",
      "Uploading... 34% · 3 s left",
      "Uploading... 87% · 1 s left",
      "Uploading... 99% · 1 s left",
      "Uploading... 100%",
    ]);
    const percents = shown.map((text) => Number(/(\d+)%/.exec(text)[1]));
    assert.deepEqual(
      percents,
      [...percents].sort((a, b) => a - b),
      "never falls back",
    );

    await h.release("save_layout_to_serial", { value: "Success" });
    assert.equal(await buttonText(h), "Uploaded!");
    await h.emit("uploadProgress", progress(344, 0));
    assert.equal(await buttonText(h), "Uploaded!", "a late event changes nothing");
    await h.page.clock.runFor(2000);
    assert.equal(await buttonText(h), "Save to Macropad");
  }));

test('a confirmed save whose backup could not be kept says so after "Uploaded!"', () =>
  withPage({ answers: { save_layout_to_serial: { hold: true } } }, async (h) => {
    const reason = 'Cannot write "/home/u/.local/share/com.brenvik.zezo/backups/x.json": No space left on device';
    await h.emit("backupFailed", "heard while no save runs");
    await h.page.click("#saveLayoutBtn");
    await h.emit("backupFailed", reason);
    await h.release("save_layout_to_serial", { value: "Success" });
    assert.equal(await buttonText(h), "Uploaded!");
    assert.deepEqual(h.dialogs, [`The Macropad confirmed the layout, but no backup of it was kept: ${reason}`]);

    // The next save, kept as it should be, says nothing more.
    h.dialogs.length = 0;
    await h.page.clock.runFor(2000);
    await h.page.click("#saveLayoutBtn");
    await h.release("save_layout_to_serial", { value: "Success" });
    assert.equal(await buttonText(h), "Uploaded!");
    assert.deepEqual(h.dialogs, []);
  }));

test('a save that fails after some progress keeps "Uploading..." under its alert, as before', () =>
  withPage({ answers: { save_layout_to_serial: { hold: true } } }, async (h) => {
    await h.page.click("#saveLayoutBtn");
    await h.emit("uploadProgress", { written: 40, total: 344, timeLeftMs: 3040 });
    assert.equal(await buttonText(h), "Uploading... 11% · 4 s left");
    await h.release("save_layout_to_serial", { error: "Write Error: Operation timed out" });
    assert.deepEqual(h.dialogs, ["Write Error: Operation timed out"]);
    assert.equal(await buttonText(h), "Uploading...");
    await h.page.clock.runFor(2000);
    assert.equal(await buttonText(h), "Save to Macropad");
  }));
