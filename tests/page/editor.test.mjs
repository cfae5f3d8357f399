// The editor: key grid, layer selector, the App, Print and Combo areas, labels.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";
import { app, combo, empty, layout, print } from "./support/layouts.mjs";

const withPage = pageSuite();

const entryOf = (h, layer, key) => h.page.evaluate(([l, k]) => __store.keymaps()[l][k], [layer, key]);
const EM_DASH = "—";

test("tiles show badge, type class and label for each kind of entry, and say their whole entry", () =>
  withPage(
    {
      stored: JSON.stringify(
        layout({
          "0.0": app("C:\\n.lnk", "Notepad"),
          0.1: app("C:\\x.exe", ""),
          0.2: print("abcdefghij"),
          0.3: print("😀😀😀😀"), // 8 UTF-16 units, cut after 7
          0.4: combo("LEFT_CONTROL", "C"),
          0.5: print(""),
          0.6: { type: "keystroke", value: "x", appName: "y" },
        }),
      ),
    },
    async (h) => {
      const tiles = await h.page.$$eval("#keyGrid .key-btn", (all) =>
        all.map((tile) => ({
          className: tile.className,
          children: [...tile.children].map((child) => [child.className, child.textContent]),
        })),
      );
      const expected = [
        ["has-app", "badge-app", "App", "Notepad", "Key 0, App, Notepad, C:\\n.lnk"],
        ["has-app", "badge-app", "App", "App", "Key 1, App, C:\\x.exe"],
        ["has-print", "badge-print", "Print", "abcdefg", "Key 2, Print, abcdefghij"],
        ["has-print", "badge-print", "Print", "😀😀😀\ud83d", "Key 3, Print, 😀😀😀😀"],
        ["has-combo", "badge-combo", "Combo", "LEFT_CONTROL+C", "Key 4, Combo, LEFT_CONTROL + C"],
        ["has-print", "badge-print", "Print", EM_DASH, "Key 5, Print"],
        [null, "badge-empty", "Empty", EM_DASH, "Key 6, Empty"],
        [null, "badge-empty", "Empty", EM_DASH, "Key 7, Empty"],
        [null, "badge-empty", "Empty", EM_DASH, "Key 8, Empty"],
      ];
      expected.forEach(([tileClass, badgeClass, badge, label, name], key) => {
        assert.equal(tiles[key].className, tileClass ? `key-btn ${tileClass}` : "key-btn", `tile ${key}`);
        assert.deepEqual(
          tiles[key].children,
          [
            ["key-index", String(key)],
            [`key-badge ${badgeClass}`, badge],
            ["key-label", label],
            ["visually-hidden", name],
          ],
          `tile ${key}`,
        );
      });
      // Screen readers hear the name alone, as one cell of the grid.
      const snapshot = await h.page.locator("#keyGrid").ariaSnapshot();
      assert.match(snapshot, /- gridcell "Key 2, Print, abcdefghij"/);
      assert.match(
        snapshot,
        /- row "Key 0, App, Notepad, C:\\\\n\.lnk Key 1, App, C:\\\\x\.exe Key 2, Print, abcdefghij"/,
      );
    },
  ));

test("the App area shows the bound app by name with the full path it runs under it", () =>
  withPage(
    {
      stored: JSON.stringify(layout({ "0.0": app("poweroff", "Firefox"), 0.1: app("/usr/bin/x", "") })),
      answers: {
        scan_shortcuts_folder: {
          value: [
            { name: "Calculator", path: "C:\\calc.exe" },
            { name: "Spotify", path: "C:\\s.lnk" },
          ],
        },
      },
    },
    async (h) => {
      const bound = () =>
        h.page.evaluate(() => (appBound.hidden ? null : [...appBound.children].map((part) => part.textContent)));
      const described = () =>
        h.page
          .locator("#appList [aria-describedby]")
          .evaluateAll((items) =>
            items.map((item) => [
              item.textContent,
              item.getAttribute("aria-selected"),
              document.getElementById(item.getAttribute("aria-describedby")).textContent,
            ]),
          );

      // Not in the user's own list: the path says what runs, whatever the name.
      await h.openKey(0, "App");
      await h.settle();
      assert.deepEqual(await bound(), ["Firefox", "poweroff"]);
      assert.deepEqual(await described(), []);

      await h.page.locator("#appList .app-list-item", { hasText: "Calculator" }).click();
      assert.deepEqual(await bound(), ["Calculator", "C:\\calc.exe"]);
      assert.deepEqual(
        await described(),
        [["Calculator", "true", "C:\\calc.exe"]],
        "the bound item is described by its path",
      );

      await h.openKey(1, "App");
      await h.settle();
      assert.deepEqual(await bound(), ["App", "/usr/bin/x"]);
      await h.openKey(2, "App");
      await h.settle();
      assert.equal(await bound(), null, "nothing bound");
    },
  ));

