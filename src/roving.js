// Keyboard movement in a set of items laid out in rows: one Tab stop, arrow keys,
// Home and End. Pure.

/**
 * Where an arrow, Home or End key moves within `count` items laid out in `columns`
 * columns; null for any other key. Movement stops at the edges. In a right-to-left
 * page a row runs from right to left, so the left arrow goes to the next item.
 * @param {{ key: string, ctrlKey: boolean }} event
 * @param {number} index
 * @param {number} count
 * @param {number} columns
 * @param {boolean} [rightToLeft]
 * @returns {number | null}
 */
export function rovingTarget(event, index, count, columns, rightToLeft = false) {
  const column = index % columns;
  const rowStart = index - column;
  const last = count - 1;
  const back = columns > 1 ? Math.max(rowStart, index - 1) : null;
  const on = columns > 1 ? Math.min(last, rowStart + columns - 1, index + 1) : null;
  /** @type {Record<string, number | null>} */
  const moves = {
    ArrowLeft: rightToLeft ? on : back,
    ArrowRight: rightToLeft ? back : on,
    ArrowUp: index >= columns ? index - columns : index,
    ArrowDown: index + columns <= last ? index + columns : index,
    Home: columns === 1 || event.ctrlKey ? 0 : rowStart,
    End: columns === 1 || event.ctrlKey ? last : Math.min(last, rowStart + columns - 1),
  };
  return Object.hasOwn(moves, event.key) ? moves[event.key] : null;
}
