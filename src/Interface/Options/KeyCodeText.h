#pragma once
// The text a key binding shows: "Shift", "Ctrl" and "Alt" for those keys
// and their modifier bits, the portable key-sequence text of any other key,
// empty for 0 (unbound).
class QString;

QString keyCodeToText(int keyCode);