test("layer selector lists nine layers; switching shows that layer and closes the editor", () =>
  withPage({ stored: JSON.stringify(layout({ 0.1: combo("A"), 2.7: print("two") })) }, async (h) => {
    const options = await h.page.$$eval("#layerSelect option", (all) =>
      all.map((o) => [o.value, o.textContent, o.selected]),
    );
    assert.deepEqual(
      options,
      [...Array(9).keys()].map((n) => [String(n), `Layer ${n}`, n === 0]),
    );
    assert.equal(await h.page.locator(".empty-sub").count(), 1, "help line of the static page");

    await h.openKey(1, "Combo");
    await h.page.click("#comboDisplay");
    await h.page.keyboard.press("B");
    await h.selectLayer(2);

    assert.equal(await h.text("#layerNum"), "2");
    assert.equal((await h.labels())[7], "two");
    assert.equal(await h.page.locator("#rightPanel .empty-title").textContent(), "No key selected");
    assert.equal(await h.page.locator(".empty-sub").count(), 0, "help line gone after a redraw");
    assert.equal(await h.page.locator("#keyGrid .active").count(), 0);
    assert.deepEqual(await entryOf(h, 0, 1), combo("A"));
  }));

test("a tile opens its key with no type chosen; a type button draws that area", () =>
  withPage({ stored: JSON.stringify(layout({ 0.4: print("kept") })) }, async (h) => {
    await h.openKey(4);
    assert.equal(await h.tile(4).getAttribute("class"), "key-btn has-print active");
    assert.equal(await h.text(".editor-heading"), "Configuring");
    assert.equal(await h.text(".editor-key-name"), "Key 4");
    assert.deepEqual(await h.page.locator(".type-grid .type-btn").allTextContents(), ["App", "Print", "Combo"]);
    assert.equal(await h.page.locator('[class*="sel-"]').count(), 0);
    assert.equal(await h.page.locator("#subArea").innerHTML(), "");

    for (const [type, selClass, control] of [
      ["App", "sel-app", "#appList"],
      ["Print", "sel-print", "#printInput"],
      ["Combo", "sel-combo", "#comboDisplay"],
    ]) {
      await h.page.locator(".type-grid .type-btn", { hasText: type }).click();
      assert.equal(await h.page.locator(`.type-btn.${selClass}`).textContent(), type);
      assert.equal(await h.page.locator(`#subArea ${control}`).count(), 1);
    }
    assert.deepEqual(
      await h.page.locator(".type-grid .type-btn").evaluateAll((all) => all.map((b) => b.getAttribute("aria-pressed"))),
      ["false", "false", "true"],
    );
  }));

test("App area: list in host order, a click assigns at once, Confirm only closes", () => {
  const shortcuts = [
    { name: "Bob's Tool", path: "C:\\Users\\me\\AppData\\Roaming\\tolvane\\shortcuts\\Bob's Tool.lnk" },
    { name: "Calc", path: "C:\\Windows\\calc.exe" },
  ];
  return withPage({ answers: { scan_shortcuts_folder: { value: shortcuts } } }, async (h) => {
    await h.openKey(2, "App");
    assert.equal(
      await h.text(".hint-text"),
      "Lists the shortcuts (.lnk, .url) and programs (.exe) in 📁 Folder; Refresh reads it again.",
    );
    assert.deepEqual(await h.page.locator("#appList .app-list-item").allTextContents(), ["Bob's Tool", "Calc"]);

    await h.page.locator(".app-list-item", { hasText: "Bob" }).click();
    assert.deepEqual(await entryOf(h, 0, 2), app(shortcuts[0].path, shortcuts[0].name));
    assert.equal((await h.labels())[2], "Bob's Tool");
    assert.equal(await h.text(".editor-key-name"), "Key 2", "editor stays open");

    await h.page.click("#refreshBtn");
    await h.page.click(".btn-open-folder");
    const startUpCalls = ["get_connection_status", "get_device_problem", "take_settings_notice"];
    assert.deepEqual(
      (await h.calls()).map((c) => c.cmd).filter((c) => !startUpCalls.includes(c)),
      ["get_shortcut_kinds", "scan_shortcuts_folder", "scan_shortcuts_folder", "open_shortcuts_folder"],
    );

    await h.page.click(".btn-done.green");
    assert.equal(await h.page.locator("#subArea").count(), 0);
    assert.deepEqual(await entryOf(h, 0, 2), app(shortcuts[0].path, shortcuts[0].name));

    await h.openKey(2, "App");
    await h.page.click(".btn-clear");
    assert.deepEqual(await entryOf(h, 0, 2), empty());
    assert.equal((await h.labels())[2], EM_DASH);
    assert.equal((await h.calls("scan_shortcuts_folder")).length, 4, "Clear draws the area anew");
    assert.equal((await h.calls("get_shortcut_kinds")).length, 1, "the kinds are asked once");
  });
});

