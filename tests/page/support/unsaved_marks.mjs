// What the page shows about keys that differ from the pad, in one object: the marker's
// text (null when hidden), the marked tiles and layers, and whether discard, undo and
// redo are offered.
export const unsavedMarks = (h) =>
  h.page.evaluate(() => ({
    marker: document.getElementById("unsavedMarker").hidden
      ? null
      : document.getElementById("unsavedMarker").textContent,
    tiles: [...document.querySelectorAll("#keyGrid .key-btn")].flatMap((tile, key) =>
      tile.classList.contains("changed") ? [key] : [],
    ),
    layers: [...document.querySelectorAll("#layerSelect option")]
      .filter((o) => o.textContent.endsWith(" •"))
      .map((o) => Number(o.value)),
    discard: !document.getElementById("discardBtn").hidden,
    undo: !document.getElementById("undoBtn").disabled,
    redo: !document.getElementById("redoBtn").disabled,
  }));
