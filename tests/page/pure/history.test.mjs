// The edit history on its own: order, the redo list a new step drops, and the limit.
import { test } from "node:test";
import assert from "node:assert/strict";
import { EditHistory } from "../../../src/history.js";

test("steps are undone newest first and redone in turn; a new step drops the redo list", () => {
  const history = new EditHistory(10);
  assert.equal(history.undo(), undefined);
  for (const step of ["a", "b", "c"]) history.record(step);
  assert.deepEqual([history.undo(), history.undo()], ["c", "b"]);
  assert.deepEqual([history.undoCount, history.redoCount], [1, 2]);
  assert.equal(history.redo(), "b");
  history.record("d");
  assert.deepEqual([history.undoCount, history.redoCount], [3, 0]);
  assert.equal(history.redo(), undefined);
  assert.deepEqual([history.undo(), history.undo(), history.undo(), history.undo()], ["d", "b", "a", undefined]);
});

test("beyond the limit the oldest steps are forgotten", () => {
  const history = new EditHistory(3);
  for (let n = 1; n <= 5; n++) history.record(n);
  const undone = [];
  for (let step; (step = history.undo()) !== undefined;) undone.push(step);
  assert.deepEqual(undone, [5, 4, 3]);
});