test("App area: late, empty and failed scans; a failing folder call shows nothing", () =>
  withPage(
    { answers: { scan_shortcuts_folder: { hold: true }, open_shortcuts_folder: { error: "no folder" } } },
    async (h) => {
      await h.openKey(0, "App");
      await h.page.locator(".type-grid .type-btn", { hasText: "Print" }).click();
      await h.release("scan_shortcuts_folder", { value: [{ name: "Late", path: "/late" }] });
      assert.equal(await h.page.locator(".app-list-item").count(), 0, "answer for a closed area dropped");

      await h.page.locator(".type-grid .type-btn", { hasText: "App" }).click();
      await h.release("scan_shortcuts_folder", { value: [{ name: "One", path: "/one" }] });
      assert.deepEqual(await h.page.locator(".app-list-item").allTextContents(), ["One"]);

      await h.page.click("#refreshBtn");
      await h.release("scan_shortcuts_folder", { error: "scan failed" });
      assert.deepEqual(await h.page.locator(".app-list-item").allTextContents(), ["One"], "failure leaves the list");

      await h.page.click("#refreshBtn");
      await h.release("scan_shortcuts_folder", { value: null });
      assert.equal(await h.page.locator(".app-list-item").count(), 0, "null is an empty list");

      await h.page.click(".btn-open-folder");
      await h.settle();
      assert.deepEqual(h.dialogs, []);
    },
  ));

test("Print area: pre-fill, trimmed Confirm, blank Confirm keeps the key, Clear", () =>
  withPage({ stored: JSON.stringify(layout({ 0.3: print('He said "no" \\o/') })) }, async (h) => {
    await h.openKey(3, "Print");
    assert.equal(await h.page.inputValue("#printInput"), 'He said "no" \\o/');
    assert.equal(await h.page.getAttribute("#printInput", "placeholder"), "Text...");
    await h.page.click("#printDone");
    assert.deepEqual(await entryOf(h, 0, 3), print('He said "no" \\o/'));

    await h.openKey(5, "Print");
    assert.equal(await h.page.inputValue("#printInput"), "");
    await h.page.fill("#printInput", "  \thello world \n ");
    await h.page.click("#printDone");
    assert.deepEqual(await entryOf(h, 0, 5), print("hello world"));
    assert.equal((await h.labels())[5], "hello w");
    assert.equal(await h.page.locator("#subArea").count(), 0, "Confirm closes");

    await h.openKey(5, "Print");
    await h.page.fill("#printInput", "    ");
    await h.page.click("#printDone");
    assert.deepEqual(await entryOf(h, 0, 5), print("hello world"), "blank text leaves the key");
    assert.equal(await h.page.locator("#subArea").count(), 0);

    await h.openKey(5, "Print");
    await h.page.click(".btn-clear");
    assert.deepEqual(await entryOf(h, 0, 5), empty());
    assert.equal(await h.page.inputValue("#printInput"), "");
    assert.equal(await h.text(".editor-key-name"), "Key 5", "Clear keeps the area open");
  }));

test("Combo area: Control, Shift, A recorded in order, once each, and confirmed", () =>
  withPage({}, async (h) => {
    await h.openKey(6, "Combo");
    const box = h.page.locator("#comboDisplay");
    assert.equal(await box.textContent(), "Click & Press Keys...");
    assert.equal(await box.getAttribute("class"), "combo-capture empty");

    await box.click();
    assert.equal(await box.textContent(), "Recording...");
    await h.page.keyboard.down("Control");
    await h.page.keyboard.down("Control"); // auto-repeat while held
    await h.page.keyboard.down("Shift");
    await h.page.keyboard.press("A");
    await h.page.keyboard.press("A");
    await h.page.keyboard.up("Shift");
    await h.page.keyboard.up("Control");
    assert.equal(await box.textContent(), "LEFT_CONTROL + LEFT_SHIFT + A");
    assert.equal(await box.getAttribute("class"), "combo-capture");

    await h.page.click("#comboDone");
    assert.deepEqual(await entryOf(h, 0, 6), combo("LEFT_CONTROL", "LEFT_SHIFT", "A"));
    assert.equal((await h.labels())[6], "LEFT_CONTROL+LEFT_SHIFT+A");
  }));

