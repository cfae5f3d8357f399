// The layout model: start-up load, the stored layout and the payload sent to the pad.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";
import { app, combo, empty, layout, payloadObject, print, pythonIndented } from "./support/layouts.mjs";

const withPage = pageSuite();

const EM_DASH = "—";

test("first start shows the blank slate and stores nothing until a save", () =>
  withPage({}, async (h) => {
    assert.deepEqual(await h.labels(), Array(9).fill(EM_DASH));
    await h.page.clock.runFor(10_000);
    assert.equal(await h.stored(), null);

    await h.save();
    const payload = await h.lastPayload();
    assert.equal(payload.split("\n").length, 344);
    assert.equal(payload.length, 4898);
    assert.deepEqual(payload.split("\n").slice(0, 2), ["{", '  "0": {']);
    assert.ok(payload.endsWith("\n}"));
    assert.equal(payload, pythonIndented(payloadObject(layout())));

    const stored = await h.stored();
    assert.equal(stored.length, 3700);
    assert.equal(stored, JSON.stringify(layout()));
  }));

test("payload text escapes like JSON, keeps non-ASCII text and never carries appName", async () => {
  const model = layout({
    "0.0": app("C:\\Users\\Åsa\\shortcuts\\Notes.lnk", "Notes"),
    0.1: print('say "hi" \\ back'),
    0.2: print("tab\there\nline\r\bend\f\u0001\u001f\u007f"),
    0.3: print("Café ñ 日本 😀 \u2028"),
    1.4: combo("LEFT_CONTROL", "C"),
    8.8: combo("LEFT_CONTROL", "LEFT_SHIFT", "LEFT_ALT", "A"),
    "3.0": combo("X"),
  });
  await withPage({ stored: JSON.stringify(model) }, async (h) => {
    await h.save();
    const payload = await h.lastPayload();
    assert.equal(payload, pythonIndented(payloadObject(model)));

    const lines = payload.split("\n");
    // A combo of n names takes n + 5 lines where an empty key takes 4.
    assert.equal(lines.length, 344 + (2 + 1) + (4 + 1) + (1 + 1));
    assert.ok(lines.includes('      "value": "C:\\\\Users\\\\Åsa\\\\shortcuts\\\\Notes.lnk"'));
    assert.ok(lines.includes('      "value": "say \\"hi\\" \\\\ back"'));
    assert.ok(lines.includes('      "value": "tab\\there\\nline\\r\\bend\\f\\u0001\\u001f\u007f"'));
    assert.ok(lines.includes('      "value": "Café ñ 日本 😀 \u2028"'));
    const comboStart = lines.indexOf('      "value": [');
    assert.deepEqual(lines.slice(comboStart, comboStart + 4), [
      '      "value": [',
      '        "LEFT_CONTROL",',
      '        "C"',
      "      ]",
    ]);
    assert.ok(!payload.includes("appName"));
  });
});

// Stored texts of other shapes: what the grid shows on layer 0, and what a save
// uploads and stores.
const storedShapes = [
  {
    name: "not JSON",
    stored: '{"0": {"0": ',
    labels: Array(9).fill(EM_DASH),
    uploaded: layout(),
    storedAfter: layout(),
  },
  {
    name: "JSON that is not an object",
    stored: "[1, 2, 3]",
    labels: Array(9).fill(EM_DASH),
    uploaded: layout(),
    storedAfter: layout(),
  },
  {
    name: "missing layers and keys, extra members",
    stored: JSON.stringify({
      0: { 1: print("hi"), 10: print("hidden") },
      4: { 0: combo("A") },
      9: { 0: print("beyond") },
      extra: true,
    }),
    labels: [EM_DASH, "hi", ...Array(7).fill(EM_DASH)],
    uploaded: layout({ 0.1: print("hi"), "4.0": combo("A") }),
    storedAfter: (() => {
      const expected = layout({ 0.1: print("hi"), "4.0": combo("A") });
      expected[0][10] = print("hidden");
      expected[9] = { 0: print("beyond") };
      expected.extra = true;
      return expected;
    })(),
  },
  {
    name: "entries of older shapes",
    stored: JSON.stringify(
      layout({
        "0.0": { type: "app", value: "C:\\a.exe" },
        0.1: app("C:\\b.exe", ""),
        0.2: { type: "combo", value: "LEFT_CONTROL", appName: "" },
        0.3: { type: "macro", value: "x", appName: "" },
        0.4: null,
      }),
    ),
    labels: ["App", "App", "LEFT_CONTROL", EM_DASH, EM_DASH, EM_DASH, EM_DASH, EM_DASH, EM_DASH],
    uploaded: layout({
      "0.0": { type: "app", value: "C:\\a.exe" },
      0.1: app("C:\\b.exe", ""),
      0.2: { type: "combo", value: "LEFT_CONTROL" },
      0.3: { type: "macro", value: "x" },
    }),
  },
];

for (const shape of storedShapes) {
  test(`stored layout, ${shape.name}: the page still has a whole layout`, () =>
    withPage({ stored: shape.stored }, async (h) => {
      assert.deepEqual(await h.labels(), shape.labels);
      await h.save();
      assert.equal(await h.lastPayload(), pythonIndented(payloadObject(shape.uploaded)));
      if (shape.storedAfter) assert.deepEqual(JSON.parse(await h.stored()), shape.storedAfter);
    }));
}

test("a stored layout is written back exactly as it was read when nothing changed", async () => {
  const model = layout({ 2.3: app("/opt/x", "X"), 5.5: combo("A", "B") });
  model[2][3] = { appName: "X", value: "/opt/x", type: "app" }; // member order of another writer
  model[7][12] = empty();
  const text = JSON.stringify(model);
  await withPage({ stored: text }, async (h) => {
    await h.save();
    assert.equal(await h.stored(), text);
  });
});
