// The pad's key names: what the capture box records for a key press. (Which names a
// layout file may hold is the host's check: the same names.) Pure.

// Keyboard key values whose pad name is not simply the value in capitals. The
// Windows key comes as Meta, Super, OS or Hyper, by engine; either hand's key has
// the same value.
/** @type {Record<string, string>} */
export const keyMap = {
  Control: "LEFT_CONTROL",
  Shift: "LEFT_SHIFT",
  Alt: "LEFT_ALT",
  Meta: "LEFT_GUI",
  Super: "LEFT_GUI",
  OS: "LEFT_GUI",
  Hyper: "LEFT_GUI",
  " ": "SPACE",
  ArrowUp: "UP_ARROW",
  ArrowDown: "DOWN_ARROW",
  ArrowLeft: "LEFT_ARROW",
  ArrowRight: "RIGHT_ARROW",
  Escape: "ESCAPE",
};

/**
 * The pad's name for a keyboard event's key value.
 * @param {string} keyValue
 */
export function padKeyName(keyValue) {
  return Object.hasOwn(keyMap, keyValue) ? keyMap[keyValue] : keyValue.toUpperCase();
}
