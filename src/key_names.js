// The pad's key names: what the capture box records for a key press, and which names
// a layout file may hold. Pure.

// Keyboard key values whose pad name is not simply the value in capitals.
/** @type {Record<string, string>} */
export const keyMap = {
  Control: "LEFT_CONTROL",
  Shift: "LEFT_SHIFT",
  Alt: "LEFT_ALT",
  Meta: "LEFT_GUI",
  " ": "SPACE",
  ArrowUp: "UP_ARROW",
  ArrowDown: "DOWN_ARROW",
  ArrowLeft: "LEFT_ARROW",
  ArrowRight: "RIGHT_ARROW",
  Escape: "ESCAPE",
};

// The standard key values (UI Events) that name a key rather than its character. The
// capture box records a key by keyMap, else by its value in capitals; so the pad's key
// names are keyMap's names, these in capitals, and single characters in capitals.
const NAMED_KEY_VALUES = `Alt AltGraph CapsLock Control Fn FnLock Hyper Meta NumLock ScrollLock Shift Super Symbol
  SymbolLock Enter Tab ArrowDown ArrowLeft ArrowRight ArrowUp End Home PageDown PageUp Backspace Clear Copy CrSel
  Cut Delete EraseEof ExSel Insert Paste Redo Undo Accept Again Attn Cancel ContextMenu Escape Execute Find Finish
  Help Pause Play Props Select ZoomIn ZoomOut BrightnessDown BrightnessUp Eject LogOff Power PowerOff PrintScreen
  Hibernate Standby WakeUp AllCandidates Alphanumeric CodeInput Compose Convert Dead FinalMode GroupFirst GroupLast
  GroupNext GroupPrevious ModeChange NextCandidate NonConvert PreviousCandidate Process SingleCandidate HangulMode
  HanjaMode JunjaMode Eisu Hankaku Hiragana HiraganaKatakana KanaMode KanjiMode Katakana Romaji Zenkaku
  ZenkakuHankaku Soft1 Soft2 Soft3 Soft4 ChannelDown ChannelUp Close MailForward MailReply MailSend MediaClose
  MediaFastForward MediaPause MediaPlay MediaPlayPause MediaRecord MediaRewind MediaStop MediaTrackNext
  MediaTrackPrevious New Open Print Save SpellCheck AudioVolumeDown AudioVolumeUp AudioVolumeMute MicrophoneToggle
  MicrophoneVolumeDown MicrophoneVolumeUp MicrophoneVolumeMute LaunchCalculator LaunchCalendar LaunchContacts
  LaunchMail LaunchMediaPlayer LaunchMusicPlayer LaunchMyComputer LaunchPhone LaunchScreenSaver LaunchSpreadsheet
  LaunchWebBrowser LaunchWebCam LaunchWordProcessor LaunchApplication1 LaunchApplication2 BrowserBack
  BrowserFavorites BrowserForward BrowserHome BrowserRefresh BrowserSearch BrowserStop Decimal Key11 Key12 Multiply
  Add Divide Subtract Separator Unidentified`
  .split(/\s+/)
  .concat(Array.from({ length: 35 }, (_, n) => `F${n + 1}`));

/** @type {Set<string> | null} */
let characterNames = null;

/**
 * Names of single characters: the character in capitals, which for a few characters
 * (ß gives SS) is longer than one.
 * @param {string} name
 */
function isCharacterName(name) {
  if ([...name].length === 1) return !/[\p{C}\s]/u.test(name) && name.toUpperCase() === name;
  if (!characterNames) {
    characterNames = new Set();
    for (let code = 0; code < 0x10000; code++) {
      const upper = String.fromCharCode(code).toUpperCase();
      if (upper.length > 1) characterNames.add(upper);
    }
  }
  return characterNames.has(name);
}

/**
 * Whether the capture box can record this name.
 * @param {unknown} name
 */
export function isKeyName(name) {
  if (typeof name !== "string" || Object.hasOwn(keyMap, name)) return false;
  if (Object.values(keyMap).includes(name)) return true;
  return NAMED_KEY_VALUES.some((value) => !Object.hasOwn(keyMap, value) && value.toUpperCase() === name) || isCharacterName(name);
}

/**
 * The pad's name for a keyboard event's key value.
 * @param {string} keyValue
 */
export function padKeyName(keyValue) {
  return Object.hasOwn(keyMap, keyValue) ? keyMap[keyValue] : keyValue.toUpperCase();
}