test("Combo area: key values become pad names", async () => {
  const presses = [
    ["ArrowLeft", "LEFT_ARROW"],
    ["ArrowRight", "RIGHT_ARROW"],
    ["ArrowUp", "UP_ARROW"],
    ["ArrowDown", "DOWN_ARROW"],
    ["Enter", "ENTER"],
    ["Backspace", "BACKSPACE"],
    ["Space", "SPACE"],
    ["Escape", "ESCAPE"],
    ["Meta", "LEFT_GUI"],
    ["Alt", "LEFT_ALT"],
    ["ControlRight", "LEFT_CONTROL"],
    ["Control+Tab", "TAB"],
    ["F5", "F5"],
    ["q", "Q"],
  ];
  await withPage({}, async (h) => {
    await h.openKey(0, "Combo");
    await h.page.click("#comboDisplay");
    for (const [key] of presses) await h.page.keyboard.press(key);
    await h.page.keyboard.press("Shift+Digit1"); // a US keyboard's "!"
    // A character no US key produces; upper case by the full mapping.
    await h.page.$eval("#comboDisplay", (box) =>
      box.dispatchEvent(new KeyboardEvent("keydown", { key: "ß", bubbles: true })),
    );
    assert.equal(
      await h.text("#comboDisplay"),
      [...presses.map(([, name]) => name), "LEFT_SHIFT", "!", "SS"].join(" + "),
    );
    assert.equal(
      await h.page.evaluate(() => document.activeElement.id),
      "comboDisplay",
      "Control+Tab stays in the box",
    );
    assert.equal(await h.page.evaluate(() => location.pathname), "/index.html", "presses have no page effect");
  });
});

test("Combo area: pre-filled names, focus without a click adds, a click restarts, Clear empties", () =>
  withPage(
    {
      stored: JSON.stringify(
        layout({
          0.1: combo("LEFT_CONTROL", "C"),
          0.2: { type: "combo", value: "LEFT_ALT", appName: "" },
        }),
      ),
    },
    async (h) => {
      await h.openKey(1, "Combo");
      const box = h.page.locator("#comboDisplay");
      assert.equal(await box.textContent(), "LEFT_CONTROL + C");
      await box.focus();
      await h.page.keyboard.press("v");
      assert.equal(await box.textContent(), "LEFT_CONTROL + C + V");
      assert.deepEqual(await entryOf(h, 0, 1), combo("LEFT_CONTROL", "C"), "unconfirmed");

      await box.click();
      assert.equal(await box.getAttribute("class"), "combo-capture empty");
      await h.page.keyboard.press("x");
      await h.page.click("#comboDone");
      assert.deepEqual(await entryOf(h, 0, 1), combo("X"));

      // A single stored name is one name, not a list of characters.
      await h.openKey(2, "Combo");
      assert.equal(await box.textContent(), "LEFT_ALT");
      await box.focus();
      await h.page.keyboard.press("Alt+Tab");
      await h.page.click("#comboDone");
      assert.deepEqual(await entryOf(h, 0, 2), combo("LEFT_ALT", "TAB"));

      await h.openKey(2, "Combo");
      await h.page.click(".btn-clear");
      assert.deepEqual(await entryOf(h, 0, 2), empty());
      assert.equal(await box.textContent(), "Click & Press Keys...");
      await h.page.click("#comboDone");
      assert.deepEqual(await entryOf(h, 0, 2), empty(), "Confirm with nothing captured keeps the key");
      assert.equal(await h.page.locator("#subArea").count(), 0);
    },
  ));

test("a confirmed combo keeps its own copy of the names", () =>
  withPage({}, async (h) => {
    await h.openKey(0, "Combo");
    await h.page.click("#comboDisplay");
    await h.page.keyboard.press("a");
    await h.page.click("#comboDone");
    await h.openKey(0, "Combo");
    await h.page.locator("#comboDisplay").focus();
    await h.page.keyboard.press("b");
    assert.deepEqual(await entryOf(h, 0, 0), combo("A"));
  }));

test("markup in names, paths, texts and key names is shown as text and runs nothing", () => {
  const evil = '<img src=x onerror="window.__pwned=1">';
  return withPage(
    {
      stored: JSON.stringify(layout({ "0.0": print(`${evil}`), 0.1: combo(evil, "<B>") })),
      answers: { scan_shortcuts_folder: { value: [{ name: evil, path: `C:\\${evil}.lnk` }] } },
    },
    async (h) => {
      await h.openKey(2, "App");
      await h.page.locator(".app-list-item").click();
      await h.openKey(0, "Print");
      assert.equal(await h.page.inputValue("#printInput"), evil);
      await h.openKey(1, "Combo");
      await h.page.locator("#comboDisplay").focus();
      await h.page.keyboard.press("<");
      assert.equal(await h.text("#comboDisplay"), `${evil} + <B> + <`);
      await h.page.clock.runFor(100);

      assert.deepEqual((await h.labels()).slice(0, 3), [evil.slice(0, 7), `${evil}+<B>`, evil]);
      assert.equal(await h.page.locator("img, b").count(), 0);
      assert.equal(await h.page.evaluate(() => window.__pwned), undefined);
    },
  );
});
