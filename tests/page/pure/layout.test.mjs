// The layout model's shapes, without a page: completing stored layouts, the payload,
// the exported file, and entry comparison.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  blankSlate,
  cloneEntry,
  comboNames,
  completeLayout,
  exportText,
  payloadText,
  sameEntry,
} from "../../../src/layout.js";
import { app, combo, empty, layout, payloadObject, print, pythonIndented } from "../support/layouts.mjs";

test("the blank slate is 81 empty entries and its payload the pad document of them", () => {
  assert.deepEqual(blankSlate(), layout());
  const payload = payloadText(blankSlate());
  assert.equal(payload.split("\n").length, 344);
  assert.equal(payload.length, 4898);
  assert.equal(payload, pythonIndented(payloadObject(layout())));
});

test("a stored layout of another shape is completed, and what else it holds is kept", () => {
  const stored = { 0: { 0: print("x"), 9: "kept" }, 3: "not a layer", 12: { any: 1 } };
  const completed = completeLayout(stored);
  assert.deepEqual(completed[0][0], print("x"));
  assert.equal(completed[0][9], "kept");
  assert.deepEqual(completed[12], { any: 1 });
  assert.deepEqual(completed[3], layout()[3]);
  for (const shape of [null, [], "text", 7]) assert.deepEqual(completeLayout(shape), layout());
});

test("payload and export write odd entries as they are, and only the export carries app names", () => {
  const model = layout({
    "0.0": app("C:\\A.lnk", "A"),
    1.1: combo("LEFT_CONTROL", "C"),
    2.2: { type: "combo", value: "X" },
  });
  delete model[3][3].appName;
  model[4][4] = { type: "macro", value: "m", appName: "" };
  assert.equal(payloadText(model), pythonIndented(payloadObject(model)));
  assert.ok(!payloadText(model).includes("appName"));
  const exported = JSON.parse(exportText(model));
  assert.deepEqual(exported[0][0], app("C:\\A.lnk", "A"));
  assert.deepEqual(exported[2][2], { type: "combo", value: "X", appName: "" });
  assert.deepEqual(exported[3][3], empty());
  assert.ok(exportText(model).endsWith("}\n"));
});

test("entries compare by type, value and app name; copies and combo names are lists of their own", () => {
  assert.ok(sameEntry(empty(), { type: "empty", value: "" }));
  assert.ok(!sameEntry(app("p", "A"), app("p", "B")));
  assert.ok(!sameEntry(combo("A", "B"), combo("B", "A")));
  const original = combo("A");
  const copy = cloneEntry(original);
  assert.deepEqual(copy, original);
  assert.notEqual(copy.value, original.value);
  assert.notEqual(comboNames(original.value), original.value);
  assert.deepEqual([comboNames("X"), comboNames(""), comboNames(undefined)], [["X"], [], []]);
});
